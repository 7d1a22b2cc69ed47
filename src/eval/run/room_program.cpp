/*
 * Turns a path into a descriptor of a sealed, checked copy of a room program. openRoomProgram
 * first tests the file's kind and execute permission, then has sealedCopy take its bytes into
 * memory, and only then has checkElf read the headers, from the copy and not from the file. What
 * passes the check therefore can't change afterwards. Problems come back as text that completes a
 * sentence naming the path. besideThisProgram stands apart and only builds a path.
 */
#include "room_program.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "file_copy.h"

namespace vacuum {

namespace {

// A short read counts as failure, so a header cut off by the end of the file is refused. pread
// leaves the descriptor's own offset alone.
bool readAt(int fd, void* data, std::size_t size, off_t offset) {
    return pread(fd, data, size, offset) == static_cast<ssize_t>(size);
}

// Whether the note segment at [offset, offset + size) holds the room
// program's note: owner "vacuum", type 1.
bool holdsRoomNote(int fd, off_t offset, std::size_t size) {
    // The size comes from the file's own header, so it is bounded before memory is taken for it.
    if (size > 65536) {
        return false;
    }
    std::vector<char> notes(size);
    if (!readAt(fd, notes.data(), size, offset)) {
        return false;
    }
    const auto aligned = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    for (std::size_t at = 0; at + sizeof(Elf64_Nhdr) <= size;) {
        Elf64_Nhdr head;
        std::memcpy(&head, notes.data() + at, sizeof head);
        const std::size_t name = at + sizeof head;
        // Name and descriptor are each padded to 4 bytes: a 7-byte name and a 4-byte descriptor
        // after the 12-byte header put the next note at + 24.
        const std::size_t next = name + aligned(head.n_namesz) + aligned(head.n_descsz);
        if (next > size || next <= at) {
            return false;
        }
        // The 7 counts the terminating null. The bound on next already keeps these bytes inside
        // the buffer.
        if (head.n_type == 1 && head.n_namesz == 7 &&
            std::memcmp(notes.data() + name, "vacuum", 7) == 0) {
            return true;
        }
        at = next;
    }
    return false;
}

// Returns what keeps the open file from being a room program, or "".
std::string checkElf(int fd) {
    Elf64_Ehdr head;
    if (!readAt(fd, &head, sizeof head, 0) || std::memcmp(head.e_ident, ELFMAG, SELFMAG) != 0 ||
        head.e_ident[EI_CLASS] != ELFCLASS64 || head.e_machine != EM_X86_64 ||
        (head.e_type != ET_EXEC && head.e_type != ET_DYN) ||
        head.e_phentsize != sizeof(Elf64_Phdr) || head.e_phnum == 0 || head.e_phnum > 256) {
        return "is not a program for this machine";
    }
    bool noted = false;
    for (std::size_t i = 0; i < head.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!readAt(fd, &segment, sizeof segment,
                    static_cast<off_t>(head.e_phoff + i * sizeof segment))) {
            return "is not a program for this machine";
        }
        // ET_DYN alone doesn't mean dynamic linking, since a static position-independent program
        // has it too; a request for an interpreter does.
        if (segment.p_type == PT_INTERP) {
            return "is linked dynamically; a room program is linked statically";
        }
        // Once the note is found no other is read, but the loop goes on, as a PT_INTERP may still
        // follow.
        noted = noted || (segment.p_type == PT_NOTE &&
                          holdsRoomNote(fd, static_cast<off_t>(segment.p_offset),
                                        static_cast<std::size_t>(segment.p_filesz)));
    }
    return noted ? "" : "is not a room program";
}

// Returns a memory file holding the bytes of the open file, sealed so that
// nothing can change them (nor its size, nor the seals), close-on-exec; or
// -1 with errno set.
int sealedCopy(int fd) {
    // Executable on a kernel that asks (vm.memfd_noexec); older ones, and
    // older headers, know no MFD_EXEC.
    constexpr unsigned executable = 0x0010U;
    int copy = memfd_create("vacuum-room", MFD_CLOEXEC | MFD_ALLOW_SEALING | executable);
    if (copy < 0 && errno == EINVAL) {
        copy = memfd_create("vacuum-room", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    }
    if (copy < 0) {
        return -1;
    }
    // Its pages taken at once rather than a page a write: a third faster.
    struct stat status {};
    if (fstat(fd, &status) == 0 && status.st_size > 0) {
        // The result is ignored because the writes take whatever pages are still lacking.
        fallocate(copy, 0, 0, status.st_size);
    }
    int error = copyToEnd(fd, copy);
    // Sealing has to follow the copying, since F_SEAL_WRITE would refuse the writes.
    if (error == 0 &&
        fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(copy);
        // close may change errno, so the saved error is put back after it.
        errno = error;
        return -1;
    }
    return copy;
}

}  // namespace

// On success the caller owns the descriptor returned; on -1, refusal holds the whole message and
// nothing stays open.
int openRoomProgram(const std::string& path, std::string& refusal) {
    const std::string named = "vacuum-eval: the room program " + path + " ";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        refusal = "vacuum-eval: cannot open the room program " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    std::string problem;
    int copy = -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "is not a file";
    } else if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0 ||
               access(path.c_str(), X_OK) != 0) {
        problem = "is not executable";
    } else if (copy = sealedCopy(fd); copy < 0) {
        // The message is built before close, which could overwrite errno.
        refusal = "vacuum-eval: cannot copy the room program " + path + ": " + std::strerror(errno);
        close(fd);
        return -1;
    } else {
        problem = checkElf(copy);
    }
    close(fd);
    if (!problem.empty()) {
        if (copy >= 0) {
            close(copy);
        }
        refusal = named + problem;
        return -1;
    }
    return copy;
}

std::string besideThisProgram(const char* argv0, std::string_view name) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // A bare argv0 such as "vacuum-eval" has no parent path, so the result is then name alone,
        // relative to the current directory.
        self = argv0 != nullptr ? argv0 : "";
    }
    return (self.parent_path() / name).string();
}

}  // namespace vacuum
