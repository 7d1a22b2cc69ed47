#pragma once

#include <string>

namespace vacuum {

// The statistics' figures as text, as --compare and the leaderboard show them.

// p-values below this print as "<0.0001".
inline constexpr double smallestP = 0.0001;

// Returns the value with two decimals, as the comparison prints figures, never
// as "-0.00".
std::string decimalText(double value);

// Returns the p-value as the comparison prints it: four decimals, or
// "<0.0001" below smallestP.
std::string pValueText(double p);

}  // namespace vacuum
