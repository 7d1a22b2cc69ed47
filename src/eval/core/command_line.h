#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vacuum {

// What the command lines of vacuum-eval and vacuum-grade share: the bounds
// and defaults of the limits they both set, and one reader of their words
// driven by each program's table of options.

// ---- The limits of an evaluation, their bounds and defaults

// Rooms: the most one evaluation takes, generated or read from a room file.
inline constexpr std::uint64_t maxRooms = 10'000'000;
inline constexpr std::uint64_t defaultRooms = 1000;
// Seeds are 32 bits; room k of an evaluation has seed firstSeed + k - 1.
inline constexpr std::uint64_t maxSeed = 4'294'967'295;
inline constexpr std::uint64_t defaultFirstSeed = 1;
// Seconds of a room's own time, running or sleeping.
inline constexpr std::uint64_t maxTimeLimit = 86'400;
inline constexpr std::uint64_t defaultTimeLimit = 10;
// Move requests a strategy may make in one room: at most the largest int.
inline constexpr std::uint64_t maxMoveRequests = 2'147'483'647;
inline constexpr std::uint64_t defaultMaxMoves = 1'000'000;
// MiB of address space a room's process may take.
inline constexpr std::uint64_t minMemoryLimit = 16;
inline constexpr std::uint64_t maxMemoryLimit = 1'048'576;
inline constexpr std::uint64_t defaultMemoryLimit = 512;
// Rooms run at once; by default one a usable core (see defaultJobs).
inline constexpr std::uint64_t maxJobs = 1024;
// KiB of the rooms' standard error one evaluation passes on, in all: enough
// for a strategy's messages, far from the gigabyte that one printing in a
// loop would fill; each room's own is cut at 64 KiB first.
inline constexpr std::uint64_t defaultStderrLimit = 1024;
inline constexpr std::uint64_t maxStderrLimit = 1'048'576;
// No budget of timed-out rooms: every room is run.
inline constexpr std::uint64_t noMaxTimeouts = UINT64_MAX;

// Returns the jobs run by default on `cores` usable cores: one a core, at
// most maxJobs.
std::uint64_t defaultJobs(std::uint64_t cores);

// Returns the number of cores this process may run on, at least 1.
std::uint64_t usableCores();

// Returns "" when `rooms` rooms from seed `firstSeed` stay within maxSeed,
// else what is wrong ("2 rooms from seed 4294967295 would pass the last
// seed, 4294967295"), for a refusal.
std::string seedsPastTheLast(std::uint64_t rooms, std::uint64_t firstSeed);

// ---- Reading a command line by a table of options

// One option of a command line: its name, what it takes, and where what it
// is given goes. Made by the functions below.
struct Option {
    enum class Kind : std::uint8_t {
        flag,    // takes no value: sets its bool
        number,  // "--name N": a whole number from least to most
        text,    // "--name TEXT": any text but the empty one
        last,    // takes no value: sets its bool and ends the reading; the
                 // words after it are the caller's
    };
    std::string_view name;
    Kind kind = Kind::flag;
    bool* flag = nullptr;             // flag and last: set when given
    std::uint64_t* number = nullptr;  // number: its value
    std::uint64_t least = 0;          // number: its bounds
    std::uint64_t most = 0;
    std::string* text = nullptr;  // text: its value
    std::string_view needs;       // text: what an empty value lacks, as in "needs a file name"
    bool* given = nullptr;        // set when the option is given; or nullptr
};

// Returns an option that takes no value and sets `value` when given.
Option flagOption(std::string_view name, bool& value);

// Returns an option that takes no value, sets `value` when given and ends
// the reading there (--help; a mode whose words the caller reads).
Option lastOption(std::string_view name, bool& value);

// Returns an option that takes a whole number from least to most into
// `value`, and sets *given (when not nullptr) once it is given.
Option numberOption(std::string_view name, std::uint64_t least, std::uint64_t most,
                    std::uint64_t& value, bool* given = nullptr);

// Returns an option that takes a text into `value`; an empty one is refused
// as lacking `needs` ("a file name").
Option textOption(std::string_view name, std::string_view needs, std::string& value);

// Returns the options that set an evaluation's limits, which both command
// lines take, bound to the fields of those names in `options` (--rooms to
// rooms, --first-seed to firstSeed, ...): each from its least to its max
// above, --max-timeouts from `leastTimeouts`. Sets *roomsGiven and
// *seedGiven, when not nullptr, once --rooms and --first-seed are given.
template <typename Options>
std::vector<Option> limitOptions(Options& options, std::uint64_t leastTimeouts,
                                 bool* roomsGiven = nullptr, bool* seedGiven = nullptr) {
    return {numberOption("--rooms", 1, maxRooms, options.rooms, roomsGiven),
            numberOption("--first-seed", 1, maxSeed, options.firstSeed, seedGiven),
            numberOption("--time-limit", 1, maxTimeLimit, options.timeLimit),
            numberOption("--max-moves", 1, maxMoveRequests, options.maxMoves),
            numberOption("--memory-limit", minMemoryLimit, maxMemoryLimit, options.memoryLimit),
            numberOption("--jobs", 1, maxJobs, options.jobs),
            numberOption("--max-timeouts", leastTimeouts, maxRooms, options.maxTimeouts),
            numberOption("--stderr-limit", 0, maxStderrLimit, options.stderrLimit)};
}

// A program's command line: who it is, its options, and where the words that
// are no option go.
struct CommandLine {
    std::string_view program;         // "vacuum-eval": what every refusal starts with
    std::span<const Option> options;  // in the order an unknown option's hint weighs them
    // The operands (words that do not start with "-", and a lone "-"), in
    // their order; nullptr when the program takes none.
    std::vector<std::string>* operands = nullptr;
};

// How a reading of the arguments ended.
struct CommandLineRead {
    std::string error;      // the refusal, in one line (see refusal); empty if none
    std::string_view last;  // the name of the last option that ended the reading; or ""
    std::size_t next = 0;   // the index of the first word not read
};

// Reads the arguments (without the program's name) by the table, word by
// word: an option as "--name" with its value, if it takes one, in the word
// after it (whatever that word is: "--rooms --csv" gives --rooms the value
// "--csv"); an option given again takes its later value. Stops at the first
// word that is wrong, with its refusal: an unknown option (naming the
// nearest known one), an operand where the program takes none ("unexpected
// argument"), a missing value ("--rooms needs a value"), a number out of
// its bounds or not one, an empty text; or after a last option. Sets the
// options' values and bools as it goes.
CommandLineRead readCommandLine(const CommandLine& line,
                                std::span<const std::string_view> arguments);

// Returns the one-line refusal of a command line: "PROGRAM: WHAT (see --help)".
std::string refusal(std::string_view program, std::string_view what);

// Returns the refusal of an unknown option, naming the known option nearest
// to it (see nearestOption) when one is near enough.
std::string unknownOption(std::string_view program, std::string_view argument,
                          std::span<const Option> known);

// Reads a whole number from `least` to `most`, digits only, into value and
// returns true; returns false, leaving value as it was, for anything else.
bool readNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                std::uint64_t& value);

// Returns the known option nearest to an unknown one, when it is near enough
// to be a slip of the keyboard (about one edit, a letter inserted, deleted,
// replaced or two swapped, in three letters, dashes aside), or "" when none is.
std::string_view nearestOption(std::string_view unknown, std::span<const std::string_view> known);

}  // namespace vacuum
