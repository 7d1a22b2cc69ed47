/*
 * Formats figures to fixed decimals, settling the edge cases near zero.
 */
#include "number_text.h"

#include <cstdio>
#include <string_view>

namespace vacuum {

std::string decimalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    const std::string_view shown = text;
    // Compared after rounding, as -0.004 only becomes "-0.00" in the text.
    return shown == "-0.00" ? std::string("0.00") : std::string(shown);
}

std::string pValueText(double p) {
    if (p < smallestP) {
        return "<0.0001";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", p);
    return text;
}

}  // namespace vacuum
