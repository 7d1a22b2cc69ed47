// Files written whole or not at all: in a file without a name and in memory,
// each refusal, and no file left behind however the writing ends.

#include "atomic_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"

using namespace vacuum;

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as the empty string, which is why a test can
// compare the contents of a target that does not exist yet with "". Binary mode keeps each byte as
// it is on disk.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A user for the tests of this file alone: not the one other tests limit to
// a few processes.
constexpr uid_t otherUserId = 65533;

// Runs body in a child process, as a user of its own when this one is root,
// and returns what body returned; "child failed" if the child did not say.
std::string inChild(const std::function<std::string()>& body, bool otherUser) {
    // The child's answer comes back through this pipe. Expectations checked in the child would be
    // lost to the parent's test result, so body returns text and the caller compares it.
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The order matters: the groups go first and the user last, because a process that has
        // given up root may no longer change its groups. When the tests are not run as root this
        // step is skipped and body runs as the current user.
        if (otherUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 ||
             ::setresgid(otherUserId, otherUserId, otherUserId) != 0 ||
             ::setresuid(otherUserId, otherUserId, otherUserId) != 0)) {
            ::_exit(1);
        }
        // The child leaves by _exit whatever body said, so it does not return into the test runner
        // or run the parent's exit handlers a second time.
        const std::string said = body();
        const bool told =
            ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(told ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has closed its own writing end by now; otherwise read would wait for ever instead
    // of returning 0 when the child ends. Reading comes before waitpid so that a child with more
    // to say than the pipe holds is not left blocked.
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has not exited in the sense of WIFEXITED, so it too gives "child
    // failed", whatever it had written before.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "child failed";
}

// Each test runs with the file in the target's folder without a name, and
// kept in memory, as where the file system keeps no such file.
class AtomicFileTest : public testing::TestWithParam<bool> {
protected:
    bool inMemory() const { return GetParam(); }

    // Directory iteration has no set order, so the names are sorted to let tests compare the whole
    // list. Folders are listed as well as files, but not what is inside them.
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string target() const { return folder_.file("out.csv"); }

    TempFolder folder_;
};

TEST_P(AtomicFileTest, GivesTheFileItsNameOnlyOnceWhole) {
    // The first round has no target and the second replaces one. The empty string serves both as
    // the mark for "no file" and as what readFile returns for it, so the same checks fit both
    // rounds.
    for (const std::string_view old : {"", "old contents\n"}) {
        SCOPED_TRACE(old.empty() ? "a new file" : "replacing a file");
        if (!old.empty()) {
            folder_.write("out.csv", old);
        }
        AtomicFile file(target(), inMemory());
        ASSERT_EQ(file.failure(), "");
        EXPECT_TRUE(file.write("first,"));
        // A second, larger write shows that the pieces are joined in order: 6 bytes and then
        // 200,000 more.
        EXPECT_TRUE(file.write(std::string(200'000, 'x')));
        EXPECT_EQ(filesInFolder().size(), old.empty() ? 0U : 1U) << "the file has no name yet";
        EXPECT_EQ(readFile(target()), old);
        EXPECT_TRUE(file.place()) << file.failure();
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"out.csv"});
        EXPECT_EQ(readFile(target()), "first," + std::string(200'000, 'x'));
        EXPECT_FALSE(file.write("more")) << "a file placed is ended";
    }
}

TEST_P(AtomicFileTest, LeavesAFileOfItsTemporaryNameAsItWas) {
    folder_.write("out.csv", "old");
    // This is a name that a writer could easily pick for its unfinished file. Both its contents
    // and its presence are checked after the target has been replaced.
    folder_.write("out.csv.tmp", "someone's own");
    AtomicFile file(target(), inMemory());
    file.write("new");
    EXPECT_TRUE(file.place()) << file.failure();
    EXPECT_EQ(readFile(target()), "new");
    EXPECT_EQ(readFile(folder_.file("out.csv.tmp")), "someone's own");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"out.csv", "out.csv.tmp"}));
}

TEST_P(AtomicFileTest, RefusesATargetItCannotWriteAtOnce) {
    struct Case {
        std::string path;
        std::string failure;
        std::string name;
    };
    // The expected texts come from strerror where the system refuses the path, and from
    // notARegularFile where the path exists but is a device or a folder.
    const Case cases[] = {
        {folder_.file("missing/out.csv"), std::strerror(ENOENT), "a missing folder"},
        {"/dev/full/out.csv", std::strerror(ENOTDIR), "under a device"},
        {"/dev/null", std::string(notARegularFile), "a device"},
        {folder_.path().string(), std::string(notARegularFile), "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFile file(c.path, inMemory());
        EXPECT_EQ(file.failure(), c.failure);
        // Later calls on a refused file must return false and leave the first failure's text
        // unchanged, so a caller may check once at the end.
        EXPECT_FALSE(file.write("bytes"));
        EXPECT_FALSE(file.place());
        EXPECT_EQ(file.failure(), c.failure);
        EXPECT_EQ(writeWholeFile(c.path, "bytes"), c.failure);
    }
    // No case may have created anything, not even the folder "missing" that the first path names.
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_P(AtomicFileTest, RefusesAFolderItMayNotWrite) {
    const fs::path locked = folder_.path() / "locked";
    fs::create_directory(locked);
    // Reading and entering are allowed but writing is not, for the owner when the tests run as an
    // ordinary user and for others when root hands the work to otherUserId. That user must also
    // pass through the folder above, hence the permission added there.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    // Root may write anywhere: the file is written by a user of its own.
    fs::permissions(folder_.path(), fs::perms::others_exec, fs::perm_options::add);
    const std::string path = (locked / "out.csv").string();
    const std::string failure = inChild(
        [&] {
            AtomicFile file(path, inMemory());
            const std::string atStart = file.failure();
            file.write("bytes");
            file.place();
            // Both texts travel in one string: the failure right after construction, then the one
            // after write and place. The expected value is the EACCES text twice with a bar
            // between.
            return atStart + "|" + file.failure();
        },
        true);
    const std::string denied = std::strerror(EACCES);
    EXPECT_EQ(failure, denied + "|" + denied) << "refused when started, before any write";
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_P(AtomicFileTest, LeavesNothingWhenAWriteFails) {
    folder_.write("out.csv", "old");
    {
        // The limit of 4096 bytes is below the 10,000 written, so the write cannot be completed.
        // Being declared before the file, it outlives it, and the block ends before the folder is
        // examined.
        const FileSizeLimit limit(4096);
        AtomicFile file(target(), inMemory());
        ASSERT_EQ(file.failure(), "");
        EXPECT_FALSE(file.write(std::string(10'000, 'x')));
        EXPECT_FALSE(file.write("more"));
        EXPECT_FALSE(file.place());
        EXPECT_EQ(file.failure(), std::strerror(EFBIG));
    }
    EXPECT_EQ(readFile(target()), "old");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"out.csv"});
}

TEST_P(AtomicFileTest, LeavesNothingWhenTheRenameFails) {
    folder_.write("out.csv", "old");
    AtomicFile file(target(), inMemory());
    file.write("new");
    // A folder takes the target's place while the file is written.
    fs::remove(target());
    // The folder is given something inside, so it is not empty, and a file cannot be renamed over
    // a folder. The exact error text is left open; the test asks just that there is one.
    fs::create_directories(fs::path(target()) / "inside");
    EXPECT_FALSE(file.place());
    EXPECT_NE(file.failure(), "");
    // The one entry left is the folder that took the name, so the unfinished file has gone.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"out.csv"});
    EXPECT_TRUE(fs::is_directory(target()));
}

TEST_P(AtomicFileTest, LeavesNothingWhenTheProgramDiesBeforeThePlace) {
    folder_.write("out.csv", "old");
    const std::string said = inChild(
        [&] {
            AtomicFile file(target(), inMemory());
            // SIGKILL cannot be caught, so no destructor runs after this write. An unfinished file
            // has to vanish without any help from the program.
            file.write(std::string(100'000, 'x'));
            ::kill(::getpid(), SIGKILL);
            // Reached if the kill did not work; the text then differs from "child failed" and the
            // test fails.
            return std::string("alive");
        },
        false);
    EXPECT_EQ(said, "child failed");
    EXPECT_EQ(readFile(target()), "old");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"out.csv"});
}

// Bool() gives false and true, so each TEST_P above runs twice, and the value reaches AtomicFile
// through inMemory().
INSTANTIATE_TEST_SUITE_P(Kept, AtomicFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& kept) {
                             return kept.param ? "InMemory" : "WithoutAName";
                         });

TEST(WriteWholeFile, WritesTheBytesAndNothingElse) {
    const TempFolder folder;
    const std::string path = folder.file("board.html");
    EXPECT_EQ(writeWholeFile(path, "<p>one</p>\n"), "");
    // The second call replaces the first contents instead of adding to them, and the count of
    // entries below shows that neither call left another file beside the target.
    EXPECT_EQ(writeWholeFile(path, "<p>two</p>\n"), "");
    EXPECT_EQ(readFile(path), "<p>two</p>\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
