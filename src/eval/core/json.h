#pragma once

#include <charconv>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "room.h"
#include "room_log.h"

namespace vacuum {

// The one writer of JSON text, for the pages' data and the rooms' data.

// Appends the integer to out in decimal.
template <typename Integer>
void appendInt(std::string& out, Integer value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

// Appends text to out as a JSON string of ASCII only: the one writer of every
// text that goes into a page or the rooms' data. "/", "<" and ">" are escaped so that the data
// can never close or confuse the script element that holds it, as is every
// character past ASCII (U+2028 and U+2029 included); bytes that are not UTF-8
// become U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// Appends "key": to out, the start of a member of an object, the key
// written as appendJsonString writes it.
void appendKey(std::string& out, std::string_view key);

// Appends ,"key":value to out: a number member of an object begun before.
template <typename Integer>
void appendNumberMember(std::string& out, std::string_view key, Integer value) {
    out += ',';
    appendKey(out, key);
    appendInt(out, value);
}

// Appends ,"key":"text" to out: a string member of an object begun before.
void appendStringMember(std::string& out, std::string_view key, std::string_view text);

// Appends the texts to out as a JSON array of strings.
void appendStrings(std::string& out, const std::vector<std::string>& texts);

// Appends the room's rows as a JSON array of 20 strings, as the page's data
// and the rooms' data both hold a room.
void appendSquares(std::string& out, const char room[numrows][numcols]);

// Appends one entry of a room's log as the page's data and the rooms' data
// both hold it: [row,col,1] for an allowed move, [row,col,0] for a refused
// request; a refused run of several requests also gives their count,
// [row,col,0,count], and a run that also asked for other squares is
// [row,col,2,count].
void appendRequest(std::string& out, const MoveRequest& move);

// Appends the values as a JSON array, each as appendOne(out, value) writes it.
template <typename Values, typename AppendOne>
void appendArray(std::string& out, const Values& values, const AppendOne& appendOne) {
    out += '[';
    bool first = true;
    for (const auto& value : values) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendOne(out, value);
    }
    out += ']';
}

// Appends the entries of a room's log as a JSON array, each as appendRequest
// writes it.
inline void appendLog(std::string& out, std::span<const MoveRequest> entries) {
    appendArray(out, entries, appendRequest);
}

}  // namespace vacuum
