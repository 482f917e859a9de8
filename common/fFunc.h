#pragma once

#include "FieldValue.h"

#include <QString>

// Message kinds: 1 error, 2 information, 3 warning, 4 warning caption with the error icon.
// Any other kind shows nothing. Messages and questions go to the installed sink (MessageSink.h): the
// window's boxes, the command line's output, or a test's stand-in. Nothing is shown once termination is
// requested; after an ending signal (StopRequest.h) the text goes to causes::record instead of a box.
void Mensagem(const QString& texto, int tipo);
// The same, with more text behind the box's details button (the window only; an error box, kind 1).
void Mensagem(const QString& texto, int tipo, const QString& detalhes);

// Yes/No question with the caption "Atenção "; kind 1 makes Yes the default button, every other kind No.
// Returns true only for Yes.
bool Confirma(const QString& texto, int tipo);

// True when the text is a calendar date in the user's short date format; otherwise shows
// "Necessário informar a data corretamente!" (kind 1) and returns false.
bool ValidaData(const QString& texto);

// Keeps the window live for the given number of seconds: dispatches pending events at least once and
// returns once the clock has moved past start + seconds, or at once after an ending signal.
void Aguardar(qint16 segundos);

// A copy of seVerdadeiro when the condition holds, else a copy of seFalso.
FieldValue IIfVariant(bool condicao, const FieldValue& seVerdadeiro, const FieldValue& seFalso);
