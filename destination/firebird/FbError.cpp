#include "FbError.h"

#include <algorithm>

namespace fb {

namespace {
constexpr intptr_t kIscExcept = 335544517; // isc_except: an exception raised by a trigger or procedure
}

bool Error::hasIscCode(intptr_t code) const { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

Error::Kind Error::classify(const QString& sqlState, const std::vector<intptr_t>& iscCodes) {
    // SQLCODE cannot tell a refused row from a lost connection; the SQLSTATE class can.
    if (sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23")))
        return Kind::RefusedRow;
    if (std::find(iscCodes.begin(), iscCodes.end(), kIscExcept) != iscCodes.end())
        return Kind::RefusedRow;
    return Kind::Other;
}

} // namespace fb
