/*
 * Builds a masked date editor whose mask follows the short date format, with a tool button inside
 * its right edge that opens a calendar popup. The popup is created on first use and then reused.
 * Picking a day writes the date through setDate, which formats it with the current format. Key
 * handling adds today, one-day steps and Alt+Down, and resizeEvent keeps the button square.
 */
#include "DateEdit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A small calendar page: two rings on top, a blue header and a grid of days.
QIcon calendarIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 3, 13, 11);
    p.fillRect(2, 4, 12, 3, QColor(40, 90, 170));
    p.setPen(QColor(120, 120, 120));
    for (int y = 9; y <= 12; y += 3)
        for (int x = 3; x <= 12; x += 3)
            p.drawPoint(x, y);
    p.setPen(QColor(180, 30, 30));
    p.drawPoint(12, 12);
    p.setPen(QColor(60, 60, 60));
    p.drawLine(4, 1, 4, 4);
    p.drawLine(11, 1, 11, 4);
    return QIcon(pm);
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : DateEdit(ShortDateFormat::system(), parent) {}

DateEdit::DateEdit(const ShortDateFormat& format, QWidget* parent) : QLineEdit(parent) {
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("calendarButton"));
    button_->setIcon(calendarIcon());
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(true);
    connect(button_, &QToolButton::clicked, this, &DateEdit::showCalendar);
    // setDateFormat installs the mask and clears the text, so a new editor starts showing blanks.
    setDateFormat(format);
}

QString DateEdit::inputMaskFor(const ShortDateFormat& format) {
    const QString sep =
        QStringLiteral("\\") + format.separator; // taken literally even if it is a mask character
    const QString year = QStringLiteral("9999");
    const QString two = QStringLiteral("99");
    QString mask;
    switch (format.order) {
    case ShortDateFormat::Order::DMY:
    case ShortDateFormat::Order::MDY:
        mask = two + sep + two + sep + year;
        break;
    case ShortDateFormat::Order::YMD:
        mask = year + sep + two + sep + two;
        break;
    }
    // In a Qt input mask, 9 accepts a digit or nothing, and the character after ';' fills untyped
    // positions, here a space; a DMY format with '/' gives "99\/99\/9999; ".
    return mask + QStringLiteral("; ");
}

void DateEdit::setDateFormat(const ShortDateFormat& format) {
    format_ = format;
    setInputMask(inputMaskFor(format));
    // Clearing leaves only the blanks of the new mask.
    clear();
}

void DateEdit::setDate(QDate date) {
    setText(format_.format(date));
}

QCalendarWidget* DateEdit::calendar() const {
    // Only a visible popup counts, so after Esc or a pick this returns nullptr even though the
    // popup still exists.
    return popup_ && popup_->isVisible() ? popup_->findChild<QCalendarWidget*>() : nullptr;
}

void DateEdit::showCalendar() {
    // The popup is built once as a child of the editor; later calls only preset and reposition it.
    if (!popup_) {
        popup_ = new QWidget(this, Qt::Popup);
        popup_->setObjectName(QStringLiteral("calendarPopup"));
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(1, 1, 1, 1);
        auto* cal = new QCalendarWidget(popup_);
        cal->setObjectName(QStringLiteral("calendar"));
        cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        cal->setGridVisible(false);
        QFont f = cal->font();
        f.setBold(false);
        cal->setFont(f);
        layout->addWidget(cal);
        // A click on a day and Enter both arrive as activated/clicked; either writes the date.
        auto pick = [this](QDate d) {
            setDate(d);
            popup_->hide();
            setFocus();
        };
        connect(cal, &QCalendarWidget::clicked, this, pick);
        connect(cal, &QCalendarWidget::activated, this, pick);
    }
    auto* cal = popup_->findChild<QCalendarWidget*>();
    // An empty or incomplete text yields no date, so the calendar then opens on today.
    const QDate start = date().value_or(QDate::currentDate());
    cal->setSelectedDate(start);
    cal->setCurrentPage(start.year(), start.month());
    popup_->adjustSize();

    // Below the editor, right edges aligned, kept on the screen.
    QPoint pos = mapToGlobal(QPoint(width() - popup_->width(), height()));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        // If the popup would pass the screen's bottom, it opens above the editor instead, its
        // bottom at the editor's top.
        if (pos.y() + popup_->height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
        // Horizontally it is clamped to the available area, e.g. a 200-pixel popup on a screen
        // whose right edge is x 1919 starts at 1719 at most.
        pos.setX(qBound(avail.left(), pos.x(), avail.right() - popup_->width()));
    }
    popup_->move(pos);
    popup_->show();
    cal->setFocus();
}

void DateEdit::moveBy(int days) {
    // An editor without a complete date steps from today, so keypad + on an empty field gives
    // tomorrow.
    setDate(date().value_or(QDate::currentDate()).addDays(days));
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_Down && (mods & Qt::AltModifier)) {
        showCalendar();
        return;
    }
    // T with no modifier, or with Shift only, sets today; with Ctrl, Alt or Meta the key goes to
    // the base class.
    if (event->key() == Qt::Key_T && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        setDate(QDate::currentDate());
        return;
    }
    // Only the keypad's + and - step the date; the main keyboard's keys go on to the base class.
    if (mods & Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Plus) {
            moveBy(1);
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            moveBy(-1);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // In an empty editor a click anywhere starts the typing at the first position: left where it landed,
    // the cursor would sit past the blanks and the first digits typed would be lost.
    if (event->button() == Qt::LeftButton && text() == format_.emptyText())
        setCursorPosition(0);
}

void DateEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The button is a square as tall as the inside of the frame, and the right text margin keeps
    // the text from running under it.
    const int side = height() - 2 * frame;
    button_->setGeometry(width() - frame - side, frame, side, side);
    setTextMargins(0, 0, side, 0);
}
