#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "submissions.h"

namespace vacuum::grade {

// Copies found by their source: Debian's similarity tester, sim_c++, run over
// every submission's sources and the reference strategy's, reports for each
// the other whose code holds the largest share of its own. It compares
// tokens, so renaming, reformatting and comments change nothing, and a loop
// turned round changes only that loop.

// The program of Debian's package similarity-tester that compares C++.
inline constexpr std::string_view similarityTester = "sim_c++";

// The least run of equal tokens that counts as shared: sim_c++'s own
// default, long enough that the idioms every strategy writes (a loop over
// the eight neighbours, a bounds check) do not add up to a copy.
inline constexpr int similarityRunTokens = 24;

// How long sim_c++ may take over a class before it is stopped.
inline constexpr std::chrono::seconds similarityTimeout{60};

// One row's sources, as compared.
struct SourceText {
    std::string name;  // the row's name
    std::string text;  // its C and C++ files, one after another
};

// A row's closest source.
struct SourceTwin {
    std::size_t twin = npos;  // the other text holding most of this one's, or npos for none
    int share = 0;            // the percentage of this one's tokens found in the twin's
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// What one run of sim_c++ over the texts found.
struct Similarity {
    std::vector<SourceTwin> twins;  // one per text, in the order given
    std::string error;  // one line saying why it could not be measured; empty when it was
};

// Returns the path of sim_c++ in the folders of PATH (/usr/bin and /bin when
// PATH is unset), or "" when it is not there.
std::string findSimilarityTester();

// Returns the submission's C and C++ files (.cpp, .cc, .cxx, .c, .h, .hpp,
// .hh, .hxx, .inl, .ipp, .tpp) read from its copy in the folder `copy` (never
// from the folder handed in, which may have changed since it was copied), in
// its files' order, one after another with a line break between; a file that
// cannot be read, or that is reached through a symbolic link, counts as
// empty.
std::string submissionSource(const Submission& submission, const std::string& copy);

// Runs `tester` (sim_c++) once over the texts, each written to a file of its
// own named by its position ("0.cpp", "1.cpp", ...) in a temporary folder of
// its own under `scratch`, which is removed after: no name of a submission
// reaches sim_c++'s command line or comes back in its output. The tester
// runs in a box as a build step does (runBoxed): it sees the texts' folder
// alone, read-only, and the toolchain's folders it runs from, with no
// network, no terminal (a new session), no other file of the machine, its
// memory capped at 2 GiB, its CPU time at a second past `timeout`, its wall
// time at `timeout` (in whole seconds, rounded up) and its output at 16 MiB.
// It compares each pair of texts in isolation and both ways (-p -a -e), runs
// from similarityRunTokens tokens. Its output is read back line by line;
// only lines of the form "I.cpp consists for P % of J.cpp material" for two
// different texts count, anything else is left aside. A text's twin is the
// other with the highest share, the earlier of equal ones; a share below 1%
// is none. On failure (the tester cannot run, fails, or passes a limit) sets
// error to one line, e.g. "sim_c++ did not finish within 60 s" or "sim_c++
// passed its 2048 MiB of memory", and leaves every twin none.
Similarity compareSources(const std::string& tester, const std::vector<SourceText>& texts,
                          const std::string& scratch, std::chrono::milliseconds timeout);

}  // namespace vacuum::grade
