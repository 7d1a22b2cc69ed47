#pragma once

#include <cstddef>
#include <string_view>

namespace vacuum::grade {

// How wide a text is on a terminal, for lining up the columns of the printed
// table: in columns, not bytes.

// Returns the columns the code point takes: 0 for a combining mark (drawn on
// the character before it), 2 for a wide or full-width East Asian character,
// 1 for any other.
std::size_t characterWidth(unsigned code);

// Returns the columns UTF-8 text takes: the sum of its code points'
// characterWidth, a byte that is not part of well-formed UTF-8 counting 1.
std::size_t displayWidth(std::string_view text);

}  // namespace vacuum::grade
