/*
 * Gives the tests their temporary folders, whole-file reading and writing, room set-up, text and
 * CSV splitting, and a way to run a program and catch its output. The room helpers work on global
 * state: loadRoom overwrites both rooms, the robot's position and the move count, and gridPicture
 * reads the current room back, so a test should load a room before it relies on one. runProgram
 * builds on TempFolder to hold standard error, and its callers can build arguments with quoted and
 * quotedAll. Many problems met here are reported as GoogleTest failures, after which the helper
 * still returns to the test.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "room.h"

TempFolder::TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "vacuum-test.XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so `name` is the real path only
    // after the call.
    if (::mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder from " << name;
        // path_ stays empty, which tells the destructor that there is nothing to remove.
        return;
    }
    path_ = name;
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        // The overload taking an error code does not throw; an exception leaving a destructor
        // would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TempFolder::file(std::string_view name) const {
    // `name` must be relative, since joining an absolute path would replace the folder.
    return (path_ / name).string();
}

std::string TempFolder::write(std::string_view name, std::string_view text) const {
    const std::string path = file(name);
    writeFile(path, text);
    return path;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a write that fails only then is also seen by the
    // check below.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

RoomPicture cleanPicture() {
    RoomPicture picture;
    picture.fill(std::string(20, '.'));
    return picture;
}

namespace {

void copyPicture(const RoomPicture& picture, char (&room)[numrows][numcols]) {
    for (int r = 0; r < numrows; ++r) {
        const std::string& line = picture[static_cast<std::size_t>(r)];
        // A fatal assertion leaves only this function: a row of the wrong length ends the copy
        // there, and loadRoom carries on.
        ASSERT_EQ(line.size(), static_cast<std::size_t>(numcols)) << "picture row " << r;
        // No terminating null is stored, so a row of the room is not a C string.
        line.copy(room[r], numcols);
    }
}

}  // namespace

void loadRoom(const RoomPicture& picture, int row, int col) {
    loadRoom(picture, picture, row, col);
}

void loadRoom(const RoomPicture& generated, const RoomPicture& current, int row, int col) {
    copyPicture(generated, original);
    copyPicture(current, grid);
    currentRow = row;
    currentCol = col;
    totalMoves = 0;
}

std::string gridPicture() {
    std::string picture;
    for (const auto& row : grid) {
        // The length is given because the row has no terminating null to stop at.
        picture.append(row, numcols);
        picture += '\n';
    }
    return picture;
}

// "a\nb\n" gives "a" and "b", and empty text gives no lines. Text after the last newline is not
// returned but fails the check.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "text after the last newline";
    return result;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines = splitLines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string printed(const std::function<void(std::FILE*)>& print) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print(out);
    // Closing comes first, as the stream sets `text` and `size` reliably only on a flush or close.
    // The buffer then belongs to the caller, hence the free.
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    // A record has at least one field, so an empty line gives one empty field.
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // This must come before the test for a single quote, or a doubled one would close the
        // field and open it again, losing the quote: "a""b" in quotes reads as a"b.
        if (inQuotes && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            fields.back() += c;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ',' && !inQuotes) {
            fields.emplace_back();
        } else if (c == '\n' && !inQuotes) {
            records.push_back(std::move(fields));
            // The fields were moved away, so they are set afresh to one empty field for the next
            // record.
            fields.assign(1, "");
        } else {
            fields.back() += c;
        }
    }
    EXPECT_TRUE(fields.size() == 1 && fields[0].empty() && !inQuotes)
        << "a record after the last line break";
    return records;
}

std::vector<std::string> csvFields(const std::string& line) {
    const std::vector<std::vector<std::string>> rows = csvRows(line + "\n");
    // An unclosed quote swallows the added newline, so no record ends; one empty field is returned
    // after the failure csvRows reports.
    return rows.empty() ? std::vector<std::string>(1) : rows.front();
}

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) {
        // A quote cannot be escaped inside single quotes, so it closes them, adds \' and opens
        // them again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::string quotedAll(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        line += " " + quoted(word);
    }
    return line;
}

// The prefix is joined without a blank, so it must bring its own, and the shell interprets all
// three parts unquoted.
ProgramRun runProgram(std::string_view program, std::string_view tail, std::string_view prefix) {
    const TempFolder folder;
    const std::string errPath = folder.file("stderr");
    const std::string command = std::string(prefix) + std::string(program) + " " +
                                std::string(tail) + " 2>'" + errPath + "'";
    ProgramRun outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return outcome;
    }
    char buffer[4096];
    // Reads to the end before pclose, so that the program does not block on a full pipe or lose
    // its reader.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        outcome.out.append(buffer, n);
    }
    // pclose waits for the shell to end, so the error file is read only afterwards, and before
    // `folder` removes it on return.
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream errFile(errPath, std::ios::binary);
    outcome.err.assign(std::istreambuf_iterator<char>(errFile), {});
    return outcome;
}
