#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "csv_input.h"
#include "paired.h"

namespace vacuum {

// Two strategies compared room by room from their CSVs, with paired
// statistics that repeat to the byte on every run and every machine: first
// the figures, then their text.

// The most rooms where A lost to B that a comparison names.
inline constexpr std::size_t worstRoomsShown = 5;

// The most numbers of rooms not ok that a comparison names per outcome.
inline constexpr std::size_t notOkNumbersShown = 5;

// A room where A lost to B: a lower score, or the same score and more squares
// lost, the score and the squares lost as room_score counts them.
struct LostRoom {
    std::uint64_t number = 0;  // the room's seed or number in the room file
    int scoreA = 0;            // A's score in it, and B's
    int scoreB = 0;
    int lostA = 0;  // the squares A lost in it, and B
    int lostB = 0;
    int efficiencyA = -1;            // A's efficiency in it, and B's; -1 where the room is
    int efficiencyB = -1;            // not ok or no move was made
    Outcome outcomeA = Outcome::ok;  // how A's run on it ended, and B's
    Outcome outcomeB = Outcome::ok;
};

// The rooms of one file that ended in one outcome that is not ok.
struct NotOkRooms {
    bool inA = true;                     // of A's file, else of B's
    Outcome outcome = Outcome::crashed;  // never ok
    std::size_t rooms = 0;               // how many
    std::vector<std::uint64_t> first;    // the lowest numbers among them, at most
                                         // notOkNumbersShown
};

// What `vacuum-eval --compare A.csv B.csv` finds, before it is put in words.
struct StrategyComparison {
    Numbering numbering = Numbering::seeds;  // how both files number their rooms
    std::string nameA;                       // the files' names, as given
    std::string nameB;
    Comparison figures;             // compareRooms() of the rooms paired by number
    std::vector<LostRoom> worst;    // the rooms where A lost most to B, worst first: the
                                    // largest drop in score, then in squares lost, then the
                                    // lower number; at most worstRoomsShown
    std::vector<NotOkRooms> notOk;  // A's rooms not ok by outcome, then B's; only outcomes
                                    // that some room has
};

// Returns the comparison of A and B, their rooms paired by number. nameA and
// nameB name the files. When the rooms cannot be paired (a bad input,
// different numberings, a room in one file only) sets error to a one-line
// "vacuum-eval: ..." and returns a comparison of no rooms.
StrategyComparison compareFiles(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                                std::string_view nameB, std::string& error);

// Returns the comparison in words, as --compare prints it: the rooms paired,
// the figures as a table with what they mean, the rooms where A lost most to
// B, and the rooms not ok in either file.
std::string comparisonText(const StrategyComparison& comparison);

// Returns comparisonText(compareFiles(...)), or "" with error set when the
// rooms cannot be paired.
std::string compareStrategies(const CsvRooms& a, const CsvRooms& b, std::string_view nameA,
                              std::string_view nameB, std::string& error);

}  // namespace vacuum
