#pragma once

#include <QLineEdit>

class QFileDialog;
class QToolButton;

// A line editor for a file name with a browse button. The button, or Alt+Down, opens a file-open dialog
// that starts in the folder of the typed path (when it exists) and does not require the file to exist;
// confirming puts the chosen file's full path into the editor, cancelling leaves the text as it was. A chosen
// path longer than the editor's maximum length is refused with a warning box and the text stays as it was.
// Leaving the editor checks nothing.
class FileNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    // The browse filter in the "description|pattern|description|pattern" form, e.g.
    // "Base de dados Firebird (*.fdb)|*.fdb".
    void setFilter(const QString& filter);
    QString filter() const { return filter_; }
    // The same filter as Qt's file dialog takes it ("description (patterns);;...").
    static QString qtFilter(const QString& filter);

    QToolButton* button() const { return button_; }
    // The folder the browse dialog starts in for the current text (empty: the dialog's default).
    QString startFolder() const;

public slots:
    void browse();

signals:
    // Emitted with the dialog just before it runs (lets tests answer it).
    void dialogAboutToRun(QFileDialog* dialog);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString filter_;
    QToolButton* button_ = nullptr;
};
