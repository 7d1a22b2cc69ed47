#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vacuum {

// Texts from outside (a submission's name, its build's output, what its room's
// process wrote or said when it ended) made safe to show on a terminal, in a
// CSV or on a page: nothing in them can move the cursor, recolour, hide or
// reorder what is shown around them.

// A range of code points, its first and its last.
struct CodeRange {
    unsigned first;
    unsigned last;
};

// Tells whether the code point lies in one of the ranges, which must be in
// order and apart, as a table drawn from Unicode's character database is.
bool inRanges(std::span<const CodeRange> ranges, unsigned code);

// Returns the length of the well-formed UTF-8 sequence at the start of text
// and sets code to its code point, or returns 0 when the bytes there are not
// one (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, unsigned& code);

// Tells whether safeText shows the code point as an escape: a control
// character (U+0000..U+001F, U+007F..U+009F), a format character (the
// bidirectional marks, embeddings, overrides and isolates such as U+200E,
// U+202E, U+2066 and U+061C; zero-width spaces and joiners; the byte order
// mark; the tag characters; and the others of Unicode's category Cf), or the
// line or paragraph separator U+2028, U+2029.
bool escapedCharacter(unsigned code);

// Returns text with each character that escapedCharacter names written as a
// visible escape, \xNN below U+00A0 (\x1b for ESC) and \uNNNN or \UNNNNNNNN
// above, and each byte that is not part of well-formed UTF-8 as \xNN.
// Everything else, backslashes included, stays as it is, so that a plain
// text comes back unchanged.
std::string safeText(std::string_view text);

// The same, but line feeds and tabs stay as they are: for lines of a
// process's output passed on whole.
std::string safeLines(std::string_view text);

}  // namespace vacuum
