// The room program's entry point, which serves the rooms of one evaluator's
// worker: it runs before anything else of the program, the C library and the
// strategy included, and starts every room as a process of its own, a fresh
// copy of the image the kernel loaded, in which nothing but this unit has run.
//
// It is compiled freestanding (no C library, no builtins, no stack protector:
// the C library has not set up its thread pointer here), calls the kernel
// directly, and defines no name that the rest of the program could take the
// place of: its functions are local but for the entry point, and the entry
// point and vacuum_room_order are strong definitions, so a strategy that
// defines either fails to link.

#include <linux/errno.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "room_order.h"

extern "C" {
alignas(16) unsigned char vacuum_room_order[roomOrderSize];
}

namespace {

constexpr long cloneParent = 0x00008000;  // CLONE_PARENT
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

// Called by the entry point with the stack as the kernel left it. In the
// server, takes orders until the worker closes their pipe, starts a room for
// each (a child of the worker, which can wait for it) and answers with its
// pid, or minus the error; then ends. Returns only in a room, with the stack
// to start the C library on.
[[gnu::used]] long* serve(long* stack) asm("vacuum_room_serve");
long* serve(long* stack) {
    const long count = stack[0];
    char** arguments = reinterpret_cast<char**>(stack + 1);
    if (count != 2 || !sameText(arguments[1], serveText)) {
        say("vacuum-room: a room program runs under vacuum-eval: vacuum-eval --strategy PROGRAM\n");
        end(2);
    }
    const long worker = call(SYS_getppid);
    while (takeOrder()) {
        const long room = call(SYS_clone, cloneParent | SIGCHLD);
        if (room == 0) {
            confineRoom(worker);
            return stack;
        }
        const std::int32_t answer = static_cast<std::int32_t>(room);
        if (call(SYS_write, answerFd, reinterpret_cast<long>(&answer), sizeof answer) !=
            sizeof answer) {
            end(1);
        }
    }
    end(0);
}

}  // namespace

// The entry point: the server above, then, in a room, the C library's own
// start (crt1.o's _start, which a strategy cannot define either) with the
// stack the kernel gave and no function for atexit, as after an exec.
asm(R"(
    .text
    .globl vacuum_room_entry
    .type vacuum_room_entry, @function
vacuum_room_entry:
    mov %rsp, %rdi
    and $-16, %rsp
    call vacuum_room_serve
    mov %rax, %rsp
    xor %edx, %edx
    jmp _start
    .size vacuum_room_entry, . - vacuum_room_entry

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
