#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "csv_input.h"
#include "grade_options.h"
#include "walks.h"

// Evaluating one room program, with vacuum-eval, on the grading's rooms, its
// results written into a folder of its own.

// The files of one evaluation, in its folder.
inline constexpr std::string_view roomsFile = "rooms.csv";
inline constexpr std::string_view summaryFile = "summary.txt";
inline constexpr std::string_view replayFile = "replay.html";
inline constexpr std::string_view evaluationLog = "evaluation.log";

// Runs vacuum-eval --strategy `program` (a room program) with --csv on the
// options' rooms and limits,
// writing into `folder`: rooms.csv, what its --csv prints, byte for byte;
// replay.html, its replay page of the first rooms (as many as one page
// takes), with no room run twice; evaluation.log, what it says on standard
// error. --memory-limit is passed on only when it is not the default. Calls
// `progress` with the rooms evaluated so far, now and then, when given.
// Returns "" when the evaluator ran to its end, or what went wrong.
std::string evaluate(const std::string& program, const std::string& folder,
                     const GradeOptions& options,
                     const std::function<void(std::uint64_t)>& progress);

// Reads the folder's rooms.csv back and writes summary.txt from it, as the
// evaluator printed it: with what ended each room that did not end ok, as
// its replay page tells, for the rooms on that page (the CSV does not keep
// it). The rooms' error says what went wrong.
CsvRooms summarize(const std::string& folder, const Walks& walks);
