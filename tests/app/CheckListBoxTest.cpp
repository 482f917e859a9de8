/*
 * Drives the window's CheckListBox with simulated clicks and keys to pin down two separate states
 * per row: ticked and selected. A click on the box both ticks and selects, while a click on the
 * text only selects. Ctrl and Shift extend the selection, and Space ticks the current row without
 * touching the selection.
 */
#include "WindowFixture.h"

#include "CheckListBox.h"

namespace {

// The window's table list, driven with the mouse and the keyboard.
class TableList : public WindowTest {
protected:
    // Finds the list in the fixture's window by object name; the assertion ends the test before
    // the pointer is ever used null.
    void SetUp() override {
        WindowTest::SetUp();
        list = child<CheckListBox>("sCheckListBox1");
        ASSERT_NE(list, nullptr);
    }
    // Clicks land on the viewport at the centre of the box or text rectangle that the list itself
    // reports for the row.
    void clickBox(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->checkBoxRect(row).center());
    }
    void clickText(int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->textRect(row).center());
    }
    // Both helpers collect rows in ascending order, so the expectations compare against sorted
    // lists.
    QList<int> ticked() const {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->isChecked(i))
                rows << i;
        return rows;
    }
    QList<int> selected() const {
        QList<int> rows;
        for (int i = 0; i < list->count(); ++i)
            if (list->isRowSelected(i))
                rows << i;
        return rows;
    }

    CheckListBox* list = nullptr;
};

TEST_F(TableList, ClickOnTheBoxSelectsAndTicks) {
    clickBox(2);
    EXPECT_EQ(ticked(), QList<int>{2});
    EXPECT_EQ(selected(), QList<int>{2});
    clickBox(4);
    EXPECT_EQ(ticked(), (QList<int>{2, 4}));
    EXPECT_EQ(selected(), QList<int>{4}); // a plain click selects that row alone
    clickBox(4);
    EXPECT_EQ(ticked(), QList<int>{2});
    EXPECT_EQ(selected(), QList<int>{4});
}

TEST_F(TableList, ClickOnTheTextOnlySelects) {
    clickText(1);
    EXPECT_EQ(selected(), QList<int>{1});
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(list->selectedCount(), 1);
}

TEST_F(TableList, CtrlAndShiftClicksExtendTheSelection) {
    clickText(1);
    clickText(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{1, 3}));
    // The anchor is row 3, the last row clicked, so the range 3..5 replaces the selection and row
    // 1 drops out.
    clickText(5, Qt::ShiftModifier); // from the last clicked row
    EXPECT_EQ(selected(), (QList<int>{3, 4, 5}));
    clickText(4, Qt::ControlModifier);
    EXPECT_EQ(selected(), (QList<int>{3, 5}));
    EXPECT_EQ(list->selectedCount(), 2);
    EXPECT_TRUE(ticked().isEmpty());
}

TEST_F(TableList, SpaceTicksTheFocusedRowAndArrowsLeaveTheSelection) {
    list->setFocus();
    // NoUpdate makes row 0 current without selecting it, so the arrow keys start from a known row
    // with an empty selection.
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_TRUE(selected().isEmpty());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(), QList<int>{2});
    EXPECT_TRUE(selected().isEmpty()); // ticked while none is selected
    EXPECT_EQ(list->selectedCount(), 0);

    clickText(5);
    QTest::keyClick(list, Qt::Key_Up);
    // After Up, row 4 is current while row 5 stays the only selected row, so Space ticks the
    // current row, not the selected one.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->currentRow(), 4);
    EXPECT_EQ(selected(), QList<int>{5});
    EXPECT_EQ(ticked(), (QList<int>{2, 4}));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ticked(), QList<int>{2});
}

TEST_F(TableList, SettersForOtherCode) {
    list->setChecked(5, true);
    list->setRowSelected(0, true);
    EXPECT_TRUE(list->isChecked(5));
    EXPECT_EQ(list->selectedCount(), 1);
    EXPECT_FALSE(list->isChecked(6)); // out of range reads as unticked
    EXPECT_EQ(list->itemText(6), QString());
}

} // namespace
