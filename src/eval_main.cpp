#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "console.h"
#include "evaluate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rooms whose sweep has started and rooms fully evaluated; the watchdog reads
// them to spot a strategy that does not return and to show progress.
std::atomic<std::uint64_t> roomsStarted{0};
std::atomic<std::uint64_t> roomsDone{0};

// Watches the evaluation from its own thread until told to stop: ends the
// process with status 3 when one room takes longer than the time limit, and
// keeps a progress line on standard error when that is a terminal and the
// evaluation has run for more than a second.
class Watchdog {
public:
    explicit Watchdog(const EvalOptions& options)
        : options_(options), thread_([this] { watch(); }) {}

    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void watch() {
        const auto start = Clock::now();
        const bool terminal = isatty(STDERR_FILENO) == 1;
        bool showingProgress = false;
        std::uint64_t watchedRoom = 0;
        auto watchedSince = start;

        std::unique_lock lock(mutex_);
        while (
            !wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
            const auto now = Clock::now();
            const std::uint64_t started = roomsStarted.load(std::memory_order_relaxed);
            const std::uint64_t done = roomsDone.load(std::memory_order_relaxed);
            if (started != watchedRoom) {
                watchedRoom = started;
                watchedSince = now;
            } else if (started > done &&
                       now - watchedSince >= std::chrono::seconds(options_.timeLimit)) {
                timeOut(options_.firstSeed + started - 1, showingProgress);
            }
            if (terminal && now - start > std::chrono::seconds(1)) {
                std::fprintf(stderr, "\rvacuum-eval: %llu of %llu rooms",
                             static_cast<unsigned long long>(done),
                             static_cast<unsigned long long>(options_.rooms));
                std::fflush(stderr);
                showingProgress = true;
            }
        }
        if (showingProgress) {
            std::fputs("\r\033[K", stderr);
        }
    }

    [[noreturn]] void timeOut(std::uint64_t seed, bool showingProgress) const {
        std::fflush(stdout);  // the rooms already evaluated keep their lines
        std::fprintf(stderr,
                     "%svacuum-eval: the strategy did not return within the time limit of %llu s "
                     "on the room of seed %llu\n",
                     showingProgress ? "\r\033[K" : "",
                     static_cast<unsigned long long>(options_.timeLimit),
                     static_cast<unsigned long long>(seed));
        std::_Exit(3);
    }

    const EvalOptions& options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last, so that it starts once the rest is ready
};

}  // namespace

// Evaluates the strategy built into this program over many seeded rooms.
int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const EvalOptions options = parseOptions(arguments);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fwrite(evalUsage.data(), 1, evalUsage.size(), stdout);
        return finishOutput("vacuum-eval") ? 0 : 1;
    }

    Summary summary;
    {
        const Watchdog watchdog(options);
        if (options.csv) {
            printCsvHeader(stdout);
        }
        for (std::uint64_t k = 0; k < options.rooms; ++k) {
            roomsStarted.store(k + 1, std::memory_order_relaxed);
            const RoomResult room = evaluateRoom(static_cast<std::uint32_t>(options.firstSeed + k));
            roomsDone.store(k + 1, std::memory_order_relaxed);
            if (options.csv) {
                printCsvRow(stdout, room);
            } else {
                summary.add(room);
            }
        }
    }
    if (!options.csv) {
        summary.print(stdout);
    }
    return finishOutput("vacuum-eval") ? 0 : 1;
}
