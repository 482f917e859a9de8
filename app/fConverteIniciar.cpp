#include "fConverte.h"

void TF_Converte::ButIniciarClick() {}
