#pragma once

#include <QString>

#include <cstdio>

// Text for standard output and standard error, one rule for every program of the project: UTF-8 bytes, except
// that a Windows console gets the text as UTF-16 through WriteConsoleW, so it shows the accents whatever its
// code page. Each call flushes the stream.
namespace terminal {

void write(std::FILE* stream, const QString& text);
// The same for text that is already UTF-8, without the flush when the stream is no console (for long output).
void writeUtf8(std::FILE* stream, const char* data, std::size_t size);

} // namespace terminal
