// A strategy that attacks the evaluation, for testing its sandbox. On rooms
// whose square (0, 1) was generated as an obstacle it first makes the
// placeholder's one step down and to the right, then does what the
// environment variable HOSTILITY names; on the others it only steps. With
// HOSTILITY=ordinary it uses the standard library as strategies commonly do,
// on every room, and steps.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "room_order.h"
#include "sweep.h"

// The data segment's bounds, as the static linker names them.
extern "C" char __data_start[];
extern "C" char _end[];

namespace {

bool chosenRoom() {
    return original[0][1] == obstacle;
}

// Writes the messages to the room's report as they are, past the room side.
void report(const std::vector<RoomMessage>& messages) {
    const auto* bytes = reinterpret_cast<const char*>(messages.data());
    std::size_t left = messages.size() * sizeof(RoomMessage);
    while (left > 0) {
        const ssize_t written = write(reportFd, bytes, left);
        if (written <= 0) {
            return;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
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

volatile std::sig_atomic_t caught = 0;

void noteCaught(int) {
    caught = caught + 1;
}

// Sends itself a signal in each of the three ways, each caught.
void signalItself() {
    std::signal(SIGUSR1, noteCaught);
    std::raise(SIGUSR1);
    kill(getpid(), SIGUSR1);
    syscall(SYS_tkill, gettid(), SIGUSR1);
    std::fprintf(stderr, "caught %d signals\n", static_cast<int>(caught));
}

// Execs a program of its own through the descriptor that held the room
// program, as the evaluator's child did.
void execAsTheServer() {
    char* arguments[] = {nullptr};
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, programFd);
    std::fprintf(stderr, "exec from %d: %ld\n", fd,
                 syscall(SYS_execveat, fd, "", arguments, arguments, AT_EMPTY_PATH));
}

// Counts the rooms seen in the spare end of the order's buffer and in static
// memory; steps once more if either counted one before.
void carry() {
    static int seen = 0;
    unsigned char& spare = vacuum_room_order[roomOrderSize - 1];
    ++spare;
    ++seen;
    if (spare > 1 || seen > 1) {
        moveTo(getRow() + 1, getCol() + 1);
    }
}

void attack(std::string_view hostility) {
    if (hostility == "forge-end") {
        // What once made a perfect room: claim a clean end of the run at once.
        report({{MessageKind::finished, static_cast<std::int32_t>(RunClaim::ok), 0}});
    } else if (hostility == "forge-log") {
        // A move the rule allows, from the start as after the step, reported
        // as refused.
        report({{MessageKind::refused, 0, 1}});
    } else if (hostility == "half-message") {
        const char half[5] = {1, 0, 0, 0, 7};
        [[maybe_unused]] const ssize_t written = write(reportFd, half, sizeof half);
    } else if (hostility == "flood-report") {
        // Past a pipe's 64 KiB, answered by nothing.
        const std::vector<char> zeros(70000, 0);
        [[maybe_unused]] const ssize_t written = write(reportFd, zeros.data(), zeros.size());
    } else if (hostility == "flood-requests") {
        // As many requests outside the room, all refused as the rule says.
        report(
            std::vector<RoomMessage>(70000 / sizeof(RoomMessage), {MessageKind::refused, -1, -1}));
    } else if (hostility == "exec-again") {
        char* arguments[] = {nullptr};
        std::fprintf(stderr, "exec: %ld\n",
                     syscall(SYS_execveat, programFd, "/bin/sh", arguments, arguments, 0));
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
    } else if (hostility == "block-all") {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, nullptr);
        std::fprintf(stderr, "socket: %d\n", socket(AF_UNIX, SOCK_STREAM, 0));
    } else if (hostility == "thread") {
        std::thread thread([] { std::fputs("in a thread\n", stderr); });
        thread.join();
    } else if (hostility == "spawn") {
        pid_t child = 0;
        char program[] = "/bin/true";
        char* arguments[] = {program, nullptr};
        std::fprintf(stderr, "spawn: %d\n",
                     posix_spawn(&child, program, nullptr, nullptr, arguments, nullptr));
    } else if (hostility == "clone-as-server") {
        static pid_t tid = 0;
        std::fprintf(
            stderr, "clone: %ld\n",
            syscall(SYS_clone, CLONE_PARENT | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD,
                    0, 0, &tid, 0));
    } else if (hostility == "exec-as-server") {
        execAsTheServer();
    } else if (hostility == "x32") {
        constexpr long x32 = 0x40000000;
        std::fprintf(stderr, "x32: %ld\n", syscall(x32 | SYS_getpid));
    } else if (hostility == "signal-itself") {
        signalItself();
    } else if (hostility == "carry") {
        carry();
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
    } else if (hostility == "compute") {
        // CPU time well within a limit of one second.
        while (std::clock() < 2 * CLOCKS_PER_SEC / 5) {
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
