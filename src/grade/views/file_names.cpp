/*
 * Turns names into file name stems in two passes: the first keeps a plain name and hashes any
 * other, the second counts the stems with case ignored and hashes the kept ones that clash.
 * Results line up with the names by index.
 */
#include "file_names.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace vacuum::grade {

namespace {

bool plain(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

std::string hashed(const std::string& name) {
    // 32-bit FNV-1a: short, and the same on every grading.
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        // Through unsigned char, so a byte above 127 is not sign-extended and the digits do not
        // depend on the platform's char.
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    constexpr char hex[] = "0123456789abcdef";
    std::string digits(8, '0');
    for (int i = 7; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = hex[hash & 0xfu];
        hash >>= 4;
    }
    std::string stem;
    for (const char c : name) {
        stem += plain(c) ? c : '_';
    }
    // An empty name ends as "_-811c9dc5", the digits being the hash's starting value.
    if (stem.empty() || stem.front() == '-') {
        stem = "_" + stem;
    }
    return stem + "-" + digits;
}

std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

}  // namespace

std::vector<std::string> fileStems(const std::vector<std::string>& names) {
    std::vector<std::string> stems;
    for (const std::string& name : names) {
        const bool asItIs =
            !name.empty() && name.front() != '-' && std::all_of(name.begin(), name.end(), plain);
        stems.push_back(asItIs ? name : hashed(name));
    }
    std::map<std::string, int> seen;
    for (const std::string& stem : stems) {
        ++seen[folded(stem)];
    }
    for (std::size_t i = 0; i < stems.size(); ++i) {
        // "Ann" and "ann" both count under "ann", so both are hashed, each in its own case; a stem
        // already hashed is left alone.
        if (seen[folded(stems[i])] > 1 && stems[i] == names[i]) {
            stems[i] = hashed(names[i]);
        }
    }
    return stems;
}

}  // namespace vacuum::grade
