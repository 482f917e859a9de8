#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fb {

// A failure reported by the Firebird client or server. what() is the server's own message (UTF-8).
// The ISC code vector holds the error codes of the status vector in order (arguments left out, since
// the strings they point to die with the status); the SQLSTATE is the one fb_sqlstate derives.
class Error : public std::runtime_error {
public:
    enum class Kind {
        RefusedRow, // the database refused the row itself: SQLSTATE class 22/23 or a trigger's exception
        Other       // everything else: connection, attach, prepare, transaction, I/O, lock conflicts
    };

    Error(const std::string& message, std::vector<intptr_t> iscCodes, QString sqlState, Kind kind)
        : std::runtime_error(message), codes_(std::move(iscCodes)), sqlState_(std::move(sqlState)),
          kind_(kind) {}

    const std::vector<intptr_t>& iscCodes() const { return codes_; }
    // First error code of the vector (0 when none, e.g. a failure of our own or of the loader).
    intptr_t iscCode() const { return codes_.empty() ? 0 : codes_.front(); }
    bool hasIscCode(intptr_t code) const;
    const QString& sqlState() const { return sqlState_; }
    Kind kind() const { return kind_; }
    bool isRefusedRow() const { return kind_ == Kind::RefusedRow; }

    // The classification rule applied to an SQLSTATE and a code vector.
    static Kind classify(const QString& sqlState, const std::vector<intptr_t>& iscCodes);

private:
    std::vector<intptr_t> codes_;
    QString sqlState_;
    Kind kind_;
};

// The client library could not be used: why, as far as the file itself tells.
class LoadError : public Error {
public:
    enum class Problem {
        Missing,           // no such file where the loader looks
        WrongArchitecture, // a library for another processor width (a 32-bit client in this 64-bit program)
        NotAClient,        // it loads, but lacks the Firebird 3 client's entry points
        Other              // it is there and of the right width, and still does not load
    };
    LoadError(const std::string& message, Problem problem, QString library)
        : Error(message, {}, {}, Kind::Other), problem_(problem), library_(std::move(library)) {}
    Problem problem() const { return problem_; }
    // The library as the settings name it.
    const QString& library() const { return library_; }

private:
    Problem problem_;
    QString library_;
};

// The processor width a shared library file is built for, from its header: 32 or 64 for a PE (Windows) or
// ELF file, 0 when the file cannot be read or is neither.
int libraryBits(const QString& path);

} // namespace fb
