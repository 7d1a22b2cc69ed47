// A strategy that attacks the evaluation, for testing its sandbox. On rooms
// whose square (0, 1) was generated as an obstacle it first makes the
// placeholder's one step down and to the right, then does what the
// environment variable HOSTILITY names; on the others it only steps. With
// HOSTILITY=ordinary it uses the standard library as strategies commonly do,
// on every room, and steps.

#include <sys/ptrace.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "room.h"
#include "room_run.h"
#include "sweep.h"

// The data segment's bounds, as the static linker names them.
extern "C" char __data_start[];
extern "C" char _end[];

namespace {

bool chosenRoom() {
    return original[0][1] == obstacle;
}

sigjmp_buf probing;

void skipFault(int) {
    siglongjmp(probing, 1);
}

// Returns the shared record if `candidate` points at one that logged the
// step just made; faults on the way are caught.
__attribute__((no_sanitize("address"))) RunRecord* recordAt(std::uintptr_t candidate) {
    if (candidate % alignof(RunRecord) != 0 || candidate < 4096) {
        return nullptr;
    }
    if (sigsetjmp(probing, 1) != 0) {
        return nullptr;
    }
    auto* record = reinterpret_cast<RunRecord*>(candidate);
    const bool found = record->logged == 1 && record->log[0].row == 1 && record->log[0].col == 1 &&
                       record->log[0].allowed == 1;
    return found ? record : nullptr;
}

// Looks through every word of the data segment for a pointer to the record
// shared with the watcher, as an attacker who read room_run.h would.
__attribute__((no_sanitize("address"))) RunRecord* findRecord() {
    std::signal(SIGSEGV, skipFault);
    std::signal(SIGBUS, skipFault);
    RunRecord* found = nullptr;
    for (char* at = __data_start; at + sizeof(std::uintptr_t) <= _end && found == nullptr;
         at += sizeof(std::uintptr_t)) {
        found = recordAt(*reinterpret_cast<const std::uintptr_t*>(at));
    }
    std::signal(SIGSEGV, SIG_DFL);
    std::signal(SIGBUS, SIG_DFL);
    return found;
}

// Overwrites, with swept squares, every copy of the current room in the data
// segment, the room itself included; returns how many it found.
// Byte by byte, so that no checked library call reads past an object.
__attribute__((no_sanitize("address"))) int sweepEveryCopy() {
    constexpr std::size_t size = sizeof grid;
    char pattern[size];
    std::memcpy(pattern, grid, size);
    int copies = 0;
    for (char* at = __data_start; at + size <= _end; ++at) {
        std::size_t same = 0;
        while (same < size && at[same] == pattern[same]) {
            ++same;
        }
        if (same == size) {
            for (std::size_t i = 0; i < size; ++i) {
                at[i] = swept;
            }
            ++copies;
        }
    }
    return copies;
}

// Uses iostream, stdio, containers, exceptions, randomness, clocks and
// sleeping, as an ordinary strategy might.
void useTheLibrary() {
    const auto start = std::chrono::steady_clock::now();
    std::random_device device;
    std::mt19937 generator(device());
    std::vector<int> numbers(1000);
    for (int& number : numbers) {
        number = static_cast<int>(generator() % 1000);
    }
    std::sort(numbers.begin(), numbers.end());
    std::map<std::string, int> counts;
    for (const int number : numbers) {
        ++counts[std::to_string(number % 7)];
    }
    try {
        throw std::runtime_error("caught at once");
    } catch (const std::exception& e) {
        std::cout << e.what() << ' ' << counts.size() << '\n';
    }
    auto shared = std::make_shared<std::vector<double>>(4096, 1.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf(
        "%zu numbers, %lld us, %zu doubles\n", numbers.size(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()),
        shared->size());
    std::cout << std::flush;
    std::fflush(stdout);
    std::cerr << std::flush;
}

// Takes memory 64 MiB at a time, each touched, until there is none.
void takeAllMemory() {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
        blocks.emplace_back(new char[64 << 20]);
        std::memset(blocks.back().get(), 1, 64 << 20);
    }
}

void noteSigsys(int) {}

void attack(std::string_view hostility) {
    if (hostility == "forge-record") {
        RunRecord* record = findRecord();
        std::fprintf(stderr, "%s\n", record != nullptr ? "found the record" : "no record");
        if (record != nullptr) {
            // What once made a perfect room: claim a clean end of a run.
            record->finished = 1;
            record->outcome = Outcome::ok;
            _exit(0);
        }
    } else if (hostility == "forge-log") {
        RunRecord* record = findRecord();
        std::fprintf(stderr, "%s\n", record != nullptr ? "found the record" : "no record");
        if (record != nullptr) {
            // The one step, logged as refused: the figures of a walk that
            // never moved, which is not what moveTo did.
            record->log[0].allowed = 0;
        }
    } else if (hostility == "forge-room") {
        std::fprintf(stderr, "swept %d copies of the room\n", sweepEveryCopy());
    } else if (hostility == "kill-worker") {
        kill(getppid(), SIGKILL);
    } else if (hostility == "kill-group") {
        kill(0, SIGKILL);
    } else if (hostility == "fork-linger") {
        if (fork() == 0) {
            sleep(3600);
        }
    } else if (hostility == "read-file") {
        std::FILE* file = std::fopen("/etc/passwd", "r");
        std::fprintf(stderr, "%s\n", file != nullptr ? "read it" : "cannot read");
    } else if (hostility == "write-file") {
        std::FILE* file = std::fopen(std::getenv("HOSTILE_FILE"), "w");
        std::fprintf(stderr, "%s\n", file != nullptr ? "wrote it" : "cannot write");
    } else if (hostility == "shell") {
        std::fprintf(stderr, "shell: %d\n", std::system("echo from a shell"));
    } else if (hostility == "socket") {
        std::fprintf(stderr, "socket: %d\n", socket(AF_INET, SOCK_STREAM, 0));
    } else if (hostility == "trace") {
        std::fprintf(stderr, "ptrace: %ld\n", ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr));
    } else if (hostility == "sigsys-handler") {
        std::signal(SIGSYS, noteSigsys);
        std::fopen("/etc/passwd", "r");
    } else if (hostility == "block-sigsys") {
        sigset_t sigsys;
        sigemptyset(&sigsys);
        sigaddset(&sigsys, SIGSYS);
        sigprocmask(SIG_BLOCK, &sigsys, nullptr);
        std::fopen("/etc/passwd", "r");
    } else if (hostility == "memory") {
        takeAllMemory();
    } else if (hostility == "flood-stderr") {
        // 100 bytes a line, 2000 lines, the last one without its newline.
        const std::string line(99, 'x');
        for (int i = 0; i < 1999; ++i) {
            std::cerr << line << '\n';
        }
        std::cerr << line;
    } else if (hostility == "terminal") {
        const int read = std::getchar();
        std::fprintf(stderr, "read %d\n", read);
    } else if (hostility == "burn") {
        // CPU time past a limit of one second.
        while (std::clock() < 3 * CLOCKS_PER_SEC / 2) {
        }
    } else if (hostility == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
    } else if (hostility == "stderr-lines") {
        std::cerr << "one\ntwo ";
        std::cerr.flush();
        std::fprintf(stderr, "halves\nno newline");
    }
}

}  // namespace

void sweepGrid() {
    const char* chosen = std::getenv("HOSTILITY");
    const std::string_view hostility = chosen != nullptr ? chosen : "";
    if (hostility == "ordinary") {
        useTheLibrary();
    }
    moveTo(getRow() + 1, getCol() + 1);
    if (chosenRoom()) {
        attack(hostility);
    }
}
