#include "WindowFixture.h"

#include "CheckListBox.h"
#include "DateEdit.h"
#include "FileNameEdit.h"
#include "Gauge.h"
#include "ScriptedDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace {

// ---- names, kinds, parents and texts ---------------------------------------------------------------

struct ControlCase {
    // Object name passed to child(); `parent` is the object name of its direct parent widget.
    const char* name;
    const char* parent;
    const char* kind; // Qt class the control is (or derives from)
    const char* text; // caption, title or text; nullptr: none to check
};

// Names the case in test output.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

// The WindowTest fixture driven by one ControlCase per control listed in kControls.
class Controls : public WindowTest, public ::testing::WithParamInterface<ControlCase> {};

// The group-box title is tried first and DateEdit ahead of the generic QLineEdit case. A control
// of any other kind yields an empty string.
QString textOf(QObject* o) {
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* d = qobject_cast<DateEdit*>(o))
        return d->text();
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    return {};
}

TEST_P(Controls, NameParentKindAndText) {
    const ControlCase c = GetParam();
    QWidget* w = child(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    // parentWidget() is the direct parent, so the expected nesting is exact, not just some
    // ancestor.
    EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(c.parent));
    // inherits() also accepts subclasses. A failure prints the real class name.
    EXPECT_TRUE(w->inherits(c.kind)) << w->metaObject()->className();
    if (c.text) {
        EXPECT_EQ(textOf(w), QString::fromUtf8(c.text));
    }
}

// "  /  /    " is the date editors' empty mask in the Brazilian day/month/year format the fixture
// sets up.
const ControlCase kControls[] = {
    {"Panel1", "F_Converte", "BevelPanel", nullptr},
    {"Image3", "Panel1", "QLabel", nullptr},
    {"Image1", "Panel1", "QLabel", nullptr},
    {"LabelSISTEMA", "Panel1", "QLabel", "Pexa - Cobrança de Honorários"},
    {"Label1", "Panel1", "QLabel", "Transferência de dados de base Paradox para base Firebird"},
    {"Image2", "Panel1", "QLabel", nullptr},
    {"GroupBox1", "F_Converte", "QGroupBox",
     " Marque as tabelas para transferir os dados para a base Firebird: "},
    {"sCheckListBox1", "GroupBox1", "CheckListBox", nullptr},
    {"GroupBox2", "F_Converte", "QGroupBox", " Base de dados Firebird destino: "},
    {"CheckBoxEXCLUIR1", "GroupBox2", "QCheckBox", "Excluir os dados na base de destino antes de tranferir."},
    {"Label2", "GroupBox2", "QLabel",
     "Diretório e nome da base de dados Firebird destino: Ex: c:\\dados\\base1.fdb"},
    {"EditPATH1", "GroupBox2", "FileNameEdit", ""},
    {"GroupBox3", "F_Converte", "QGroupBox", " Informe as datas para transferência dos dados: "},
    {"Label3", "GroupBox3", "QLabel", "Período:"},
    {"EditDATA_INI", "GroupBox3", "DateEdit", "  /  /    "},
    {"Label4", "GroupBox3", "QLabel", "a"},
    {"EditDATA_FIN", "GroupBox3", "DateEdit", "  /  /    "},
    {"Label6", "GroupBox3", "QLabel",
     "No caso da cobrança a data de referencia para transferência será a data de emissão."},
    {"LabelSTATUS", "F_Converte", "QLabel", "Processamento"},
    {"Gauge1", "F_Converte", "Gauge", nullptr},
    {"LabelSTATUS_TAB", "F_Converte", "QLabel", "Tabelas"},
    {"Gauge2", "F_Converte", "Gauge", nullptr},
    {"ToolBar1", "F_Converte", "QWidget", nullptr},
    {"ButIniciar", "ToolBar1", "QPushButton", "&Iniciar"},
    {"ButCancelar", "ToolBar1", "QPushButton", "&Cancelar"},
    {"ButSair", "ToolBar1", "QPushButton", "&Sair"},
};

INSTANTIATE_TEST_SUITE_P(Window, Controls, ::testing::ValuesIn(kControls),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- places and sizes ------------------------------------------------------------------------------

TEST_F(WindowTest, WindowTitleNameSizeAndTitleBar) {
    EXPECT_EQ(window->objectName(), QStringLiteral("F_Converte"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Mudabase"));
    // frameGeometry includes the title bar and borders, so this is the outer size on screen.
    EXPECT_EQ(window->frameGeometry().size(), QSize(538, 479));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Centred on its screen.
    const QRect avail = window->screen()->availableGeometry();
    // A tolerance of one pixel allows for halving odd sizes when centring.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - avail.center().x()), 1);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - avail.center().y()), 1);
}

TEST_F(WindowTest, FontsFollowTheLayout) {
    struct FontCase {
        const char* name;
        const char* family;
        int pixels;
        bool bold;
    };
    const FontCase cases[] = {
        {"F_Converte", "Arial", 11, false},     {"LabelSISTEMA", "Arial Black", 21, true},
        {"Label1", "Arial", 12, true},          {"Label2", "Arial", 11, false},
        {"EditDATA_INI", "Arial", 12, true},    {"EditDATA_FIN", "Arial", 12, true},
        {"LabelSTATUS", "Arial", 11, true},     {"LabelSTATUS_TAB", "Arial", 11, true},
        {"Gauge1", "Arial", 12, true},          {"Gauge2", "Arial", 12, true},
        {"sCheckListBox1", "Arial", 11, false}, {"ButSair", "Arial", 11, false},
    };
    for (const FontCase& c : cases) {
        // findChild only searches children, so the window's own font is read from the window
        // itself.
        QWidget* w = qstrcmp(c.name, "F_Converte") == 0 ? window.get() : child(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->font().family(), QLatin1String(c.family)) << c.name;
        EXPECT_EQ(w->font().pixelSize(), c.pixels) << c.name;
        EXPECT_EQ(w->font().bold(), c.bold) << c.name;
    }
    // Navy status lines and title.
    for (const char* name : {"LabelSTATUS", "LabelSTATUS_TAB", "LabelSISTEMA"})
        EXPECT_EQ(child(name)->palette().color(QPalette::WindowText), QColor(0, 0, 128)) << name;
}

TEST_F(WindowTest, ControlsSitWhereTheyWereLaidOut) {
    // The window is a little wider than the 530 pixels the group boxes were laid out for: controls
    // anchored on the right move or stretch by the difference.
    const int dx = window->width() - 530;
    struct Place {
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {"Image1", QRect(5, 3, 70, 70)},
        {"LabelSISTEMA", QRect(75, 12, 358 + dx, 30)},
        {"Label1", QRect(84, 39, 339 + dx, 15)},
        {"Image2", QRect(440 + dx, 11, 50, 50)},
        {"Image3", QRect(2, 2, 526 + dx, 71)},
        {"sCheckListBox1", QRect(2, 16, 526 + dx, 108)},
        {"CheckBoxEXCLUIR1", QRect(9, 16, 320, 17)},
        {"EditPATH1", QRect(9, 51, 488 + dx, 21)},
        {"EditDATA_INI", QRect(60, 20, 92, 21)},
        {"EditDATA_FIN", QRect(170, 20, 92, 21)},
        {"Label6", QRect(266 + dx, 16, 233, 28)},
    };
    for (const Place& p : places)
        EXPECT_EQ(child(p.name)->geometry(), p.rect) << p.name;
    // Only positions are checked for these labels; their sizes follow their text.
    for (const auto& [name, pos] : {std::pair{"Label2", QPoint(9, 34)}, std::pair{"Label3", QPoint(16, 24)},
                                    std::pair{"Label4", QPoint(156, 24)}})
        EXPECT_EQ(child(name)->pos(), pos) << name;

    // Top stack: the banner and the three group boxes, each directly below the previous one.
    int y = 0;
    // Heights accumulate from the top: Panel1 at 0, GroupBox1 at 75, GroupBox2 at 201 and
    // GroupBox3 at 286, each spanning the full width.
    for (const auto& [name, height] : {std::pair{"Panel1", 75}, std::pair{"GroupBox1", 126},
                                       std::pair{"GroupBox2", 85}, std::pair{"GroupBox3", 55}}) {
        EXPECT_EQ(child(name)->geometry(), QRect(0, y, window->width(), height)) << name;
        y += height;
    }
    // Bottom stack, from the window's bottom edge upwards.
    y = window->height();
    // Each height is subtracted before checking: ToolBar1 sits at height minus 40, Gauge2 at minus
    // 57, LabelSTATUS_TAB at minus 71, Gauge1 at minus 88 and LabelSTATUS at minus 102.
    for (const auto& [name, height] :
         {std::pair{"ToolBar1", 40}, std::pair{"Gauge2", 17}, std::pair{"LabelSTATUS_TAB", 14},
          std::pair{"Gauge1", 17}, std::pair{"LabelSTATUS", 14}}) {
        y -= height;
        EXPECT_EQ(child(name)->geometry(), QRect(0, y, window->width(), height)) << name;
    }
    for (const char* name : {"ButIniciar", "ButCancelar", "ButSair"})
        EXPECT_EQ(child(name)->size(), QSize(85, 34)) << name;
    // Only the left-to-right order of the three buttons is fixed, not their spacing.
    EXPECT_LT(window->ButIniciar->x(), window->ButCancelar->x());
    EXPECT_LT(window->ButCancelar->x(), window->ButSair->x());
}

TEST_F(WindowTest, AnchoredControlsFollowAResize) {
    window->resize(700, 560);
    // Delivers the resize and the layout work it triggers before any geometry is read; dx is
    // recomputed for the new width.
    QApplication::processEvents();
    const int dx = window->width() - 530;
    EXPECT_EQ(window->EditPATH1->geometry(), QRect(9, 51, 488 + dx, 21));
    EXPECT_EQ(window->Label6->geometry(), QRect(266 + dx, 16, 233, 28));
    EXPECT_EQ(window->EditDATA_FIN->geometry(), QRect(170, 20, 92, 21));
    // bottom() is y + height - 1, so the toolbar touches the window's last row.
    EXPECT_EQ(window->ToolBar1->geometry().bottom(), window->height() - 1);
}

// ---- states at start -------------------------------------------------------------------------------

TEST_F(WindowTest, StartState) {
    CheckListBox* list = window->sCheckListBox1;
    ASSERT_EQ(list->count(), 6);
    const QStringList names{"Clientes", "Cobrança", "Históricos", "Parâmetros", "Usuários", "Valores"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list->itemText(i), names[i]);
        EXPECT_FALSE(list->isChecked(i));
    }
    EXPECT_EQ(list->selectedCount(), 0);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Each row of the table list must be 16 pixels high.
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 16);
    // The delete box starts ticked, although Clear later unticks it.
    EXPECT_TRUE(window->CheckBoxEXCLUIR1->isChecked());
    EXPECT_EQ(window->EditPATH1->text(), QString());
    EXPECT_EQ(window->EditPATH1->maxLength(), 255);
    EXPECT_EQ(window->EditPATH1->filter(), QStringLiteral("Base de dados Firebird (*.fdb)|*.fdb"));
    for (Gauge* g : {window->Gauge1, window->Gauge2}) {
        EXPECT_EQ(g->minValue(), 0);
        EXPECT_EQ(g->maxValue(), 100);
        EXPECT_EQ(g->progress(), 0);
    }
    EXPECT_TRUE(window->Label6->wordWrap());
    EXPECT_TRUE(window->Label6->alignment() & Qt::AlignRight);
    EXPECT_EQ(window->LabelSTATUS->alignment(), Qt::AlignCenter);
}

TEST_F(WindowTest, HintsAndHandCursors) {
    EXPECT_EQ(window->ButIniciar->toolTip(),
              QStringLiteral("Confirma a transferência de registros entre as bases de dados."));
    EXPECT_EQ(window->ButCancelar->toolTip(), QStringLiteral("Limpa os campos do formulário"));
    EXPECT_EQ(window->ButSair->toolTip(), QStringLiteral("Encerra a aplicação"));
    // For the table list the viewport is checked, since that is the widget under the mouse over
    // its rows.
    for (QWidget* w : {static_cast<QWidget*>(window->sCheckListBox1->viewport()),
                       static_cast<QWidget*>(window->CheckBoxEXCLUIR1),
                       static_cast<QWidget*>(window->EditPATH1), static_cast<QWidget*>(window->ButIniciar),
                       static_cast<QWidget*>(window->ButCancelar), static_cast<QWidget*>(window->ButSair)})
        EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor) << w->objectName().toStdString();
}

// ---- focus and accelerators ------------------------------------------------------------------------

TEST_F(WindowTest, FocusStartsOnTheTableListAndTabFollowsTheOrder) {
    // After ButSair, Tab wraps back to the table list. The ASSERT stops the loop before a null
    // focus widget would be dereferenced.
    EXPECT_EQ(QApplication::focusWidget(), window->sCheckListBox1);
    const QStringList order{"CheckBoxEXCLUIR1", "EditPATH1",   "EditDATA_INI", "EditDATA_FIN",
                            "ButIniciar",       "ButCancelar", "ButSair",      "sCheckListBox1"};
    for (const QString& next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
    }
}

// Counts Start commands instead of running one.
class CountingWindow : public TF_Converte {
public:
    using TF_Converte::TF_Converte;
    // Replaces the Start command with a counter; `override` requires ButIniciarClick to be virtual
    // in TF_Converte.
    void ButIniciarClick() override { ++starts; }
    int starts = 0;
};

// Builds its own window because it needs CountingWindow. With no fixture, it resets termination
// itself at both ends and never sets F_Converte.
TEST(WindowAccelerators, AltLettersRunTheThreeCommands) {
    termination::reset();
    CountingWindow w(brazilianDates());
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // A date is typed first so that the clearing done by Alt+C can be seen.
    w.EditDATA_INI->setText(QStringLiteral("01/01/2010"));

    // A mnemonic animates the button press and clicks when the animation ends.
    QTest::keyClick(&w, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.starts == 1; }));
    QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.EditDATA_INI->text() == QStringLiteral("  /  /    "); }));
    EXPECT_FALSE(termination::requested());
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return termination::requested(); }));
    // Still one, so neither Alt+C nor Alt+S ran Start.
    EXPECT_EQ(w.starts, 1);
    termination::reset();
}

// ---- commands --------------------------------------------------------------------------------------

TEST_F(WindowTest, ClearEmptiesTheInputsAndKeepsTheTableList) {
    CheckListBox* list = window->sCheckListBox1;
    list->setChecked(0, true);
    list->setChecked(2, true);
    list->setRowSelected(1, true);
    window->CheckBoxEXCLUIR1->setChecked(false);
    // Unticked by code and then ticked by a click, so Clear must untick a box the user set.
    QTest::mouseClick(window->CheckBoxEXCLUIR1, Qt::LeftButton); // ticked again by the user
    ASSERT_TRUE(window->CheckBoxEXCLUIR1->isChecked());
    // Digits only; the date mask supplies the separators.
    QTest::keyClicks(window->EditDATA_INI, QStringLiteral("01012010"));
    QTest::keyClicks(window->EditDATA_FIN, QStringLiteral("3112"));
    QTest::keyClicks(window->EditPATH1, QStringLiteral("/tmp/base.fdb"));

    QTest::mouseClick(window->ButCancelar, Qt::LeftButton);

    // Clear unticks the delete box, empties both dates and the path, and leaves both the checked
    // rows and the row selection untouched.
    EXPECT_FALSE(window->CheckBoxEXCLUIR1->isChecked());
    EXPECT_EQ(window->EditDATA_INI->text(), QStringLiteral("  /  /    "));
    EXPECT_EQ(window->EditDATA_FIN->text(), QStringLiteral("  /  /    "));
    EXPECT_EQ(window->EditPATH1->text(), QString());
    EXPECT_TRUE(list->isChecked(0));
    EXPECT_FALSE(list->isChecked(1));
    EXPECT_TRUE(list->isChecked(2));
    EXPECT_EQ(list->selectedCount(), 1);
    EXPECT_TRUE(list->isRowSelected(1));
    EXPECT_FALSE(termination::requested());
}

TEST_F(WindowTest, ExitAsksNothingAndRequestsTermination) {
    ScriptedDialogs dialogs;
    // A half-filled form must still exit without asking for confirmation.
    QTest::keyClicks(window->EditDATA_INI, QStringLiteral("01012010"));
    QTest::mouseClick(window->ButSair, Qt::LeftButton);
    // Exit only requests termination; the test process and window keep running.
    EXPECT_TRUE(termination::requested());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---- progress --------------------------------------------------------------------------------------

TEST_F(WindowTest, AvancarProgressoCountsRecordsUpToTheMaximum) {
    // With 250 rows the first record is 0.4 %, shown as "0%" and as a percent of 0.
    window->Gauge2->setMaxValue(250);
    window->Gauge2->setProgress(0);
    const QString suffix = QStringLiteral(" - Clientes");

    // Each call adds one to Gauge2 and rewrites LabelSTATUS_TAB as "Transferindo registro N de
    // MAX" followed by the suffix.
    window->AvancarProgresso(suffix);
    EXPECT_EQ(window->LabelSTATUS_TAB->text(), QStringLiteral("Transferindo registro 1 de 250 - Clientes"));
    EXPECT_EQ(window->Gauge2->percent(), 0);
    EXPECT_EQ(window->Gauge2->percentText(), QStringLiteral("0%"));

    for (int i = 2; i <= 250; ++i)
        window->AvancarProgresso(suffix);
    EXPECT_EQ(window->LabelSTATUS_TAB->text(), QStringLiteral("Transferindo registro 250 de 250 - Clientes"));
    EXPECT_EQ(window->Gauge2->percentText(), QStringLiteral("100%"));

    // More rows than announced: the line keeps showing the maximum.
    window->AvancarProgresso(suffix);
    EXPECT_EQ(window->LabelSTATUS_TAB->text(), QStringLiteral("Transferindo registro 250 de 250 - Clientes"));
    EXPECT_EQ(window->Gauge2->progress(), 250);
}

TEST_F(WindowTest, EmptyTableShowsZeroPercentAndKeepsTheLine) {
    // A maximum of 0 must not divide by zero. The line keeps its start caption because
    // AvancarProgresso was never called.
    window->Gauge2->setMaxValue(0);
    window->Gauge2->setProgress(0);
    EXPECT_EQ(window->Gauge2->percentText(), QStringLiteral("0%"));
    EXPECT_EQ(window->LabelSTATUS_TAB->text(), QStringLiteral("Tabelas"));
}

// Paint events that reach a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the paint event still reach the widget.
        return false;
    }
};

TEST_F(WindowTest, LabelCaptionsAreRepaintedAtOnce) {
    // Flushes the paints left from showing the window, so the counter only sees what the caption
    // change causes.
    QApplication::processEvents();
    PaintCounter counter;
    window->LabelSTATUS->installEventFilter(&counter);
    window->setLabelCaption(window->LabelSTATUS, QStringLiteral("Transferindo dados da tabela Clientes"));
    EXPECT_EQ(window->LabelSTATUS->text(), QStringLiteral("Transferindo dados da tabela Clientes"));
    // No events are processed between the call and this check, so only a paint done during
    // setLabelCaption itself is counted.
    EXPECT_GE(counter.paints, 1); // painted before any event was dispatched

    counter.paints = 0;
    window->LabelSTATUS_TAB->installEventFilter(&counter);
    window->Gauge2->setMaxValue(10);
    window->AvancarProgresso(QString());
    // AvancarProgresso likewise paints its label during the call.
    EXPECT_GE(counter.paints, 1);
    // Both filters are removed before `counter` goes out of scope at the end of the test.
    window->LabelSTATUS->removeEventFilter(&counter);
    window->LabelSTATUS_TAB->removeEventFilter(&counter);
}

} // namespace
