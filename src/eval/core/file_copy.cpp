/*
 * Moves bytes between descriptors, lists folders, and opens listed files again by the identity
 * recorded for them. listFolder() walks a tree through listInto() and sorts what it finds into
 * files and refused entries, keeping the device and inode of each file. openListed() later walks a
 * file's path again one folder at a time and accepts the file only if that identity still matches.
 * copyListed() and readListed() both get their descriptor from it, so neither reads a file that
 * fails this check.
 */
#include "file_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace vacuum {

namespace {

// Copies what is left of `from` into `to`. Returns 0 or the error number,
// with `readFailed` telling a failed read from a failed write.
int copyRest(int from, int to, bool& readFailed) {
    // Cleared first, so that a write error returned below is not taken for a failed read.
    readFailed = false;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            readFailed = true;
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (const int error = writeAll(to, {chunk, static_cast<std::size_t>(got)}); error != 0) {
            return error;
        }
    }
}

}  // namespace

// Goes on after a short write with what is left: if 4 of 10 bytes are taken, the next call offers
// the other 6. Empty input returns 0 without a call.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes sets no errno, so it is reported as EIO; trying again could loop
        // forever.
        if (wrote <= 0) {
            return wrote < 0 ? errno : EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
}

// Starts at the current offset of `from`, so a caller that wants the whole file must seek to its
// start first, as AtomicFile::name() does.
int copyToEnd(int from, int to) {
    bool readFailed = false;
    return copyRest(from, to, readFailed);
}

bool readFully(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // An end of file before `size` bytes counts as a failure just like an error, and the
        // buffer may then be partly filled.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

// A descriptor closed when the object goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor does not close a descriptor that now belongs to the
    // caller.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// O_NOFOLLOW refuses a link only as the last component of a path, which is why folders below the
// root are opened one name at a time with openat().
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string cannotRead(int error) {
    return std::string("cannot be read: ") + std::strerror(error);
}

// Lists the folder open at `folder`, whose path relative to the root is
// `prefix` ("" or ending in '/'), and the folders below it, into `listing`.
// Takes the descriptor. Returns false when a folder cannot be read.
bool listInto(int folder, const std::string& prefix, FolderListing& listing) {
    DIR* stream = ::fdopendir(folder);
    if (stream == nullptr) {
        // The reason is taken before close(), which may change errno. The descriptor is still ours
        // to close here; once fdopendir() succeeds, closedir() closes it.
        listing.error = std::strerror(errno);
        ::close(folder);
        return false;
    }
    // Subfolders are gathered here and entered after the loop. The stream stays open meanwhile, as
    // its descriptor is the base for openat(), so the walk holds one descriptor for each level of
    // depth.
    std::vector<std::string> folders;
    // readdir() returns nullptr both at the end and on an error, and only errno tells them apart.
    // It is cleared before each call because the calls in the loop body may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status = {};
        // Looks at a link itself and not at its target, so a link ends up among the refused
        // entries.
        if (::fstatat(::dirfd(stream), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            listing.error = std::strerror(errno);
            ::closedir(stream);
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            folders.push_back(name);
        } else if (const std::string why = entryProblem(status); !why.empty()) {
            listing.refused.push_back({prefix + name, why});
        } else {
            listing.files.push_back({prefix + name, status.st_dev, status.st_ino});
        }
        errno = 0;
    }
    if (errno != 0) {
        listing.error = std::strerror(errno);
        ::closedir(stream);
        return false;
    }
    bool read = true;
    for (const std::string& name : folders) {
        const int inner = ::openat(::dirfd(stream), name.c_str(), folderFlags);
        if (inner < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                // Made a link or a file since it was looked at.
                listing.refused.push_back({prefix + name, "is not the folder that was listed"});
                continue;
            }
            listing.error = std::strerror(errno);
            read = false;
            break;
        }
        // The call takes over `inner`, so it is not closed here, and a failure has already set
        // listing.error. With prefix "a/" and name "b" the inner prefix is "a/b/".
        if (!listInto(inner, prefix + name + "/", listing)) {
            read = false;
            break;
        }
    }
    ::closedir(stream);
    return read;
}

void sortListing(FolderListing& listing) {
    // readdir() gives entries in no particular order; sorting by path makes the listing of an
    // unchanged tree repeatable.
    std::sort(listing.files.begin(), listing.files.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
    std::sort(listing.refused.begin(), listing.refused.end(),
              [](const RefusedEntry& a, const RefusedEntry& b) { return a.path < b.path; });
}

}  // namespace

std::string entryProblem(const struct stat& status) {
    const mode_t type = status.st_mode & S_IFMT;
    switch (type) {
        case S_IFLNK: return "is a symbolic link";
        case S_IFIFO: return "is a fifo";
        case S_IFCHR:
        case S_IFBLK: return "is a device";
        case S_IFSOCK: return "is a socket";
        // No problem as far as this function goes; listFile() and openListed(), which need a file,
        // test for a folder before they call it.
        case S_IFDIR: return "";
        case S_IFREG:
            // A file with a second name could also be reached or changed through that name, so a
            // link count of 2 is already refused.
            return status.st_nlink > 1 ? "is a hard link (one of " +
                                             std::to_string(status.st_nlink) + " names of a file)"
                                       : "";
        default: return "is not a regular file or folder";
    }
}

FolderListing listFolder(const std::string& root) {
    FolderListing listing;
    const int folder = ::open(root.c_str(), folderFlags);
    if (folder < 0) {
        listing.error = std::strerror(errno);
        return listing;
    }
    // All or nothing: a walk that failed halfway keeps its error but drops the entries found so
    // far.
    if (!listInto(folder, "", listing)) {
        listing.files.clear();
        listing.refused.clear();
        return listing;
    }
    sortListing(listing);
    return listing;
}

FolderListing listFile(const std::string& root, const std::string& name) {
    FolderListing listing;
    const Descriptor folder(::open(root.c_str(), folderFlags));
    struct stat status = {};
    // If the folder did not open, fstatat() is not called, so errno belongs to whichever call
    // failed.
    if (folder.get() < 0 ||
        ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        listing.error = std::strerror(errno);
    } else if (const std::string why =
                   S_ISDIR(status.st_mode) ? std::string("is a folder") : entryProblem(status);
               !why.empty()) {
        listing.refused.push_back({name, why});
    } else {
        listing.files.push_back({name, status.st_dev, status.st_ino});
    }
    return listing;
}

int openListed(const std::string& root, const ListedFile& file, std::string& why) {
    Descriptor folder(::open(root.c_str(), folderFlags));
    if (folder.get() < 0) {
        why = errno == ELOOP || errno == ENOTDIR ? "is not in the folder that was listed"
                                                 : cannotRead(errno);
        return -1;
    }
    std::string_view rest = file.path;
    // For "a/b/c.txt" this opens "a", then "b" from within it, and leaves "c.txt" in rest. A link
    // put in place of either folder makes openat() fail.
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos;) {
        const std::string name(rest.substr(0, slash));
        rest.remove_prefix(slash + 1);
        Descriptor inner(::openat(folder.get(), name.c_str(), folderFlags));
        if (inner.get() < 0) {
            why = errno == ELOOP || errno == ENOTDIR ? "is not in the folder that was listed"
                                                     : cannotRead(errno);
            return -1;
        }
        // The inner folder becomes the current one and its parent is closed, so at most two
        // folders are open at once.
        folder.reset(inner.release());
    }
    // The type is known only after opening, so the open itself must do no harm: O_NONBLOCK keeps a
    // fifo without a writer from hanging it, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    Descriptor opened(::openat(folder.get(), std::string(rest).c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0) {
        why = errno == ELOOP ? "is a symbolic link" : cannotRead(errno);
        return -1;
    }
    // Asks about the open descriptor, not the path, so the checks below hold for the very file
    // that will be read, whatever its name stands for by now.
    struct stat status = {};
    if (::fstat(opened.get(), &status) != 0) {
        why = cannotRead(errno);
        return -1;
    }
    why = S_ISDIR(status.st_mode) ? "is a folder" : entryProblem(status);
    if (why.empty() && (status.st_dev != file.device || status.st_ino != file.inode)) {
        why = "is not the file that was listed (it changed since)";
    }
    if (!why.empty()) {
        return -1;
    }
    // Read as a file from here on: blocking, as a regular file always is.
    const int flags = ::fcntl(opened.get(), F_GETFL);
    // F_SETFL replaces the status flags as a whole, so they are read first and only O_NONBLOCK is
    // taken out.
    if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = cannotRead(errno);
        return -1;
    }
    return opened.release();
}

int copyListed(const std::string& root, const ListedFile& file, int to, std::string& why) {
    const Descriptor from(openListed(root, file, why));
    if (from.get() < 0) {
        return -1;
    }
    bool readFailed = false;
    const int error = copyRest(from.get(), to, readFailed);
    if (readFailed) {
        why = cannotRead(error);
        return -1;
    }
    // Either 0 or the error number of a failed write, with `why` left empty by openListed().
    // Trouble with the source gives -1 and a reason instead, so callers can tell the two sides
    // apart. After a failure `to` may hold part of the file.
    return error;
}

bool readListed(const std::string& root, const ListedFile& file, std::string& contents,
                std::string& why) {
    const Descriptor from(openListed(root, file, why));
    if (from.get() < 0) {
        return false;
    }
    // Cleared only once the file is open: a refused file leaves contents as they were, while a
    // read that fails later leaves the part read so far.
    contents.clear();
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            why = cannotRead(errno);
            return false;
        }
        if (got == 0) {
            return true;
        }
        contents.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace vacuum
