#pragma once

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <string_view>

#include "command_line.h"

// Returns "" when a usage text states every option of the table, each in a
// paragraph of its own ("  --name ..." up to the next option or blank line),
// and for each number option its bounds ("LEAST to MOST") and its default,
// the value the option holds before any word is read ("(default N", or words
// after "(default:"); else what disagrees. The usage texts are written out
// by hand, so that their words read well: this keeps them true to the
// constants.
inline std::string usageDisagreement(std::string_view usage,
                                     std::span<const vacuum::Option> table) {
    for (const vacuum::Option& option : table) {
        const std::string start = "\n  " + std::string(option.name) + " ";
        const std::size_t at = usage.find(start);
        if (at == std::string_view::npos) {
            return std::string(option.name) + " has no paragraph";
        }
        std::size_t end = usage.find("\n  --", at + 1);
        end = std::min(end, usage.find("\n\n", at + 1));
        // The paragraph with its line breaks and indents as single blanks.
        std::string paragraph;
        for (const char c : usage.substr(at + 1, end - at - 1)) {
            if (std::isspace(static_cast<unsigned char>(c)) == 0) {
                paragraph += c;
            } else if (!paragraph.empty() && paragraph.back() != ' ') {
                paragraph += ' ';
            }
        }
        if (option.kind != vacuum::Option::Kind::number) {
            continue;
        }
        const std::string bounds =
            std::to_string(option.least) + " to " + std::to_string(option.most);
        if (paragraph.find(bounds) == std::string::npos) {
            return paragraph + ": does not say " + bounds;
        }
        if (paragraph.find("(default: ") != std::string::npos) {
            continue;
        }
        const std::string value = "(default " + std::to_string(*option.number);
        const std::size_t stated = paragraph.find(value);
        if (stated == std::string::npos ||
            std::isdigit(static_cast<unsigned char>(paragraph[stated + value.size()])) != 0) {
            return paragraph + ": does not say " + value + ")";
        }
    }
    return "";
}
