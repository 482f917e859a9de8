#pragma once

namespace paradox::detail {

struct SingleBytePage {
    int codePage;
    const char16_t* upper; // 128 entries for bytes 0x80-0xFF
};

extern const SingleBytePage singleBytePages[];
extern const int singleBytePageCount;

} // namespace paradox::detail
