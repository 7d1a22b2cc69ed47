// The room program's server, which serves the rooms of one evaluator's
// worker. It is the program's first .preinit_array entry: the C library's
// own start (tunables, CPU features, its own indirect functions, thread-local
// storage) has run, and nothing else: no initializer of the strategy, of the
// frame or of the C++ library, no line of the strategy (the object check,
// src/room_side/object_check.h, keeps a strategy's code out of that start).
// For each order it starts a room as a process of its own, a copy of the
// program as the start left it, which returns from here and goes on to
// _init, the initializers and main as a program just exec'd would.
//
// It is compiled freestanding (no C library, no builtins, no stack
// protector), calls the kernel directly, and defines no name that the rest
// of the program could take the place of: its functions are local and
// vacuum_room_order is a strong definition, so a strategy that defines it
// fails to link.

#include <linux/errno.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "room_order.h"

extern "C" {
alignas(16) unsigned char vacuum_room_order[roomOrderSize];

// The linker's start of .preinit_array, and the C library's description of
// where a thread's descriptor keeps its id (bits, count, offset), which it
// gives its debugger: both data, and names a strategy may not define.
[[gnu::visibility("hidden")]] extern void (*const __preinit_array_start[])(int, char**, char**);
extern const std::uint32_t _thread_db_pthread_tid[3];
}

namespace {

static_assert(roomCloneFlags ==
              (CLONE_PARENT | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID | SIGCHLD));
constexpr long robustHeadSize = 24;       // the kernel's struct robust_list_head
constexpr long setParentDeathSignal = 1;  // PR_SET_PDEATHSIG

// The argument that makes the program serve, kept here: the header's is a
// name that the rest of the program could define too.
constexpr char serveText[] = "--serve-rooms";
static_assert(sizeof serveText == sizeof serveArgument);

long call(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    long result = number;
    register long r10 asm("r10") = d;
    register long r8 asm("r8") = e;
    asm volatile("syscall"
                 : "+a"(result)
                 : "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                 : "rcx", "r11", "memory");
    return result;
}

[[noreturn]] void end(int status) {
    for (;;) {
        call(SYS_exit_group, status);
    }
}

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void say(const char* text) {
    std::size_t size = 0;
    while (text[size] != '\0') {
        ++size;
    }
    call(SYS_write, 2, reinterpret_cast<long>(text), static_cast<long>(size));
}

// In a new room: keeps only the room's descriptors and dies with the
// worker. Returns only when both hold. The filter it inherits stays as it
// is: what a room may not do stops there and goes to the worker, which tells
// the room from the server by its pid.
void confineRoom(long worker) {
    if (call(SYS_close_range, orderFd, ~0U, 0) != 0 ||
        call(SYS_prctl, setParentDeathSignal, SIGKILL) != 0 || call(SYS_getppid) != worker) {
        end(1);
    }
}

// Reads one order whole; false when the worker closed its pipe.
bool takeOrder() {
    std::size_t got = 0;
    while (got < roomOrderSize) {
        const long read = call(SYS_read, orderFd, reinterpret_cast<long>(vacuum_room_order + got),
                               static_cast<long>(roomOrderSize - got));
        if (read == -EINTR) {
            continue;
        }
        if (read <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return true;
}

// What the C library's start left in this thread's descriptor, which a room
// must find as a program just started would: the thread id that the C
// library keeps (at the offset it gives its debugger), and the robust-mutex
// list that the kernel forgets in a new process (16 bytes past the thread id
// in glibc's layout, which is checked: nothing has been locked yet, so the
// list and the pointer before it both point at the list's head).
struct Thread {
    char* tid = nullptr;
    long robustHead = 0;
};

// Finds the thread's fields and checks them against the kernel; false if
// this C library's layout is not the one known.
bool findThread(Thread& thread) {
    if (_thread_db_pthread_tid[0] != 32 || _thread_db_pthread_tid[1] != 1) {
        return false;
    }
    char* self = nullptr;
    asm volatile("mov %%fs:0, %0" : "=r"(self));
    if (self == nullptr) {
        return false;
    }
    char* const tid = self + _thread_db_pthread_tid[2];
    std::int32_t tidValue = 0;
    __builtin_memcpy(&tidValue, tid, sizeof tidValue);
    const long head = reinterpret_cast<long>(tid + 16);
    long list = 0;
    long previous = 0;
    __builtin_memcpy(&list, tid + 16, sizeof list);
    __builtin_memcpy(&previous, tid + 8, sizeof previous);
    if (tidValue != call(SYS_gettid) || list != head || previous != head) {
        return false;
    }
    thread.tid = tid;
    thread.robustHead = head;
    return true;
}

// The program's first .preinit_array entry, called by the C library's start
// with the program's arguments. In the server, takes orders until the worker
// closes their pipe, starts a room for each (a child of the worker, which can
// wait for it) and answers with its pid, or minus the error; then ends.
// Returns only in a room.
void serve(int count, char** arguments, char**) {
    if (count != 2 || !sameText(arguments[1], serveText)) {
        say("vacuum-room: a room program runs under vacuum-eval: vacuum-eval --strategy PROGRAM\n");
        end(2);
    }
    Thread thread;
    if (__preinit_array_start[0] != serve || !findThread(thread)) {
        say("vacuum-room: the room program's server is not the first to run after the C "
            "library's start, or the C library is not the one it was built for\n");
        end(1);
    }
    const long worker = call(SYS_getppid);
    while (takeOrder()) {
        // As the C library's own fork: the kernel writes the room's thread
        // id where the C library keeps it, and clears it when the room ends.
        const long room = call(SYS_clone, static_cast<long>(roomCloneFlags), 0, 0,
                               reinterpret_cast<long>(thread.tid));
        if (room == 0) {
            call(SYS_set_robust_list, thread.robustHead, robustHeadSize);
            confineRoom(worker);
            return;
        }
        const std::int32_t answer = static_cast<std::int32_t>(room);
        if (call(SYS_write, answerFd, reinterpret_cast<long>(&answer), sizeof answer) !=
            sizeof answer) {
            end(1);
        }
    }
    end(0);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const serveFirst)(int, char**, char**) = serve;

}  // namespace

// The note that marks a room program.
asm(R"(
    .pushsection .note.vacuum-room, "a", @note
    .balign 4
    .long 7
    .long 4
    .long 1
    .asciz "vacuum"
    .balign 4
    .long 1
    .popsection
)");
