/*
 * Tests FileNameEdit's static translation of a "text|patterns" filter string into Qt name filters,
 * and the browse dialog it runs from its button or Alt+Down. The Browse fixture connects to
 * dialogAboutToRun before any click. It records the dialog's starting folder and name filters,
 * then posts a zero-delay call on the dialog that either cancels it or selects `choose` and
 * accepts, so the answer arrives while the dialog's own loop is running. BrowseLength reuses that
 * fixture with ScriptedDialogs to capture the warning given when a chosen path exceeds the
 * editor's maximum length.
 */
#include "FileNameEdit.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One translation: `vcl` is the input of pairs separated by '|', `qt` the exact expected result,
// `name` the generated test's name.
struct FilterCase {
    const char* name;
    const char* vcl;
    const char* qt;
};

// Names the case in test output.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterTranslation : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTranslation, BecomesAQtNameFilter) {
    // Per the cases: "Bases|*.fdb;*.gdb" becomes "Bases (*.fdb *.gdb)", with the patterns appended
    // in parentheses and ';' turned into a space. "Firebird (*.fdb)|*.fdb" stays "Firebird
    // (*.fdb)" because the text already shows them. Successive pairs are joined with ";;".
    EXPECT_EQ(FileNameEdit::qtFilter(QString::fromUtf8(GetParam().vcl)), QString::fromUtf8(GetParam().qt));
}

// The last argument turns each case's `name` into the test name, so names must be unique and
// usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, FilterTranslation,
                         ::testing::Values(FilterCase{"Firebird", "Base de dados Firebird (*.fdb)|*.fdb",
                                                      "Base de dados Firebird (*.fdb)"},
                                           FilterCase{"NoPatternInText", "Bases|*.fdb;*.gdb",
                                                      "Bases (*.fdb *.gdb)"},
                                           FilterCase{"TwoEntries", "Firebird (*.fdb)|*.fdb|Todos|*.*",
                                                      "Firebird (*.fdb);;Todos (*.*)"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The browse dialog of a shown editor, answered from inside its own loop.
class Browse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        edit.setFilter(QStringLiteral("Base de dados Firebird (*.fdb)|*.fdb"));
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        // Connected in SetUp so every browse in every test is captured; the lambda captures the
        // fixture, which outlives `edit`.
        QObject::connect(&edit, &FileNameEdit::dialogAboutToRun, [this](QFileDialog* d) {
            startedIn = d->directory().absolutePath();
            filters = d->nameFilters();
            // Posting with the dialog as context delays the answer until the dialog's loop
            // processes events, and drops the call if the dialog is destroyed first.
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

// The text's folder decides where the dialog starts. The chosen name does not exist, so the editor
// must accept a new file and store its absolute path with native separators.
TEST_F(Browse, ConfirmPutsTheFullPathOfANewFile) {
    edit.setText(dir.path() + QStringLiteral("/old.fdb"));
    choose = QStringLiteral("nova.fdb"); // does not exist
    QTest::mouseClick(edit.button(), Qt::LeftButton);
    EXPECT_EQ(QDir(startedIn), QDir(dir.path()));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Base de dados Firebird (*.fdb)")});
    EXPECT_EQ(edit.text(),
              QDir::toNativeSeparators(QDir(dir.path()).absoluteFilePath(QStringLiteral("nova.fdb"))));
}

// A text in a folder that does not exist must not become the dialog's start folder. Cancelling
// must leave the text exactly as typed.
TEST_F(Browse, CancelLeavesTheTextAndAltDownOpensTheDialog) {
    edit.setText(QStringLiteral("/no/such/folder/base.fdb"));
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(startedIn.isEmpty()); // the dialog ran
    // Only that the dialog did not start in the missing folder is checked; where it did start is
    // left open.
    EXPECT_NE(QDir(startedIn), QDir(QStringLiteral("/no/such/folder")));
    EXPECT_EQ(edit.text(), QStringLiteral("/no/such/folder/base.fdb"));
}

// A chosen path that does not fit the editor (the window's 255 characters) is refused with a warning, and
// the text stays as it was; one that fits exactly is taken.
struct LengthCase {
    const char* name;
    // Built to this exact total by the folder loop below, separators included.
    int length; // of the chosen file's full path
    bool taken;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

// The Browse fixture plus a LengthCase parameter, so each length runs through the same scripted
// dialog.
class BrowseLength : public Browse, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(BrowseLength, APathLongerThanTheEditorIsRefused) {
    const LengthCase& c = GetParam();
    // The test sets 255 itself, so the Exactly255 case sits right at the limit.
    edit.setMaxLength(255);
    // Folders of 100 characters until the file's own name fits a file system's limit.
    QString folder = QDir(dir.path()).absolutePath();
    // Each pass adds '/' and 99 characters (100 in all) until at most 200 remain for the name. For
    // example, a 20-character temp path and length 400 grow to 120, then 220, leaving 400 - 220 -
    // 1 = 179 for the name.
    while (c.length - folder.size() - 1 > 200)
        folder += QLatin1Char('/') + QString(99, QLatin1Char('p'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const int nameLength = c.length - int(folder.size()) - 1;
    // More than 4 leaves room for ".fdb" plus at least one 'n'; at most 255 keeps the single name
    // within common file-system limits.
    ASSERT_GT(nameLength, 4);
    ASSERT_LE(nameLength, 255);
    const QString path =
        folder + QLatin1Char('/') + QString(nameLength - 4, QLatin1Char('n')) + QStringLiteral(".fdb");
    ASSERT_EQ(path.size(), c.length);
    const QString before = folder + QStringLiteral("/old.fdb");
    edit.setText(before);
    choose = path;
    // Captures the message boxes shown while it lives, which the test reads back from `shown`.
    ScriptedDialogs dialogs;

    QTest::mouseClick(edit.button(), Qt::LeftButton);

    ASSERT_FALSE(startedIn.isEmpty()); // the dialog ran
    // Exactly255 equals the maximum length and is taken silently; 256 and 400 must both be refused
    // with one warning.
    if (c.taken) {
        EXPECT_EQ(edit.text(), QDir::toNativeSeparators(path));
        EXPECT_TRUE(dialogs.shown.isEmpty());
        return;
    }
    EXPECT_EQ(edit.text(), before);
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The caption's trailing space is part of the expected text.
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Atenção "));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(
        dialogs.shown[0].text,
        QStringLiteral("O caminho do arquivo escolhido tem %1 caracteres, mas o campo aceita no máximo 255. "
                       "Escolha um arquivo cujo caminho completo seja mais curto.")
            .arg(c.length));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseLength,
                         ::testing::Values(LengthCase{"Exactly255", 255, true},
                                           LengthCase{"Of256", 256, false}, LengthCase{"Of400", 400, false}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
