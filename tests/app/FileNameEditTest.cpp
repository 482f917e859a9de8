#include "FileNameEdit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct FilterCase {
    const char* name;
    const char* vcl;
    const char* qt;
};

// Names the case in test output.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FilterTranslation : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTranslation, BecomesAQtNameFilter) {
    EXPECT_EQ(FileNameEdit::qtFilter(QString::fromUtf8(GetParam().vcl)), QString::fromUtf8(GetParam().qt));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTranslation,
    ::testing::Values(
        FilterCase{"Firebird", "Base de dados Firebird (*.fdb)|*.fdb", "Base de dados Firebird (*.fdb)"},
        FilterCase{"NoPatternInText", "Bases|*.fdb;*.gdb", "Bases (*.fdb *.gdb)"},
        FilterCase{"TwoEntries", "Firebird (*.fdb)|*.fdb|Todos|*.*", "Firebird (*.fdb);;Todos (*.*)"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The browse dialog of a shown editor, answered from inside its own loop.
class Browse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        edit.setFilter(QStringLiteral("Base de dados Firebird (*.fdb)|*.fdb"));
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        QObject::connect(&edit, &FileNameEdit::dialogAboutToRun, [this](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            filters = d->nameFilters();
            QTimer::singleShot(0, d, [this, d] {
                if (choose.isEmpty()) {
                    d->reject();
                } else {
                    d->selectFile(choose);
                    static_cast<QDialog*>(d)->accept(); // QFileDialog makes accept() protected
                }
            });
        });
    }

    QTemporaryDir dir;
    FileNameEdit edit;
    QString choose; // empty: cancel
    QString startedIn;
    QStringList filters;
};

TEST_F(Browse, ConfirmPutsTheFullPathOfANewFile) {
    edit.setText(dir.path() + QStringLiteral("/old.fdb"));
    choose = QStringLiteral("nova.fdb"); // does not exist
    QTest::mouseClick(edit.button(), Qt::LeftButton);
    EXPECT_EQ(QDir(startedIn), QDir(dir.path()));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Base de dados Firebird (*.fdb)")});
    EXPECT_EQ(edit.text(), QDir::toNativeSeparators(QDir(dir.path()).absoluteFilePath(QStringLiteral("nova.fdb"))));
}

TEST_F(Browse, CancelLeavesTheTextAndAltDownOpensTheDialog) {
    edit.setText(QStringLiteral("/no/such/folder/base.fdb"));
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(startedIn.isEmpty()); // the dialog ran
    EXPECT_NE(QDir(startedIn), QDir(QStringLiteral("/no/such/folder")));
    EXPECT_EQ(edit.text(), QStringLiteral("/no/such/folder/base.fdb"));
}

} // namespace
