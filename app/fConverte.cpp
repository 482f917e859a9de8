#include "fConverte.h"

TF_Converte* F_Converte = nullptr;

TF_Converte::TF_Converte(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("F_Converte"));
    setWindowTitle(QStringLiteral("Mudabase"));
    resize(538, 479);
}
