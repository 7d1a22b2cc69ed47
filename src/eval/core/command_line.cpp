/*
 * Reads command-line words against a table of options and stores each value through the pointers
 * in its Option, so the bound variables must outlive the reading. readCommandLine() looks each
 * word up, passes a value on to readValue() and stops at the first word it refuses; what was
 * stored before that stays stored. A word that looks like an option but is not in the table goes
 * to unknownOption(), which asks nearestOption() for the closest name by edit distance.
 */
#include "command_line.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace vacuum {

namespace {

// Returns the edits (a letter inserted, deleted, replaced, or two neighbours
// swapped) that turn one word into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: before the last, the last, and this one.
    std::vector<std::size_t> twoBack(b.size() + 1);
    std::vector<std::size_t> back(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    // The row for an empty a: reaching the first j letters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        back[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = back[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({back[j] + 1, row[j - 1] + 1, replace});
            // The swap case: from "ab" to "ba" the other edits give 2, but twoBack[0] + 1 gives 1.
            // Both indices must exceed 1, since it looks two letters back in each word.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            }
        }
        // After the two swaps back is the row just filled and twoBack the one before it. row then
        // holds old numbers, which the next round overwrites from row[0] on.
        twoBack.swap(back);
        back.swap(row);
    }
    return back[b.size()];
}

// Returns the option of that name in the table, or nullptr.
const Option* findOption(std::span<const Option> options, std::string_view name) {
    for (const Option& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Reads the value of an option that takes one into its place. Returns "" or
// what is wrong with the value.
std::string readValue(const Option& option, std::string_view value) {
    const std::string name(option.name);
    if (option.kind == Option::Kind::text) {
        if (value.empty()) {
            return name + " needs " + std::string(option.needs);
        }
        *option.text = value;
        return "";
    }
    // A refused number leaves *option.number untouched, so a default set there by the caller
    // survives.
    if (!readNumber(value, option.least, option.most, *option.number)) {
        return name + " takes a whole number from " + std::to_string(option.least) + " to " +
               std::to_string(option.most) + ", not '" + std::string(value) + "'";
    }
    return "";
}

}  // namespace

std::uint64_t defaultJobs(std::uint64_t cores) {
    return std::min(cores, maxJobs);
}

std::string seedsPastTheLast(std::uint64_t rooms, std::uint64_t firstSeed) {
    // The first room takes firstSeed itself, hence rooms - 1: 2 rooms from seed 4294967294 end
    // exactly at maxSeed and pass. Within the bounds of the options the sum stays far below 2^64
    // and cannot wrap.
    if (firstSeed + (rooms - 1) <= maxSeed) {
        return "";
    }
    return std::to_string(rooms) + " rooms from seed " + std::to_string(firstSeed) +
           " would pass the last seed, " + std::to_string(maxSeed);
}

Option flagOption(std::string_view name, bool& value) {
    Option option;
    option.name = name;
    option.kind = Option::Kind::flag;
    option.flag = &value;
    return option;
}

Option lastOption(std::string_view name, bool& value) {
    // The bool is bound as for a flag, because readCommandLine() sets *flag for both kinds.
    Option option = flagOption(name, value);
    option.kind = Option::Kind::last;
    return option;
}

Option numberOption(std::string_view name, std::uint64_t least, std::uint64_t most,
                    std::uint64_t& value, bool* given) {
    Option option;
    option.name = name;
    option.kind = Option::Kind::number;
    option.number = &value;
    option.least = least;
    option.most = most;
    option.given = given;
    return option;
}

Option textOption(std::string_view name, std::string_view needs, std::string& value) {
    Option option;
    option.name = name;
    option.kind = Option::Kind::text;
    option.text = &value;
    option.needs = needs;
    return option;
}

CommandLineRead readCommandLine(const CommandLine& line,
                                std::span<const std::string_view> arguments) {
    CommandLineRead read;
    // Returns a copy of read, so next still points at the word where reading stopped: the option
    // itself when its value is missing, the value when that is wrong.
    const auto refuse = [&](std::string_view what) {
        read.error = refusal(line.program, what);
        return read;
    };
    for (; read.next < arguments.size(); ++read.next) {
        const std::string_view argument = arguments[read.next];
        const Option* option = findOption(line.options, argument);
        if (option == nullptr) {
            // A lone "-" is an operand, and so is an empty word, since it does not start with a
            // dash.
            const bool operand = !argument.starts_with("-") || argument == "-";
            if (operand && line.operands != nullptr) {
                line.operands->emplace_back(argument);
                continue;
            }
            if (argument.starts_with("-")) {
                read.error = unknownOption(line.program, argument, line.options);
                return read;
            }
            return refuse("unexpected argument '" + std::string(argument) + "'");
        }
        // Set before the value is read, so it is true even if the value is then refused.
        if (option->given != nullptr) {
            *option->given = true;
        }
        if (option->kind == Option::Kind::flag || option->kind == Option::Kind::last) {
            *option->flag = true;
            if (option->kind == Option::Kind::last) {
                read.last = option->name;
                // This return skips the loop's own increment, so next is moved here past the
                // option to the first word left to the caller.
                ++read.next;
                return read;
            }
            continue;
        }
        if (read.next + 1 == arguments.size()) {
            return refuse(std::string(argument) + " needs a value");
        }
        // The increment steps onto the value, and the loop's increment then steps past it. The
        // check above keeps this index inside the arguments.
        if (const std::string wrong = readValue(*option, arguments[++read.next]); !wrong.empty()) {
            return refuse(wrong);
        }
    }
    return read;
}

std::string refusal(std::string_view program, std::string_view what) {
    return std::string(program) + ": " + std::string(what) + " (see --help)";
}

std::string unknownOption(std::string_view program, std::string_view argument,
                          std::span<const Option> known) {
    std::vector<std::string_view> names;
    for (const Option& option : known) {
        names.push_back(option.name);
    }
    const std::string_view nearest = nearestOption(argument, names);
    return refusal(program,
                   "unknown option '" + std::string(argument) + "'" +
                       (nearest.empty() ? "" : "; did you mean " + std::string(nearest) + "?"));
}

bool readNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                std::uint64_t& value) {
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars takes neither a sign nor leading spaces for an unsigned number and reports one
    // that overflows. It stops quietly at the first other character, so the test of end is what
    // refuses "12x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        parsed < least || parsed > most) {
        return false;
    }
    value = parsed;
    return true;
}

std::string_view nearestOption(std::string_view unknown, std::span<const std::string_view> known) {
    const auto bare = [](std::string_view name) {
        // For a name of dashes alone find_first_not_of() gives npos; the min turns that into the
        // name's length, so substr() yields an empty word instead of throwing.
        return name.substr(std::min(name.find_first_not_of('-'), name.size()));
    };
    std::string_view nearest;
    std::size_t least = std::numeric_limits<std::size_t>::max();
    for (const std::string_view name : known) {
        const std::size_t distance = editDistance(bare(unknown), bare(name));
        const std::size_t longer = std::max(bare(unknown).size(), bare(name).size());
        // The allowance grows with the longer word: "romos" against "rooms" may differ by 5 / 3 =
        // 1 edit and does, by one swap, while a 12-letter name allows 4. The strict comparison
        // with least keeps the earlier name on a tie.
        if (distance < least && distance <= std::max<std::size_t>(1, longer / 3)) {
            nearest = name;
            least = distance;
        }
    }
    return nearest;
}

std::uint64_t usableCores() {
    cpu_set_t cores;
    // Process id 0 means the caller. If the call fails, one core is assumed, so callers get at
    // least 1.
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&cores);
    return count > 0 ? static_cast<std::uint64_t>(count) : 1;
}

}  // namespace vacuum
