#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Windows-1252, the single-byte code page of Windows in Brazil (and of the target database's text).
namespace win1252 {

// Characters the code page cannot hold become '?'.
QByteArray encode(const QString& text);
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the code page leaves undefined, become U+0081... as in
// Latin-1.
QString decode(QByteArrayView bytes);

} // namespace win1252
