/*
 * Reads and writes whole files as raw bytes, telling failure by value: nullopt for a read, a
 * message for a write.
 */
#include "files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "atomic_file.h"

namespace vacuum::grade {

std::optional<std::string> readTextFile(const std::string& path) {
    std::error_code error;
    // Keeps out FIFOs, which could block the open, and endless devices; with `error` passed, a
    // missing path gives false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::string writeTextFile(const std::string& path, const std::string& bytes) {
    const std::string failure = writeWholeFile(path, bytes);
    return failure.empty() ? "" : "vacuum-grade: cannot write " + path + ": " + failure;
}

}  // namespace vacuum::grade
