#pragma once

#include "ShortDate.h"

#include <QLineEdit>

class QCalendarWidget;
class QToolButton;

// A date editor: a fixed mask of two-digit day and month and a four-digit year in the order of a short
// date format, with the format's separator between them. Positions not typed yet show as blanks, so an
// empty editor under dd/MM/yyyy reads "  /  /    "; a click in an empty editor puts the cursor at its
// first position. Leaving the editor validates nothing.
//  - The button at the right, or Alt+Down, drops down a month calendar preset from the typed date (or
//    today); a click on a day or Enter writes that date; Esc or clicking elsewhere closes it unchanged.
//  - T sets today; the keypad's + and - move the date by one day.
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    explicit DateEdit(const ShortDateFormat& format, QWidget* parent = nullptr);

    // The masked text exactly as shown, blanks included ("  /  /    " when empty). This hides
    // QLineEdit::text(), which would strip the blanks.
    QString text() const { return displayText(); }

    const ShortDateFormat& dateFormat() const { return format_; }
    // Changes the mask (clears the text).
    void setDateFormat(const ShortDateFormat& format);

    // The mask for a format, e.g. "99/99/9999; ".
    static QString inputMaskFor(const ShortDateFormat& format);

    // The typed date when the text is a complete, real date.
    std::optional<QDate> date() const { return format_.parse(text()); }
    void setDate(QDate date);

    QToolButton* button() const { return button_; }
    // The calendar while it is dropped down, else nullptr.
    QCalendarWidget* calendar() const;

public slots:
    void showCalendar();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveBy(int days);

    ShortDateFormat format_;
    QToolButton* button_ = nullptr;
    QWidget* popup_ = nullptr;
};
