// Fuzz input: the arguments after the program name, separated by NUL bytes, each read as UTF-8. Any crash,
// sanitizer report or broken rule below is a finding; a usage error is an answer like any other.

#include "ConsoleOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList arguments;
    const char* const begin = reinterpret_cast<const char*>(data);
    const char* const end = begin + size;
    for (const char* p = begin; p <= end;) {
        const char* q = p;
        while (q < end && *q != '\0')
            ++q;
        arguments << QString::fromUtf8(p, static_cast<qsizetype>(q - p));
        p = q + 1;
    }
    const auto parsed = console::parseArguments(arguments);
    if (const auto* error = std::get_if<console::UsageError>(&parsed)) {
        // The user must always be told what is wrong.
        if (error->message.trimmed().isEmpty())
            std::abort();
    } else {
        // A run is only accepted with a target, a billing copy only with a period in order.
        const auto& o = std::get<console::Options>(parsed);
        const bool run = o.command == console::Command::Copy || o.command == console::Command::Verify;
        if (run && o.target.isEmpty())
            std::abort();
        if (run && o.copiesBilling() && (!o.from || !o.to || *o.from > *o.to))
            std::abort();
        if (o.commitEvery && *o.commitEvery < 1)
            std::abort();
    }
    return 0;
}
