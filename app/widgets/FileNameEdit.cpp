/*
 * Pairs a line editor with a browse button inside its right edge. browse opens an open-mode file
 * dialog with the stored filter converted by qtFilter, starting in the folder that startFolder
 * derives from the typed text. The chosen file's absolute path, in native separators, replaces the
 * text unless it exceeds the editor's maximum length.
 */
#include "FileNameEdit.h"

#include "fFunc.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

// An open folder, drawn small.
QIcon folderIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 90));
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6.5, 3.5), QPointF(7.5, 5.5), QPointF(14.5, 5.5),
                             QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
    p.setBrush(QColor(252, 222, 130));
    p.drawPolygon(
        QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
    return QIcon(pm);
}

} // namespace

FileNameEdit::FileNameEdit(QWidget* parent) : QLineEdit(parent) {
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("browseButton"));
    button_->setIcon(folderIcon());
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setAutoRaise(true);
    connect(button_, &QToolButton::clicked, this, &FileNameEdit::browse);
}

void FileNameEdit::setFilter(const QString& filter) {
    filter_ = filter;
}

QString FileNameEdit::qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read as description and pattern pairs, and an odd trailing part is dropped, e.g.
    // "Texto|*.txt;*.csv|Extra" gives "Texto (*.txt *.csv)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        const QString joined = patterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of each entry; a description that already
        // shows exactly those patterns is kept as it is.
        if (description.endsWith(QLatin1Char('(') + joined + QLatin1Char(')')))
            out << description;
        else
            out << QStringLiteral("%1 (%2)").arg(description, joined);
    }
    return out.join(QStringLiteral(";;"));
}

QString FileNameEdit::startFolder() const {
    const QString typed = QLineEdit::text().trimmed();
    if (typed.isEmpty())
        return {};
    const QFileInfo info(typed);
    // A typed folder is itself the start. Otherwise the typed path's parent folder is used only
    // when it exists, so a path in a missing folder gives an empty result.
    if (info.isDir())
        return info.absoluteFilePath();
    const QDir folder = info.absoluteDir();
    return folder.exists() ? folder.absolutePath() : QString();
}

void FileNameEdit::browse() {
    QFileDialog dialog(window());
    dialog.setObjectName(QStringLiteral("browseDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // the chosen file need not exist
    dialog.setNameFilter(qtFilter(filter_));
    const QString folder = startFolder();
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
        const QFileInfo typed(QLineEdit::text().trimmed());
        // When a file rather than a folder is typed, its name is preselected in the dialog's name
        // field.
        if (!typed.isDir())
            dialog.selectFile(typed.fileName());
    }
    // The signal goes out before exec starts the dialog's loop, so a connected slot can still
    // configure or answer it.
    emit dialogAboutToRun(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no selection leaves the text as it was.
    if (chosen.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen.first()).absoluteFilePath());
    // setText would cut a longer path to the editor's limit, naming another file without a word.
    if (path.size() > maxLength()) {
        Mensagem(
            QStringLiteral("O caminho do arquivo escolhido tem %1 caracteres, mas o campo aceita no máximo "
                           "%2. Escolha um arquivo cujo caminho completo seja mais curto.")
                .arg(path.size())
                .arg(maxLength()),
            3);
        // Refusing keeps the old text and does not move the focus.
        return;
    }
    setText(path);
    setFocus();
}

void FileNameEdit::keyPressEvent(QKeyEvent* event) {
    // Alt+Down browses just as the button does; any other key goes to the line editor.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        browse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FileNameEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    // The button is a square the height of the frame's inside, and the right margin keeps the text
    // from running under it.
    const int side = height() - 2 * frame;
    button_->setGeometry(width() - frame - side, frame, side, side);
    setTextMargins(0, 0, side, 0);
}
