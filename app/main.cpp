#include "Console.h"
#include "StopRequest.h"
#include "Termination.h"
#include "fConverte.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>
#include <QTranslator>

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
    QApplication app(argc, argv);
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

    TF_Converte window;
    F_Converte = &window;
    window.show();
    app.exec();
    F_Converte = nullptr;
    return stop::exitStatus();
}
