#include "Termination.h"
#include "fConverte.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mudabase"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mudabase"));
    termination::setAction([] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });

    TF_Converte window;
    F_Converte = &window;
    window.show();
    app.exec();
    F_Converte = nullptr;
    return 0;
}
