#include "Console.h"
#include "MessageBoxes.h"
#include "StopRequest.h"
#include "Termination.h"
#include "fConverte.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The window is laid out for the Windows fonts it names. Where those are missing, use their metric-compatible
// free equivalents, so that every caption fits the box it was laid out for; without these, a system lacking
// fontconfig's metric aliases falls back to a wider face and clips the longer captions.
[[maybe_unused]] void substituteWindowsFonts() {
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"), {QStringLiteral("Liberation Sans Narrow")});
    // No free face has Arial Black's metrics; DejaVu Sans Bold comes closest to its weight and width.
    QFont::insertSubstitutions(QStringLiteral("Arial Black"), {QStringLiteral("DejaVu Sans")});
}

// Qt's own texts (the message boxes' Yes and No, the file dialog) in Brazilian Portuguese, like the rest of
// the program. Missing translations leave them in English.
void loadQtTranslation(QApplication& app) {
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
}

void sayNoDisplay() {
    const QByteArray text = console::noDisplayText().toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

// While the application object connects to the display, Qt's messages are held back: a display that cannot
// be reached ends in qFatal (an abort), which becomes our own message and status 1. Once connected, the
// held messages go on to Qt's handler.
std::vector<std::pair<QtMsgType, QString>>* heldMessages = nullptr;
QtMessageHandler qtHandler = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        sayNoDisplay();
        std::_Exit(1);
    }
    if (heldMessages)
        heldMessages->emplace_back(type, text);
    else if (qtHandler)
        qtHandler(type, context, text);
}

bool displayNamed() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char** argv) {
    // `mudabase copy|verify ...`: the command line, on QtCore alone, before anything needs a display.
    if (console::wantsConsole(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Mudabase"));
        // SIGTERM, SIGINT, SIGHUP: a copy stops after the current row's commit and closes both databases;
        // anything else ends at once. Either way the program returns 128 + the signal's number.
        stop::installSignalHandlers();
        stop::endAtOnceOutsideRuns();
        const int status = console::run(QCoreApplication::arguments().mid(1));
        return stop::requested() ? stop::exitStatus() : status;
    }
    if (!displayNamed()) {
        sayNoDisplay();
        return 1;
    }
    std::vector<std::pair<QtMsgType, QString>> held;
    heldMessages = &held;
    qtHandler = qInstallMessageHandler(holdMessage);
    QApplication app(argc, argv);
    heldMessages = nullptr;
    qInstallMessageHandler(qtHandler);
    for (const auto& [type, text] : held) {
        if (qtHandler)
            qtHandler(type, QMessageLogContext(), text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    // The application's name only: a display name would be appended by the platform layer to every window
    // title that does not already end with it ("Erro  — Mudabase"), and the message boxes' captions are
    // fixed texts. The main window sets its own title.
    QApplication::setApplicationName(QStringLiteral("Mudabase"));
#ifndef _WIN32
    substituteWindowsFonts(); // Windows has the real faces
#endif
    loadQtTranslation(app);
    // One look on every desktop; hints on a light blue ground.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The message boxes and dialogs in the Windows dialog face; the main window sets its own fonts.
    QFont dialogs = QApplication::font();
    dialogs.setFamilies({QStringLiteral("MS Sans Serif")});
    QApplication::setFont(dialogs);
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(226, 238, 252));
    tips.setColor(QPalette::ToolTipText, QColor(0, 0, 96));
    QToolTip::setPalette(tips);
    // A termination request (Exit, a failed open step, the end of a run) ends the event loop once control
    // gets back to it.
    termination::quitApplicationOnRequest();
    // SIGTERM, SIGINT, SIGHUP: outside a run the program ends at once; during a run, after the current
    // row's commit, with both databases closed. Either way it returns 128 + the signal's number.
    stop::installSignalHandlers();
    stop::setIdleAction([] { QCoreApplication::exit(stop::exitStatus()); });

    // Mensagem and Confirma show real message boxes from here on.
    MessageBoxes boxes;
    setMessageSink(&boxes);
    TF_Converte window;
    F_Converte = &window;
    window.show();
    app.exec();
    F_Converte = nullptr;
    setMessageSink(nullptr);
    return stop::exitStatus();
}
