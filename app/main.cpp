#include "Termination.h"
#include "fConverte.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <QToolTip>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mudabase"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mudabase"));
    // One look on every desktop; hints on a light blue ground.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(226, 238, 252));
    tips.setColor(QPalette::ToolTipText, QColor(0, 0, 96));
    QToolTip::setPalette(tips);
    // A termination request (Exit, a failed open step, the end of a run) ends the event loop once control
    // gets back to it.
    termination::setAction([] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });

    TF_Converte window;
    F_Converte = &window;
    window.show();
    app.exec();
    F_Converte = nullptr;
    return 0;
}
