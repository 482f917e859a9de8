/*
 * Tests DateEdit's masked date entry under several locales' short date formats, then its Brazilian
 * behaviour in detail: shortcut keys, where a click puts the cursor, focus loss, the drop-down
 * calendar and clearing. A parameterised suite types digits from the start of an empty mask and
 * compares the shown text and the parsed date. A fixture holds a shown, active, focused editor so
 * that simulated keys reach it.
 */
#include "DateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Builds the editor's format from a locale name such as "pt_BR".
ShortDateFormat formatOf(const char* locale) {
    return ShortDateFormat::fromLocale(QLocale(QLatin1String(locale)));
}

// What the editor shows for typed digits under a locale's short date format.
struct MaskCase {
    const char* name;
    const char* locale;
    const char* empty;
    const char* typed;
    const char* shown;
    QDate date; // the date the full text stands for; invalid when the text is partial
};

// Names the case in test output.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.name;
}

class DateMask : public ::testing::TestWithParam<MaskCase> {};

// home(false) puts the cursor at the first position without selecting, so the digits fill the mask
// from its start. value_or turns "no date" into an invalid QDate, which matches the partial and
// impossible cases.
TEST_P(DateMask, FollowsTheLocaleOrder) {
    const MaskCase c = GetParam();
    DateEdit edit(formatOf(c.locale));
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    EXPECT_EQ(edit.text(), QLatin1String(c.empty));
    edit.setFocus();
    edit.home(false);
    QTest::keyClicks(&edit, QLatin1String(c.typed));
    EXPECT_EQ(edit.text(), QLatin1String(c.shown));
    EXPECT_EQ(edit.date().value_or(QDate()), c.date);
}

// The last argument names each instance after its case, as in
// Locales/DateMask.FollowsTheLocaleOrder/Brazil. The impossible 31/02 and the two-digit year both
// show their text but yield no date.
INSTANTIATE_TEST_SUITE_P(
    Locales, DateMask,
    ::testing::Values(
        MaskCase{"Brazil", "pt_BR", "  /  /    ", "28022010", "28/02/2010", QDate(2010, 2, 28)},
        MaskCase{"BrazilPartial", "pt_BR", "  /  /    ", "12", "12/  /    ", QDate()},
        MaskCase{"BrazilImpossible", "pt_BR", "  /  /    ", "31022010", "31/02/2010", QDate()},
        // Locales whose own short format has a two-digit year still get four digits.
        MaskCase{"UnitedStatesFourDigitYear", "en_US", "  /  /    ", "12311970", "12/31/1970",
                 QDate(1970, 12, 31)},
        MaskCase{"GermanyDotsFourDigitYear", "de_DE", "  .  .    ", "01012099", "01.01.2099",
                 QDate(2099, 1, 1)},
        MaskCase{"UnitedStatesShortYearRefused", "en_US", "  /  /    ", "123170", "12/31/70  ", QDate()},
        MaskCase{"JapanYearFirst", "ja_JP", "    /  /  ", "20100228", "2010/02/28", QDate(2010, 2, 28)},
        MaskCase{"Posix", "C", "  /  /    ", "01122010", "01/12/2010", QDate(2010, 12, 1)}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A shown, focused Brazilian editor.
class BrazilianDateEdit : public ::testing::Test {
protected:
    void SetUp() override {
        edit = std::make_unique<DateEdit>(formatOf("pt_BR"));
        edit->show();
        // Making the editor the active window, and waiting until it is, lets simulated key events
        // reach it.
        QApplication::setActiveWindow(edit.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(edit.get()));
        edit->setFocus();
    }
    std::unique_ptr<DateEdit> edit;
};

// 2010 is not a leap year, so one day after 28/02 is 01/03, and two days back from there is 27/02.
TEST_F(BrazilianDateEdit, TSetsTodayAndKeypadKeysMoveByADay) {
    QTest::keyClick(edit.get(), Qt::Key_T);
    EXPECT_EQ(edit->date(), QDate::currentDate());
    edit->setText(QStringLiteral("28/02/2010"));
    QTest::keyClick(edit.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("01/03/2010"));
    QTest::keyClick(edit.get(), Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(edit.get(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("27/02/2010"));
}

// A click anywhere in an empty editor, even past the mask's blanks, starts the typing at the first position.
TEST_F(BrazilianDateEdit, AClickInAnEmptyEditorTypesFromTheStart) {
    // Three click points: the middle, just left of the drop-down button, and near the left edge;
    // the editor is cleared before each one.
    for (const int x : {edit->width() / 2, edit->width() - edit->button()->width() - 4, 3}) {
        edit->clear();
        QTest::mouseClick(edit.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, edit->height() / 2));
        QTest::keyClicks(edit.get(), QStringLiteral("28022010"));
        EXPECT_EQ(edit->text(), QStringLiteral("28/02/2010")) << "click at x=" << x;
    }
    // With a date typed, a click places the cursor where it lands, as in any editor.
    edit->setText(QStringLiteral("28/02/2010"));
    QTest::mouseClick(edit.get(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(edit->width() / 2, edit->height() / 2));
    EXPECT_GT(edit->cursorPosition(), 0);
}

// A partial, impossible entry such as 31/02 with no year stays exactly as typed once focus moves
// to another widget.
TEST_F(BrazilianDateEdit, LeavingTheEditorValidatesNothing) {
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    edit->home(false);
    QTest::keyClicks(edit.get(), QStringLiteral("3102"));
    other.show();
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("31/02/    "));
}

TEST_F(BrazilianDateEdit, CalendarDropsDownFromTheTypedDateAndEnterWritesTheDate) {
    edit->setText(QStringLiteral("28/02/2010"));
    // Alt+Down opens the calendar on the typed date; Right then moves it to 01/03/2010, and Return
    // writes that date and closes the calendar.
    QTest::keyClick(edit.get(), Qt::Key_Down, Qt::AltModifier);
    QCalendarWidget* cal = edit->calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->selectedDate(), QDate(2010, 2, 28));
    // The calendar's inner view, found by the object name Qt gives it, is the widget that takes
    // the arrow and Return keys.
    QWidget* view = cal->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(edit->calendar(), nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("01/03/2010"));
}

TEST_F(BrazilianDateEdit, CalendarStartsTodayWhenEmptyAndEscLeavesTheText) {
    QTest::mouseClick(edit->button(), Qt::LeftButton);
    QCalendarWidget* cal = edit->calendar();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->selectedDate(), QDate::currentDate());
    QWidget* view = cal->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
    QTest::keyClick(view, Qt::Key_Right);
    // Escape closes the calendar without writing, so the empty mask stays.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(edit->calendar(), nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("  /  /    "));
}

TEST_F(BrazilianDateEdit, ClickingADayWritesIt) {
    edit->setText(QStringLiteral("10/05/2011"));
    edit->showCalendar();
    QCalendarWidget* cal = edit->calendar();
    ASSERT_NE(cal, nullptr);
    emit cal->clicked(QDate(2011, 5, 17)); // what a click on the 17th delivers
    EXPECT_EQ(edit->text(), QStringLiteral("17/05/2011"));
    EXPECT_EQ(edit->calendar(), nullptr);
}

TEST_F(BrazilianDateEdit, ClearGivesTheEmptyMask) {
    edit->setText(QStringLiteral("28/02/2010"));
    edit->clear();
    EXPECT_EQ(edit->text(), QStringLiteral("  /  /    "));
    // A null string also gives the empty mask, not an empty text.
    edit->setText(QString());
    EXPECT_EQ(edit->text(), QStringLiteral("  /  /    "));
}

} // namespace
