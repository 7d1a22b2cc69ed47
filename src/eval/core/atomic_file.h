#pragma once

#include <string>
#include <string_view>

namespace vacuum {

// Files that appear whole or not at all: written where no one sees them and
// given their name only once complete, so that however the program ends
// before, no file is left behind and a file of that name stays as it was.

// The reason given for a target that exists and is no regular file.
inline constexpr std::string_view notARegularFile = "not a regular file";

// A file being written, without a name of its own until place(). It lives in
// the target's folder as a file without a name (O_TMPFILE); where the file
// system keeps no such file, or /proc cannot name it, in memory, to be copied
// beside the target once whole. Its bytes reach the disk before it takes the
// target's name, so that the name never stands for a file cut short.
class AtomicFile {
public:
    // Starts the file that will take the name `path`; failure() tells if it
    // cannot: when `path` names something that is not a regular file (a
    // rename would replace a device, a FIFO or an empty folder), when its
    // folder is missing or not writable. inMemory keeps the bytes in memory
    // even where a file without a name could hold them.
    explicit AtomicFile(std::string path, bool inMemory = false);
    // Closes the file; one not placed vanishes with it.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends the bytes, retrying interrupted calls and short writes; returns
    // false, with failure() set, if the write fails or failed before.
    bool write(std::string_view bytes);

    // Syncs the file and gives it the target's name, replacing any file of
    // that name in one rename; returns false, with failure() set, if that or
    // anything before failed. Then no file is left behind, and a file the new
    // one would have replaced stays as it was. Ends the file either way.
    bool place();

    // Why the file cannot be written: notARegularFile or strerror's words;
    // empty while all is well.
    const std::string& failure() const { return failure_; }

private:
    // Gives the file the name `name`, which must not exist yet; returns 0,
    // or the error number (EEXIST when the name is taken).
    int name(const std::string& name);
    // Sets failure() from the error number, unless it is set; returns false.
    bool fail(int error);

    std::string path_;
    std::string failure_;
    int descriptor_ = -1;    // the file, open for writing; -1 once closed
    bool inMemory_ = false;  // the file lives in memory, not in the target's folder
};

// Writes the bytes into a new file that takes the name `path` once whole, as
// AtomicFile does. Returns "" or, as failure() does, why not.
std::string writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace vacuum
