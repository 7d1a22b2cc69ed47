/*
 * Builds JSON text by appending to a string the caller owns, so pieces must be written in output
 * order. Keys, texts and a room's rows all pass through appendJsonString, which walks its input by
 * single bytes or whole UTF-8 sequences and leaves numeric escapes to appendEscape.
 * appendStringMember puts its comma first, so the object needs a member before it.
 */
#include "json.h"

#include <span>

#include "safe_text.h"

namespace vacuum {

namespace {

void appendEscape(std::string& out, unsigned code) {
    constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex[(code >> shift) & 0xfu];
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const auto symbol = static_cast<unsigned char>(text.front());
        if (symbol == '"' || symbol == '\\' || symbol == '/') {
            out += '\\';
            out += static_cast<char>(symbol);
        } else if (symbol == '\n') {
            out += "\\n";
        } else if (symbol == '\t') {
            out += "\\t";
        } else if (symbol < 0x20 || symbol == '<' || symbol == '>' || symbol == 0x7f) {
            appendEscape(out, symbol);
        } else if (symbol < 0x80) {
            out += static_cast<char>(symbol);
        } else {
            unsigned code = 0;
            const std::size_t length = decodeUtf8(text, code);
            // A length of 0 means no character could be decoded; dropping just one byte keeps the
            // loop moving and lets a good sequence right after it still be read.
            if (length == 0) {
                appendEscape(out, 0xfffd);
                text.remove_prefix(1);
                continue;
            }
            if (code >= 0x10000) {
                code -= 0x10000;
                appendEscape(out, 0xd800 + (code >> 10));
                appendEscape(out, 0xdc00 + (code & 0x3ffu));
            } else {
                appendEscape(out, code);
            }
            text.remove_prefix(length);
            continue;
        }
        text.remove_prefix(1);
    }
    out += '"';
}

void appendKey(std::string& out, std::string_view key) {
    appendJsonString(out, key);
    out += ':';
}

void appendStringMember(std::string& out, std::string_view key, std::string_view text) {
    out += ',';
    appendKey(out, key);
    appendJsonString(out, text);
}

void appendStrings(std::string& out, const std::vector<std::string>& texts) {
    appendArray(out, texts,
                [](std::string& to, const std::string& text) { appendJsonString(to, text); });
}

void appendSquares(std::string& out, const char room[numrows][numcols]) {
    appendArray(out, std::span(room, numrows), [](std::string& to, const char(&row)[numcols]) {
        // The length is passed because a row is numcols squares with no NUL to end it.
        appendJsonString(to, std::string_view(row, numcols));
    });
}

void appendRequest(std::string& out, const MoveRequest& move) {
    out += '[';
    appendInt(out, move.row);
    out += ',';
    appendInt(out, move.col);
    if (move.allowed) {
        out += ",1]";
    } else if (move.mixed || move.count > 1) {
        // A mixed run states its count even if it is 1: five refusals of square 3,4 alone give
        // [3,4,0,5], a single one [3,4,0].
        out += move.mixed ? ",2," : ",0,";
        appendInt(out, move.count);
        out += ']';
    } else {
        out += ",0]";
    }
}

}  // namespace vacuum
