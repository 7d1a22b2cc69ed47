#include "atomic_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "file_copy.h"

namespace vacuum {

namespace {

// Names tried beside the target, to replace it by a rename, before giving up.
constexpr int temporaryTries = 100;

// Returns the folder that holds the file at path.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns 0 if a file can be made in the folder, or the error number that
// says why not.
int whyNoFileIn(const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// Blocks every signal that can be blocked while it lives, so that no signal
// ends the program between two steps that must both be taken.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

}  // namespace

AtomicFile::AtomicFile(std::string path, bool inMemory) : path_(std::move(path)) {
    // The file takes the place of one of that name by a rename, which would
    // also replace a device, a FIFO or an empty folder.
    struct stat target {};
    if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        failure_ = notARegularFile;
        return;
    }
    // A file without a name in the target's folder: it vanishes with the
    // program, however that ends, until name() names it through /proc.
    const std::string folder = folderOf(path_);
    const bool nameable = !inMemory && ::access("/proc/self/fd", X_OK) == 0;
    descriptor_ = nameable ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (!nameable ||
        (descriptor_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
        // Without /proc, or where the file system (or the kernel) keeps no
        // such file, the bytes are kept in memory and copied beside the
        // target once whole. The folder is checked now, so that a file that
        // cannot be written is refused before anything is written.
        if (const int error = whyNoFileIn(folder); error != 0) {
            fail(error);
            return;
        }
        descriptor_ = ::memfd_create("vacuum atomic file", MFD_CLOEXEC);
        inMemory_ = true;
    }
    if (descriptor_ < 0) {
        fail(errno);
    }
}

AtomicFile::~AtomicFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool AtomicFile::write(std::string_view bytes) {
    if (descriptor_ < 0 || !failure_.empty()) {
        return false;
    }
    const int error = vacuum::writeAll(descriptor_, bytes);
    return error == 0 || fail(error);
}

bool AtomicFile::place() {
    if (descriptor_ < 0) {
        return false;
    }
    if (!failure_.empty()) {
        ::close(descriptor_);
        descriptor_ = -1;
        return false;
    }
    int error = 0;
    if (!inMemory_ && ::fsync(descriptor_) != 0) {
        error = errno;
    }
    {
        // Between a name beside the target and the rename onto it, no signal
        // may end the program and leave that name behind.
        const SignalsHeld held;
        // A file in memory is copied under a name of its own first, so that
        // the target never holds part of it.
        if (error == 0) {
            error = inMemory_ ? EEXIST : name(path_);
        }
        if (error == EEXIST) {
            // The target exists: the file gets a name of its own beside it,
            // then takes the target's place in one rename, so the old file
            // stays whole until then.
            std::string temporary;
            for (int attempt = 0; attempt < temporaryTries && error == EEXIST; ++attempt) {
                temporary = path_ + ".tmp";
                if (attempt > 0) {
                    temporary += std::to_string(attempt);
                }
                error = name(temporary);
            }
            if (error == 0 && std::rename(temporary.c_str(), path_.c_str()) != 0) {
                error = errno;
                ::unlink(temporary.c_str());
            }
        }
    }
    // Closing frees the file unless it was named. The bytes were synced
    // before, so closing has no write left to report.
    ::close(descriptor_);
    descriptor_ = -1;
    return error == 0 || fail(error);
}

int AtomicFile::name(const std::string& name) {
    if (inMemory_) {
        const int named = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (named < 0) {
            return errno;
        }
        int error = ::lseek(descriptor_, 0, SEEK_SET) == 0 ? copyToEnd(descriptor_, named) : errno;
        if (error == 0 && ::fsync(named) != 0) {
            error = errno;
        }
        if (::close(named) != 0 && error == 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(name.c_str());
        }
        return error;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

bool AtomicFile::fail(int error) {
    if (failure_.empty()) {
        failure_ = std::strerror(error);
    }
    return false;
}

std::string writeWholeFile(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.place();
    return file.failure();
}

}  // namespace vacuum
