#pragma once

// Copying between file descriptors, for the files the evaluator keeps of its
// own (a piped room file, a replay page kept in memory), and reading one whole;
// listing and reading a folder that someone else controls.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vacuum {

// Writes all of bytes to fd, retrying interrupted calls and short writes.
// Returns 0, or the error number of the write that failed.
int writeAll(int fd, std::string_view bytes);

// Copies everything that `from` gives, from where it stands to its end, into
// `to`, retrying interrupted calls and short writes. Returns 0, or the error
// number of the read or write that failed.
int copyToEnd(int from, int to);

// Reads exactly `size` bytes from `fd` into `data`, retrying interrupted
// calls and short reads. Returns false if the descriptor ends or fails first.
bool readFully(int fd, void* data, std::size_t size);

// ---- Folders that someone else controls (a submission's)
//
// A folder handed in may change while it is read: a file listed may be
// replaced by a symbolic link, a hard link to another file, a fifo or
// another file before it is copied. So it is listed and read only by
// descriptors, every folder and file opened without following a link, and
// each file read is checked to be the very file that was listed.

// One file of a folder as listed: its path relative to the folder ('/'
// between the names of the folders it lies in) and which file it is.
struct ListedFile {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};

// An entry of a folder that is not taken: its path relative to the folder,
// and what it is, e.g. "is a symbolic link".
struct RefusedEntry {
    std::string path;
    std::string why;
};

// A folder's regular files and the entries refused, each sorted by path.
struct FolderListing {
    std::vector<ListedFile> files;
    std::vector<RefusedEntry> refused;
    std::string error;  // why the folder could not be read (strerror's words), or ""
};

// Returns what is wrong with a file of this status to be taken as a file of
// its own: "is a symbolic link", "is a hard link (one of N names of a
// file)", "is a fifo", "is a device", "is a socket", "is not a regular file
// or folder"; "" for a regular file of one name. A folder counts as fine.
std::string entryProblem(const struct stat& status);

// Lists every regular file in the folder `root` and in the folders below it,
// by descriptors: `root` is opened with O_DIRECTORY|O_NOFOLLOW (it must not
// be a link itself), and each entry is looked at without following a link.
// Refuses every entry entryProblem finds fault with; what lies below a
// refused entry is not looked at.
FolderListing listFolder(const std::string& root);

// Looks at the one file `name` of the folder `root` as listFolder looks at
// an entry: it is listed, or refused, or error is set.
FolderListing listFile(const std::string& root, const std::string& name);

// Opens a listed file of the folder `root` for reading, by descriptors: the
// root and each folder of its path with O_DIRECTORY|O_NOFOLLOW, the file with
// O_NOFOLLOW|O_NOCTTY|O_NONBLOCK|O_CLOEXEC, then looked at by fstat. Returns
// the descriptor, or -1 with `why` set to its entryProblem, to "is not the
// file that was listed (it changed since)" when it is another file, or to
// "cannot be read: " and strerror's words.
int openListed(const std::string& root, const ListedFile& file, std::string& why);

// Copies a listed file of the folder `root`, opened by openListed, into
// `to`. Returns 0; -1 when the file is refused, with `why` set as openListed
// sets it or to "cannot be read: " and strerror's words; or the error number
// of a write to `to` that failed.
int copyListed(const std::string& root, const ListedFile& file, int to, std::string& why);

// Reads a listed file of the folder `root` whole, as copyListed copies it.
bool readListed(const std::string& root, const ListedFile& file, std::string& contents,
                std::string& why);

}  // namespace vacuum
