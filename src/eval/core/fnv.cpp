/*
 * Writes a hash as exactly 16 digits, filled from the lowest four bits backwards, so leading zeros
 * stay.
 */
#include "fnv.h"

namespace vacuum {

void appendFnvDigits(std::string& out, std::uint64_t hash) {
    constexpr char hex[] = "0123456789abcdef";
    char digits[16];
    for (std::size_t i = sizeof digits; i-- > 0; hash >>= 4) {
        digits[i] = hex[hash & 0xfu];
    }
    out.append(digits, sizeof digits);
}

}  // namespace vacuum
