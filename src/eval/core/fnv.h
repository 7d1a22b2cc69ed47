#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vacuum {

// 64-bit FNV-1a: a short hash, the same on every machine and every run, for
// fingerprints that are kept and compared later (a walk's, a build's stamp).
// Not for anything an adversary must not be able to match.

// The hash of no bytes: where every hash starts.
inline constexpr std::uint64_t fnvStart = 0xcbf29ce484222325u;

// Returns the hash with the byte added.
constexpr std::uint64_t fnvAdd(std::uint64_t hash, unsigned char byte) {
    return (hash ^ byte) * 0x100000001b3u;
}

// Returns the hash with the bytes added, in order.
constexpr std::uint64_t fnvAdd(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash = fnvAdd(hash, static_cast<unsigned char>(c));
    }
    return hash;
}

// Returns the hash with the value's eight bytes added, lowest first (a
// negative number as its two's complement).
constexpr std::uint64_t fnvAddWord(std::uint64_t hash, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        hash = fnvAdd(hash, static_cast<unsigned char>(bits & 0xffu));
        bits >>= 8;
    }
    return hash;
}

// Appends the hash to out as 16 lowercase hexadecimal digits, the highest
// first: how a fingerprint is written down.
void appendFnvDigits(std::string& out, std::uint64_t hash);

}  // namespace vacuum
