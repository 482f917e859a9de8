#include "CheckListBox.h"

#include <QApplication>
#include <QKeyEvent>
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

private:
    const CheckListBox* list_;
};

} // namespace

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this));
    viewport()->setCursor(Qt::PointingHandCursor);
}

void CheckListBox::setItems(const QStringList& texts) {
    clear();
    for (const QString& t : texts) {
        auto* item = new QListWidgetItem(t, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

int CheckListBox::selectedCount() const { return int(selectedItems().size()); }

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
    doItemsLayout();
}

QRect CheckListBox::checkBoxRect(int row) const {
    QStyleOptionViewItem opt;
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
    return QRect(QPoint(box.right() + 4, all.top()), all.bottomRight());
}

QItemSelectionModel::SelectionFlags CheckListBox::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // Moving with the keys changes only the focused row, never the selection.
    if (event && event->type() == QEvent::KeyPress)
        return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

void CheckListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (QListWidgetItem* i = currentItem())
            i->setCheckState(i->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}
