/*
 * Walks a text from front to back, copying plain ASCII and well-formed UTF-8 and writing control
 * characters, format characters and malformed bytes as visible escapes. One loop serves both
 * public forms, which differ only in whether line feeds and tabs pass. Each sequence outside ASCII
 * is decoded first, and its code point is then looked up by binary search in a sorted table of
 * ranges.
 */
#include "safe_text.h"

#include <algorithm>

namespace vacuum {

namespace {

// Unicode's format characters (category Cf, as of Unicode 15) and the two
// separators, as ranges of code points, in order.
constexpr CodeRange formatRanges[] = {
    {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},
    {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},
    {0x200b, 0x200f},   {0x2028, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
    {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f},
};

void appendHex(std::string& out, unsigned code, int digits) {
    constexpr char hex[] = "0123456789abcdef";
    // The highest digit comes first: for two digits the shifts are 4 and 0, so 0x1b gives 1, then
    // b.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += hex[(code >> shift) & 0xfu];
    }
}

void appendEscaped(std::string& out, unsigned code) {
    if (code < 0xa0) {
        out += "\\x";
        appendHex(out, code, 2);
    } else if (code <= 0xffff) {
        out += "\\u";
        appendHex(out, code, 4);
    } else {
        out += "\\U";
        appendHex(out, code, 8);
    }
}

std::string safe(std::string_view text, bool keepLines) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte < 0x80) {
            if (escapedCharacter(byte) && !(keepLines && (byte == '\n' || byte == '\t'))) {
                appendEscaped(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            text.remove_prefix(1);
            continue;
        }
        unsigned code = 0;
        const std::size_t length = decodeUtf8(text, code);
        // Only the one byte is dropped, so that decoding resumes at the very next: in the bytes e2
        // 41 the first shows as \xe2 and the letter A survives.
        if (length == 0) {
            out += "\\x";
            appendHex(out, byte, 2);
            text.remove_prefix(1);
            continue;
        }
        if (escapedCharacter(code)) {
            appendEscaped(out, code);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace

std::size_t decodeUtf8(std::string_view text, unsigned& code) {
    if (text.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    unsigned least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The leads 0xc0 and 0xc1 could only begin overlong forms of ASCII, and those past 0xf4 only
    // code points above U+10FFFF, so they fall through to 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    // By now code has been written, so a caller may use it only when the length is not 0. For
    // example, e0 80 af decodes to 0x2f, below the least of 0x800 for three bytes, and is refused
    // as overlong.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

bool escapedCharacter(unsigned code) {
    if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
        return true;
    }
    return inRanges(formatRanges, code);
}

bool inRanges(std::span<const CodeRange> ranges, unsigned code) {
    // Finds the first range that starts after code, so only the range before it can hold code. For
    // 0x200c that is 0x200b to 0x200f, a hit; a code below the first range has none before it.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), code,
                                        [](unsigned c, const CodeRange& r) { return c < r.first; });
    return after != ranges.begin() && code <= (after - 1)->last;
}

std::string safeText(std::string_view text) {
    return safe(text, false);
}

std::string safeLines(std::string_view text) {
    return safe(text, true);
}

}  // namespace vacuum
