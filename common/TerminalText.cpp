/*
 * Writes text to a standard stream. On Windows, when the stream is a real console, the text goes
 * out as UTF-16 through WriteConsoleW; otherwise it goes out as UTF-8 bytes. consoleOf picks the
 * path. For stdout and stderr its answer is cached in function statics on first use, so a later
 * redirection of those streams is not noticed.
 */
#include "TerminalText.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace terminal {

namespace {
#ifdef _WIN32
// The console behind the stream, or null when the stream goes to a file or a pipe. Standard output and
// standard error are looked at once.
HANDLE lookUpConsole(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_CHAR ||
        !GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}
HANDLE consoleOf(std::FILE* stream) {
    if (stream == stdout) {
        static const HANDLE out = lookUpConsole(stdout);
        return out;
    }
    if (stream == stderr) {
        static const HANDLE err = lookUpConsole(stderr);
        return err;
    }
    return lookUpConsole(stream);
}
#endif
} // namespace

void write(std::FILE* stream, const QString& text) {
#ifdef _WIN32
    if (HANDLE console = consoleOf(stream)) {
        // Flushing first keeps bytes already buffered in the C stream ahead of the text written
        // straight to the console.
        std::fflush(stream);
        const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD written = 0;
            // Writes chunks of at most 8192 UTF-16 units; a failed write or a zero-length write
            // ends the loop, and the rest of the text is dropped.
            const DWORD chunk = DWORD(qMin<qsizetype>(left, 8192));
            if (!WriteConsoleW(console, data, chunk, &written, nullptr) || written == 0)
                break;
            data += written;
            left -= written;
        }
        return;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeUtf8(std::FILE* stream, const char* data, std::size_t size) {
#ifdef _WIN32
    if (consoleOf(stream)) {
        write(stream, QString::fromUtf8(data, qsizetype(size)));
        return;
    }
#endif
    std::fwrite(data, 1, size, stream);
}

} // namespace terminal
