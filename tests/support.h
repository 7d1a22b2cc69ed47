#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the unit tests.

// Captures what std::cout receives while it lives, restoring the stream's
// buffer and state when it goes, even if an assertion returns early.
class CoutCapture {
public:
    CoutCapture() : saved_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CoutCapture() {
        std::cout.rdbuf(saved_);
        std::cout.clear();
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

// A folder of the test's own under the system's temporary folder, with a
// unique name; it is removed, with all it holds, when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Returns the path of the file `name` inside the folder.
    std::string file(std::string_view name) const;

    // Writes text into the file `name` inside the folder and returns its path.
    std::string write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path path_;
};

// Returns the bytes of the file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes text into the file, making the folders it is in first.
void writeFile(const std::filesystem::path& path, std::string_view text);

// Lets writes to regular files grow no larger than the limit while it lives;
// a write beyond it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

// A room as a picture: 20 rows of 20 symbols as stored.
using RoomPicture = std::array<std::string, 20>;

// A room of garbage only.
RoomPicture cleanPicture();

// Makes the picture both the generated and the current room, and puts the
// robot on (row, col) with no moves made.
void loadRoom(const RoomPicture& picture, int row = 0, int col = 0);

// Loads `generated` as above, then makes `current` the current room.
void loadRoom(const RoomPicture& generated, const RoomPicture& current, int row, int col);

// Returns the current room as a picture of 20 lines, each ending in "\n".
std::string gridPicture();

// Splits text into its lines, without their newlines.
std::vector<std::string> splitLines(const std::string& text);

// Returns the lines of text, without their newlines, sorted.
std::vector<std::string> sortedLines(const std::string& text);

// Returns what `print` writes to the stream it is given.
std::string printed(const std::function<void(std::FILE*)>& print);

// Splits one CSV line into its fields, a quoted field's quotes dropped and
// its doubled quotes made one.
std::vector<std::string> csvFields(const std::string& line);

// Reads CSV text into its records, each split into its fields: a quoted
// field may hold commas, doubled quotes and line breaks; a record ends at a
// line break outside quotes.
std::vector<std::vector<std::string>> csvRows(const std::string& text);

// Single-quotes a word for the shell.
std::string quoted(const std::string& word);

// Returns the words, each single-quoted for the shell and after a blank.
std::string quotedAll(const std::vector<std::string>& words);

// What a program run through the shell left behind.
struct ProgramRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or -1 if the program did not exit normally
};

// Runs the program through the shell as `prefix program tail` (tail holds
// arguments and redirections) with standard error caught in a file.
ProgramRun runProgram(std::string_view program, std::string_view tail = "",
                      std::string_view prefix = "");
