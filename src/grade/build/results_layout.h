#pragma once

#include <string_view>

namespace vacuum::grade {

// The names of what vacuum-grade writes and reads in its results folder
// (--out DIR) and in the view it publishes (--publish FOLDER), each once:
// every layer that writes, reads, links to or refuses one of them takes its
// name from here.

// ---- DIR itself

// The leaderboard: its CSV and its page.
inline constexpr std::string_view leaderboardCsvFile = "leaderboard.csv";
inline constexpr std::string_view leaderboardPageFile = "leaderboard.html";
// The figures a mark is made from, one row per student (see grades.h).
inline constexpr std::string_view gradesFile = "grades.csv";
// The folder of the students' own pages, STEM.html each (see fileStems).
inline constexpr std::string_view studentsFolder = "students";
// What a page's file name ends with.
inline constexpr std::string_view pageExtension = ".html";

// ---- DIR/NAME/, the results of one submission (or of the reference)

// The room program built from the submission.
inline constexpr std::string_view programFile = "vacuum-room";
// What its build said, or why it was not built.
inline constexpr std::string_view buildLogFile = "build.log";
// Its copy of the submission's files, and its object files.
inline constexpr std::string_view sourceFolder = "source";
inline constexpr std::string_view objectsFolder = "objects";
// The files of its evaluation: vacuum-eval's --csv, its summary, its replay
// page, its rooms' data and what it said on standard error.
inline constexpr std::string_view roomsFile = "rooms.csv";
inline constexpr std::string_view summaryFile = "summary.txt";
inline constexpr std::string_view replayFile = "replay.html";
inline constexpr std::string_view roomsDataFile = "rooms.jsonl";
inline constexpr std::string_view evaluationLog = "evaluation.log";
// The record of how the results were made (see reuse.h).
inline constexpr std::string_view stampFile = "graded.txt";
// How long its build and its evaluation took, in seconds: those of the
// grading that made the results, kept when they are reused.
inline constexpr std::string_view buildSecondsFile = "build-seconds.txt";
inline constexpr std::string_view evaluationSecondsFile = "evaluation-seconds.txt";

// ---- FOLDER, the view published to the students

// The published leaderboard's page; its CSV is leaderboardCsvFile.
inline constexpr std::string_view publishedPageFile = "index.html";
// The folder of the replay pages of practice rooms, STEM.html each.
inline constexpr std::string_view publishedReplays = "replays";

}  // namespace vacuum::grade
