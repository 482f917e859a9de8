#pragma once

#include <QWidget>

// The program's one window.
class TF_Converte : public QWidget {
    Q_OBJECT
public:
    explicit TF_Converte(QWidget* parent = nullptr);
};

extern TF_Converte* F_Converte;
