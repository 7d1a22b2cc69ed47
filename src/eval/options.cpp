#include "options.h"

#include <algorithm>
#include <vector>

#include "replay.h"
#include "result.h"

namespace vacuum::eval {

namespace {

// The options that take no value; the others are in parseOptions' tables.
constexpr std::string_view flagOptions[] = {"--help", "--csv", "--transcript", "--summarize",
                                            "--compare"};

std::string problem(std::string_view what) {
    return "vacuum-eval: " + std::string(what) + " (see --help)";
}

// Returns the refusal of an unknown option, naming the nearest known one.
std::string unknownOption(std::string_view argument, std::span<const std::string_view> known) {
    const std::string_view nearest = nearestOption(argument, known);
    return problem("unknown option '" + std::string(argument) + "'" +
                   (nearest.empty() ? "" : "; did you mean " + std::string(nearest) + "?"));
}

// Reads the CSV files that follow --summarize or --compare (`mode`); no
// other option applies to them.
void readInputs(EvalOptions& options, std::string_view mode,
                std::span<const std::string_view> files, std::span<const std::string_view> known) {
    for (const std::string_view file : files) {
        if (file == "--help") {
            options.help = true;
            return;
        }
        if (file.starts_with("--")) {
            if (std::find(known.begin(), known.end(), file) == known.end()) {
                options.error = unknownOption(file, known);
            } else if (file == mode) {
                options.error = problem(std::string(mode) + " is given twice");
            } else {
                options.error =
                    problem(std::string(file) + " does not apply to " + std::string(mode));
            }
            return;
        }
        options.inputs.emplace_back(file);
    }
    if (options.mode == Mode::summarize && options.inputs.empty()) {
        options.error = problem("--summarize needs at least one CSV file");
    } else if (options.mode == Mode::compare && options.inputs.size() != 2) {
        options.error =
            problem("--compare takes two CSV files, not " + std::to_string(options.inputs.size()));
    }
}

// Checks the options that only make sense together, once all are read.
void checkCombinations(EvalOptions& options, bool seedGiven, bool roomsGiven) {
    if (!options.name.empty() && options.replayFile.empty()) {
        options.error = problem("--name names the strategy on the replay page: it needs --replay");
        return;
    }
    if (!options.roomFile.empty()) {
        if (seedGiven) {
            options.error = problem("--first-seed and --room-file cannot be used together");
        }
        if (!roomsGiven) {
            options.rooms = 0;  // every room of the file
        }
        return;
    }
    if (options.firstSeed + (options.rooms - 1) > maxSeed) {
        options.error = problem(std::to_string(options.rooms) + " rooms from seed " +
                                std::to_string(options.firstSeed) + " would pass the last seed, " +
                                std::to_string(maxSeed));
    }
}

}  // namespace

const std::string_view evalUsage =
    "Usage: vacuum-eval [--rooms N] [--first-seed S | --room-file FILE] [--csv | --transcript]\n"
    "                   [--replay PAGE] [--time-limit SECONDS] [--max-moves N]\n"
    "                   [--memory-limit MIB] [--jobs N] [--strategy PROGRAM]\n"
    "                   [--max-timeouts K] [--stderr-limit KIB] [--name NAME]\n"
    "                   [--rooms-data FILE]\n"
    "       vacuum-eval --summarize CSV...\n"
    "       vacuum-eval --compare A.csv B.csv\n"
    "Runs this program's cleaning strategy (its room program, beside it) on N rooms,\n"
    "generated from the seeds S to S+N-1 or read from a room file, each room in a\n"
    "process of its own, and reports how it did. The room of seed 1 is the one vacuum\n"
    "draws.\n"
    "\n"
    "  --rooms N             rooms to evaluate, 1 to 10000000 (default 1000; with a room\n"
    "                        file, at most N of its rooms, by default all)\n"
    "  --first-seed S        seed of the first room, 1 to 4294967295 (default 1)\n"
    "  --room-file FILE      evaluate the rooms drawn in FILE, numbered from 1\n"
    "  --csv                 one line of figures per room instead of a summary\n"
    "  --transcript          each room's whole transcript, as vacuum prints it\n"
    "  --replay PAGE         also write PAGE, an HTML page that replays every room\n"
    "                        (the first 10000 rooms)\n"
    "  --rooms-data FILE     also write FILE, every room's outcome, detail, figures and\n"
    "                        walk for programs, one JSON object a line\n"
    "  --time-limit SECONDS  time the strategy may take on one room, running or\n"
    "                        sleeping but not waiting for a CPU, 1 to 86400 (default\n"
    "                        10); it is also stopped past ten times that in wall-clock\n"
    "                        time\n"
    "  --max-moves N         move requests the strategy may make in one room,\n"
    "                        1 to 2147483647 (default 1000000)\n"
    "  --memory-limit MIB    memory the strategy's process may take in one room,\n"
    "                        16 to 1048576 MiB (default 512)\n"
    "  --jobs N              rooms evaluated at once, 1 to 1024 (default: the cores)\n"
    "  --max-timeouts K      once K rooms timed out, counted in the rooms' order, run\n"
    "                        no more: every later room is not-run (0 runs none),\n"
    "                        0 to 10000000 (default: no such budget)\n"
    "  --stderr-limit KIB    the rooms' standard error passed on in all, past which it\n"
    "                        is cut, 0 to 1048576 KiB (default 1024); each room's own\n"
    "                        is cut at 64 KiB\n"
    "  --strategy PROGRAM    evaluate the strategy of PROGRAM, a room program\n"
    "                        (vacuum-room or vacuum-room-NAME, or one vacuum-grade built)\n"
    "  --name NAME           the strategy's name, which the replay page's title gives\n"
    "                        (with --replay)\n"
    "  --summarize CSV...    the summary of CSV files written by --csv, as one run over\n"
    "                        all their rooms would print it\n"
    "  --compare A.csv B.csv compare two strategies evaluated on the same rooms\n"
    "  --help                print this text\n"
    "\n"
    "CSV columns: seed (or room,line),garbageTotal,obstaclesTotal,garbageSweptUp,\n"
    "garbageMissed,obstaclesMissing,totalMoves,efficiency,score,garbageReachable,leastMoves,\n"
    "outcome (line is where a room file's room starts; efficiency is empty when the\n"
    "strategy made no move; the strategy's figures are empty when the outcome is not ok).\n"
    "Outcomes: ok, crashed, timed-out, move-limit, tampered, forbidden, memory-limit,\n"
    "not-run.\n"
    "\n"
    "Exit status: 0 every room ok; 1 output could not be written; 2 bad command line or\n"
    "input file; 3 some room not ok; 130 or 143 interrupted.\n";

EvalOptions parseOptions(std::span<const std::string_view> arguments, std::uint64_t cores) {
    EvalOptions options;
    options.jobs = cores < maxJobs ? cores : maxJobs;
    struct NumberOption {
        std::string_view name;
        std::uint64_t least;
        std::uint64_t most;
        std::uint64_t* value;
    };
    const NumberOption numbers[] = {
        {"--rooms", 1, maxRooms, &options.rooms},
        {"--first-seed", 1, maxSeed, &options.firstSeed},
        {"--time-limit", 1, maxTimeLimit, &options.timeLimit},
        {"--max-moves", 1, maxMoveRequests, &options.maxMoves},
        {"--memory-limit", minMemoryLimit, maxMemoryLimit, &options.memoryLimit},
        {"--jobs", 1, maxJobs, &options.jobs},
        {"--max-timeouts", 0, maxRooms, &options.maxTimeouts},
        {"--stderr-limit", 0, maxStderrLimit, &options.stderrLimit}};
    struct TextOption {
        std::string_view name;
        std::string* value;
    };
    const TextOption texts[] = {{"--room-file", &options.roomFile},
                                {"--replay", &options.replayFile},
                                {"--rooms-data", &options.roomsDataFile},
                                {"--strategy", &options.strategy},
                                {"--name", &options.name}};
    // Every option's name, for the hint at an unknown one.
    std::vector<std::string_view> known;
    for (const NumberOption& number : numbers) {
        known.push_back(number.name);
    }
    for (const TextOption& text : texts) {
        known.push_back(text.name);
    }
    known.insert(known.end(), std::begin(flagOptions), std::end(flagOptions));

    bool seedGiven = false;
    bool roomsGiven = false;
    bool transcript = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") {
            options.help = true;
            return options;
        }
        if (argument == "--summarize" || argument == "--compare") {
            // What came before it was read as options: the first is one.
            if (i != 0) {
                options.error = problem(std::string(arguments[0]) + " does not apply to " +
                                        std::string(argument));
                return options;
            }
            options.mode = argument == "--summarize" ? Mode::summarize : Mode::compare;
            readInputs(options, argument, arguments.subspan(1), known);
            return options;
        }
        if (argument == "--csv") {
            options.mode = Mode::csv;
            continue;
        }
        if (argument == "--transcript") {
            transcript = true;
            continue;
        }
        const NumberOption* number = nullptr;
        for (const NumberOption& candidate : numbers) {
            if (argument == candidate.name) {
                number = &candidate;
            }
        }
        const TextOption* text = nullptr;
        for (const TextOption& candidate : texts) {
            if (argument == candidate.name) {
                text = &candidate;
            }
        }
        if (number == nullptr && text == nullptr) {
            options.error = argument.starts_with("-")
                                ? unknownOption(argument, known)
                                : problem("unexpected argument '" + std::string(argument) + "'");
            return options;
        }
        const std::string_view name = number != nullptr ? number->name : text->name;
        if (i + 1 == arguments.size()) {
            options.error = problem(std::string(name) + " needs a value");
            return options;
        }
        const std::string_view value = arguments[++i];
        if (text != nullptr) {
            if (value.empty()) {
                options.error = problem(std::string(name) + (text->value == &options.name
                                                                 ? " needs a name"
                                                                 : " needs a file name"));
                return options;
            }
            *text->value = value;
            continue;
        }
        if (!readNumber(value, number->least, number->most, *number->value)) {
            options.error = problem(
                std::string(name) + " takes a whole number from " + std::to_string(number->least) +
                " to " + std::to_string(number->most) + ", not '" + std::string(value) + "'");
            return options;
        }
        seedGiven = seedGiven || number->value == &options.firstSeed;
        roomsGiven = roomsGiven || number->value == &options.rooms;
    }
    if (transcript && options.mode == Mode::csv) {
        options.error = problem("--csv and --transcript cannot be used together");
        return options;
    }
    if (transcript) {
        options.mode = Mode::transcript;
    }
    checkCombinations(options, seedGiven, roomsGiven);
    return options;
}

}  // namespace vacuum::eval
