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
        : std::runtime_error(message), codes_(std::move(iscCodes)), sqlState_(std::move(sqlState)), kind_(kind) {}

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

} // namespace fb
