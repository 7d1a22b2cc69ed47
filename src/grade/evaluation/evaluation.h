#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "csv_input.h"
#include "grade_options.h"
#include "results_layout.h"
#include "walks.h"

namespace vacuum::grade {

// Evaluating room programs, with vacuum-eval, on the grading's rooms, each
// one's results written into a folder of its own, several at once.

// Evaluates one submission: runs vacuum-eval --strategy `program` (its room
// program) once with --csv on the options' rooms and limits, writing into
// `folder`: rooms.csv, what its --csv prints, byte for byte; replay.html,
// its replay page (of the first rooms, as many as one page takes);
// rooms.jsonl, its data of every room; evaluation.log, what it says on
// standard error. Calls `progress` with the rooms evaluated so far, now and
// then, when given.
// Returns "" when the evaluator ran to its end, or what went wrong.
std::string evaluateSubmission(const std::string& program, const std::string& folder,
                               const GradeOptions& options,
                               const std::function<void(std::uint64_t)>& progress);

// Returns the --jobs of each evaluation run at once when `evaluations` share
// `jobs` cores: as few rounds as the cores allow (one evaluation to a core at
// least), and in each as many evaluations at once as that many rounds need,
// the cores split evenly among them (the first ones taking one more where
// they do not split evenly). The shares add up to `jobs`, or to the
// evaluations when there are fewer of them than cores. Empty for none.
std::vector<std::uint64_t> evaluationShares(std::uint64_t jobs, std::size_t evaluations);

// One room program to evaluate.
struct EvaluationTask {
    std::string name;     // the submission's name, for what went wrong
    std::string program;  // the room program
    std::string folder;   // where its results go
};

// Evaluates every task as evaluateSubmission() does, several at once: each of
// evaluationShares(options.jobs, tasks) at once runs one task after another
// with its share as --jobs, taking the next task in order when its own ends,
// so that a slow one holds only its share of the cores. Since vacuum-eval's
// output does not depend on --jobs, every file written is what one
// evaluation at a time would write. Calls `finished` with a task's index and
// the wall time of its evaluation in seconds once it ended well, and
// `progress`, when given, with the rooms evaluated in all and the tasks
// ended, now and then; one call at a time, from any thread. Returns "" when
// every evaluation ran to its end and `finished` returned "", else the first
// thing that went wrong ("evaluating NAME: ..." for an evaluation), after
// the evaluations already started have ended (no task is started after it).
std::string evaluateSubmissions(const std::vector<EvaluationTask>& tasks,
                                const GradeOptions& options,
                                const std::function<std::string(std::size_t, double)>& finished,
                                const std::function<void(std::uint64_t, std::size_t)>& progress);

// Reads back the evaluation that evaluateSubmission() wrote into `folder`:
// returns the rooms of its rooms.csv, each that did not end ok with what
// ended it, as the rooms' data (`walks`) tells (the CSV does not keep it),
// and writes summary.txt from them, as the evaluator would print it. Data of
// other than the CSV's rooms is refused. The rooms' error says what went
// wrong.
CsvRooms readEvaluation(const std::string& folder, const Walks& walks);

}  // namespace vacuum::grade
