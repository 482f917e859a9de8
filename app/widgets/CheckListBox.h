#pragma once

#include <QListWidget>

// A list whose rows carry two independent marks: selected (highlighted; several at once) and ticked (the
// row's check box).
//  - Mouse: a click selects that row alone, Ctrl+click adds or removes one row, Shift+click selects a
//    range; a click on a row's check box also toggles its tick, a click on the text only selects.
//  - Keyboard: Space toggles the tick of the focused row; Up and Down move the focus without changing
//    the selection.
class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CheckListBox(QWidget* parent = nullptr);

    // Replaces the rows with unticked, unselected items.
    void setItems(const QStringList& texts);

    int selectedCount() const;
    bool isChecked(int row) const;
    bool isRowSelected(int row) const;
    QString itemText(int row) const;

    void setChecked(int row, bool checked);
    void setRowSelected(int row, bool selected);

    // Height of every row in pixels.
    void setItemHeight(int height);
    int itemHeight() const { return itemHeight_; }

    // Where a row's check box is drawn, in viewport coordinates (for clicks in tests).
    QRect checkBoxRect(int row) const;
    QRect textRect(int row) const;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The row whose check box is under pos, or -1.
    int boxRowAt(const QPoint& pos) const;

    int itemHeight_ = 16;
    int pressedBoxRow_ = -1;
};
