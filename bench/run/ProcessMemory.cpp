/*
 * Reads the current and peak resident size from /proc/self/status and resets the peak through
 * /proc/self/clear_refs. Each reading reopens the file, and any failure gives -1 or false.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

long long statusValue(const QByteArray& key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith(key + ':'))
            continue;
        // "VmHWM:	   81234 kB"
        const QByteArray number = line.mid(key.size() + 1).trimmed().split(' ').value(0);
        bool ok = false;
        const long long kb = number.toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}

} // namespace

namespace process_memory {

long long peakResident() {
    return statusValue("VmHWM");
}
long long resident() {
    return statusValue("VmRSS");
}

bool resetPeak() {
#if defined(__GLIBC__)
    // Returns freed heap to the system first, so the peak restarts from a lower resident size.
    malloc_trim(0);
#endif
    // Writing 5 to clear_refs resets the peak to the current resident size (Linux 4.0 and later).
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write("5") == 1;
}

} // namespace process_memory
