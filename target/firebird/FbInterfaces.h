#pragma once

// Ownership of the OO API's interfaces inside the wrapper, and the sizes its statements share. Private to
// the wrapper's own .cpp files.

#include <firebird/Interface.h>

#include <utility>

namespace fb::detail {

constexpr unsigned kSegment = 32 * 1024;     // blob segments stay within the 64 KiB segment limit
constexpr unsigned kQueryTextLength = 32000; // a text column read back is fetched at most this long
constexpr unsigned kDialect = 3;             // SQL dialect of every statement and of a created database
// The engine counts days from 1858-11-17, Julian day 2400001.
constexpr long long kJulianDayOfDateZero = 2400001;

// Releases an interface on scope exit unless taken over.
template <typename T> struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p)
            p->release();
    }
    T* take() { return std::exchange(p, nullptr); }
};

// The same for the disposable (not reference-counted) interfaces.
template <typename T> struct Owned {
    T* p = nullptr;
    ~Owned() {
        if (p)
            p->dispose();
    }
};

} // namespace fb::detail
