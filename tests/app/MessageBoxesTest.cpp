// Mensagem and Confirma through the window's real message boxes, on the offscreen platform.
#include "MessageBoxes.h"
#include "Termination.h"
#include "fFunc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace {

// Each case shows its boxes through the window's sink, with no termination pending.
class MessageBoxTest : public ::testing::Test {
protected:
    // Clears any termination left by an earlier test, then routes Mensagem and Confirma to this
    // fixture's real message boxes.
    void SetUp() override {
        termination::reset();
        setMessageSink(&boxes_);
    }
    void TearDown() override {
        // The sink is cleared before boxes_ is destroyed with the fixture, so it is never left
        // pointing at a dead object.
        setMessageSink(nullptr);
        termination::reset();
    }

private:
    MessageBoxes boxes_;
};

// The visible message box, if any.
QMessageBox* visibleBox() {
    // Only a visible QMessageBox counts; hidden ones left among the top-level widgets are skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs `inspect` on the box once it is up (from a timer, while the box's own loop runs), then lets
// `answer` close it.
void whenBoxShows(std::function<void(QMessageBox*)> inspect) {
    // The box is shown inside a blocking call, so a 10 ms timer started beforehand keeps looking
    // for it. The timer is stopped and scheduled for deletion before `inspect` runs, so a click
    // that closes the box does not meet a second firing.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QMessageBox* box = visibleBox()) {
            poll->stop();
            poll->deleteLater();
            inspect(box);
        }
    });
    poll->start();
}

// Standard-button codes as strings, sorted so the comparison ignores the order the box lays its
// buttons out in.
QStringList buttonTexts(QMessageBox* box) {
    QStringList t;
    for (QAbstractButton* b : box->buttons())
        t << QString::number(box->standardButton(b));
    t.sort();
    return t;
}

TEST_F(MessageBoxTest, RealMessageBoxHasNoOwnerAndLeavesTheMainWindowEnabled) {
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    // Each field starts at a value the expectations reject, so they pass only if the inspector
    // really assigned it.
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        Qt::WindowModality modality = Qt::ApplicationModal;
        QWidget* modalWidget = reinterpret_cast<QWidget*>(1);
    } seen;
    whenBoxShows([&](QMessageBox* box) {
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                buttonTexts(box),
                box->parentWidget(),
                box->windowModality(),
                QApplication::activeModalWidget()};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // Kind 4, per the expectations, shows a critical box with only OK, with no parent and not
    // modal. The call returns once OK is clicked.
    Mensagem(QStringLiteral("Olá"), 4);

    EXPECT_EQ(seen.caption, QStringLiteral("Atenção "));
    EXPECT_EQ(seen.text, QStringLiteral("Olá"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{QString::number(QMessageBox::Ok)});
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_EQ(seen.modality, Qt::NonModal);
    // No modal widget is active, so input still reaches the main window while the box is up.
    EXPECT_EQ(seen.modalWidget, nullptr); // nothing blocks the main window
    EXPECT_EQ(visibleBox(), nullptr);
}

struct RealQuestionCase {
    // The kind passed to Confirma; `enterAnswers` is what Return must give, `defaultButton` the
    // button Return presses.
    int kind;
    bool enterAnswers;
    QMessageBox::StandardButton defaultButton;
};

void PrintTo(const RealQuestionCase& c, std::ostream* os) {
    *os << "kind " << c.kind;
}

class RealConfirma : public MessageBoxTest, public ::testing::WithParamInterface<RealQuestionCase> {};

TEST_P(RealConfirma, EnterTakesTheDefaultButton) {
    const RealQuestionCase c = GetParam();
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    whenBoxShows([&](QMessageBox* box) {
        caption = box->windowTitle();
        icon = box->icon();
        buttons = buttonTexts(box);
        // Records which standard button is the default, which is the one Return triggers.
        def = box->standardButton(box->defaultButton());
        modality = box->windowModality();
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Kind 1 defaults to Yes, so Return confirms; kinds 2 and 4 default to No, so Return declines.
    // All kinds are application modal.
    EXPECT_EQ(Confirma(QStringLiteral("Confirma?"), c.kind), c.enterAnswers);
    EXPECT_EQ(caption, QStringLiteral("Atenção "));
    EXPECT_EQ(icon, QMessageBox::Question);
    QStringList yesNo{QString::number(QMessageBox::Yes), QString::number(QMessageBox::No)};
    yesNo.sort();
    EXPECT_EQ(buttons, yesNo);
    EXPECT_EQ(def, c.defaultButton);
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealConfirma,
                         ::testing::Values(RealQuestionCase{1, true, QMessageBox::Yes},
                                           RealQuestionCase{2, false, QMessageBox::No},
                                           RealQuestionCase{4, false, QMessageBox::No}),
                         [](const auto& paramInfo) { return "Kind" + std::to_string(paramInfo.param.kind); });

// Kind 2 defaults to No, yet a click on Yes must still return true.
TEST_F(MessageBoxTest, RealConfirmaAnswersYesWhenYesIsClicked) {
    whenBoxShows([](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    EXPECT_TRUE(Confirma(QStringLiteral("Confirma?"), 2));
}

} // namespace
