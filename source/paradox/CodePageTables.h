#pragma once

namespace paradox::detail {

struct SingleBytePage {
    int codePage;
    const char16_t* upper; // 128 entries for bytes 0x80-0xFF
};

extern const SingleBytePage singleBytePages[];
extern const int singleBytePageCount;

// Code page 936 (GBK), our own table so that it decodes alike where Qt has no converter for it: the character
// of lead byte 0x81 + i followed by trail byte t is gbkPairs[i * gbkTrailCount + (t < 0x7F ? t - 0x40 : t -
// 0x41)] (trail bytes 0x40-0xFE except 0x7F).
constexpr int gbkLeadCount = 126;
constexpr int gbkTrailCount = 190;
extern const char16_t gbkPairs[gbkLeadCount * gbkTrailCount + 1];

} // namespace paradox::detail
