/*
 * Extends a list widget so that selection and ticks are handled apart. The delegate fixes the row
 * height and refuses check-box editing, and selectionCommand reshapes key and Shift+click
 * selection. The mouse handlers toggle a tick only when the left button is both pressed and
 * released over the same row's check box. checkBoxRect asks the style where the indicator sits,
 * and both hit testing and textRect build on it.
 */
#include "CheckListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

namespace {

// Every row at the list's fixed height.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    explicit FixedHeightDelegate(CheckListBox* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(list_->itemHeight());
        return s;
    }

    // Ticks are the list's own business (see CheckListBox); the stock delegate would swallow presses on the
    // check box, so that such a click would not select the row.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override {
        // Returning false leaves the press to the view, which selects the row; the tick is toggled
        // in mouseReleaseEvent instead.
        return false;
    }

private:
    const CheckListBox* list_;
};

} // namespace

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform sizes let the view use one row's size hint, which the delegate pins to itemHeight,
    // for every row.
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    viewport()->setCursor(Qt::PointingHandCursor);
}

void CheckListBox::setItems(const QStringList& texts) {
    clear();
    for (const QString& t : texts) {
        auto* item = new QListWidgetItem(t, this);
        // The flags leave out ItemIsEditable, and with NoEditTriggers as well a double click never
        // opens an editor on the text.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

int CheckListBox::selectedCount() const {
    return int(selectedItems().size());
}

bool CheckListBox::isChecked(int row) const {
    const QListWidgetItem* i = item(row);
    return i && i->checkState() == Qt::Checked;
}

bool CheckListBox::isRowSelected(int row) const {
    const QListWidgetItem* i = item(row);
    return i && i->isSelected();
}

QString CheckListBox::itemText(int row) const {
    const QListWidgetItem* i = item(row);
    return i ? i->text() : QString();
}

void CheckListBox::setChecked(int row, bool checked) {
    if (QListWidgetItem* i = item(row))
        i->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckListBox::setRowSelected(int row, bool selected) {
    if (QListWidgetItem* i = item(row))
        i->setSelected(selected);
}

void CheckListBox::setItemHeight(int height) {
    itemHeight_ = height;
    // Rows are laid out again so that the delegate's new size hint takes effect at once.
    doItemsLayout();
}

QRect CheckListBox::checkBoxRect(int row) const {
    QStyleOptionViewItem opt;
    // The option is built the way the delegate paints the row, with the check indicator and text
    // features set, so the style returns the same box it draws.
    initViewItemOption(&opt);
    const QModelIndex index = model()->index(row, 0);
    opt.rect = visualRect(index);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = itemText(row);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

QRect CheckListBox::textRect(int row) const {
    const QRect all = visualRect(model()->index(row, 0));
    const QRect box = checkBoxRect(row);
    // The text area starts four pixels right of the check box and runs to the row's bottom-right
    // corner.
    return QRect(QPoint(box.right() + 4, all.top()), all.bottomRight());
}

QItemSelectionModel::SelectionFlags CheckListBox::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // Moving with the keys changes only the focused row, never the selection.
    if (event && event->type() == QEvent::KeyPress)
        return QItemSelectionModel::NoUpdate;
    // Shift+click selects the range from the anchor row and nothing else (Ctrl+Shift+click adds it).
    if (event && event->type() == QEvent::MouseButtonPress) {
        const Qt::KeyboardModifiers mods = static_cast<const QMouseEvent*>(event)->modifiers();
        // A plain Shift+click clears first, so only the range remains; with Ctrl also held, the
        // base class adds the range to the selection.
        if ((mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier))
            return QItemSelectionModel::Clear | QItemSelectionModel::SelectCurrent |
                   QItemSelectionModel::Rows;
    }
    return QListWidget::selectionCommand(index, event);
}

void CheckListBox::keyPressEvent(QKeyEvent* event) {
    // Only a bare Space, or the keypad's Space, toggles the tick; with any other modifier the key
    // goes on to the base class.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (QListWidgetItem* i = currentItem())
            i->setCheckState(i->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

int CheckListBox::boxRowAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !checkBoxRect(index.row()).contains(pos))
        return -1;
    return index.row();
}

void CheckListBox::mousePressEvent(QMouseEvent* event) {
    // Remembering the row under the press lets the release tell a click on the box from a drag
    // that started or ended elsewhere.
    pressedBoxRow_ = event->button() == Qt::LeftButton ? boxRowAt(event->position().toPoint()) : -1;
    QListWidget::mousePressEvent(event);
}

void CheckListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click on a box toggles again, like any other click.
    pressedBoxRow_ = event->button() == Qt::LeftButton ? boxRowAt(event->position().toPoint()) : -1;
    QListWidget::mouseDoubleClickEvent(event);
}

void CheckListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so its selection handling is done before the tick changes.
    QListWidget::mouseReleaseEvent(event);
    const int row = pressedBoxRow_;
    pressedBoxRow_ = -1;
    // Toggling needs the release to land over the same row's box as the press; releasing off it,
    // or over another row's box, leaves the tick as it was.
    if (row >= 0 && event->button() == Qt::LeftButton && boxRowAt(event->position().toPoint()) == row)
        setChecked(row, !isChecked(row));
}
