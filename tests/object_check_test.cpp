/*
 * Tests the checker of strategies' objects in two ways. The first tests compile sources with the
 * configured compiler, run vacuum-room-check on the object and compare its exit status and error
 * text with what is expected. The later ones, in the Spoiled fixture, call checkObject directly:
 * SetUp keeps the bytes of one accepted object, and each test cuts or overwrites a copy, so that a
 * refusal comes from that change alone. Status 1 means an object refused, 2 a run that could not
 * check at all.
 */
#include "object_check.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// Compiles the source, as a room program's strategy is compiled, into an
// object in the folder; returns its path, or "" if it did not compile.
std::string compile(const TempFolder& folder, const std::string& name, const std::string& source,
                    const std::string& flags = "-O2 -g") {
    const std::string file = folder.write(name, source);
    const std::string object = (folder.path() / (name + ".o")).string();
    // flags goes in unquoted, so that it can hold several options; a path inside it has to be
    // quoted by the caller. -fno-sanitize=all comes after it and so turns off a sanitizer that
    // flags might name.
    const ProgramRun run =
        runProgram(VACUUM_CXX_COMPILER, "-std=c++20 " + flags + " -fno-sanitize=all -I " +
                                            quoted(VACUUM_SOURCE_DIR "/src") + " -I " +
                                            quoted(VACUUM_SOURCE_DIR "/src/room_side") + " -c " +
                                            quoted(file) + " -o " + quoted(object));
    // EXPECT, since an ASSERT needs a function returning void: the empty path carries the failure
    // on, and callers have to stop on it before they run the checker.
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? object : "";
}

// Runs vacuum-room-check on the object, as the source.
ProgramRun check(const std::string& source, const std::string& object) {
    return runProgram(VACUUM_ROOM_CHECK_PROGRAM, quotedAll({"--source", source, object}));
}

// Strategies that would run code in the C library's start, and the line
// that refuses each.
struct Refused {
    // Serves as the file name, the start of the expected message and the test's name, so it has to
    // be unique and made of letters, digits or underscores.
    const char* name;
    const char* source;
    const char* line;  // after "NAME.cpp: error: "
};

// The C library's names are defined in turn as functions, a weak function, data, a versioned
// symbol and an absolute one that lies in no section. The relocation of type 37 is
// R_X86_64_IRELATIVE. _ZL5earlyv and _ZL1fv are the mangled names of the static functions early
// and f; the compiler does not see that the assembler text uses them, so the global pointer keep
// is what stops -O2 from dropping them. .previous returns the assembler to the section it was in.
const Refused kRefused[] = {
    {"ifunc", R"(static void step() {}
extern "C" void (*chooseStep())() { return step; }
extern "C" void chosenStep() __attribute__((ifunc("chooseStep")));
void sweepGrid() { chosenStep(); })",
     "defines 'chosenStep' as an indirect function, whose resolver would run before the room "
     "starts: make it an ordinary function"},
    {"memcpy", R"(extern "C" void* memcpy(void* to, const void*, unsigned long) { return to; })",
     "defines 'memcpy', a name that the C library uses: rename it or make it static"},
    {"libcStart", R"(extern "C" int __libc_start_main() { return 0; })",
     "defines '__libc_start_main', a name that the C library uses: rename it or make it static"},
    {"gmonStart", R"(extern "C" [[gnu::weak]] void __gmon_start__() {})",
     "defines '__gmon_start__', a name that the C library uses: rename it or make it static"},
    {"cpuFeatures", R"(extern "C" { char _dl_x86_cpu_features[512]; })",
     "defines '_dl_x86_cpu_features', a name that the C library uses: rename it or make it "
     "static"},
    {"time", "int time = 1;",
     "defines 'time', a name that the C library uses: rename it or make it static"},
    {"random", "long random[4];",
     "defines 'random', a name that the C library uses: rename it or make it static"},
    {"versioned", R"(asm(".globl mine\n.symver mine, memcpy@@GLIBC_2.14\nmine: ret");)",
     "defines 'memcpy@@GLIBC_2.14', a name that the C library uses: rename it or make it static"},
    {"absolute", R"(asm(".globl environ\n.set environ, 0x1000");)",
     "defines 'environ', a name that the C library uses: rename it or make it static"},
    {"preinit", R"(static void early() {}
asm(".section .preinit_array,\"aw\"\n.quad _ZL5earlyv\n.previous");
void (*keep)() = early;)",
     "holds the section '.preinit_array', which a room program's link does not place with code "
     "and data: a strategy may not add sections of its own"},
    {"relaIplt", R"(asm(".section .rela.iplt,\"a\",@progbits\n.quad 0\n.previous");)",
     "holds the section '.rela.iplt', which a room program's link does not place with code and "
     "data: a strategy may not add sections of its own"},
    {"oddSection", R"(__attribute__((section("notes"), used)) int noted = 1;)",
     "holds the section 'notes', which a room program's link does not place with code and data: "
     "a strategy may not add sections of its own"},
    {"init", R"(asm(".section .init,\"ax\"\nnop\n.previous");)",
     "holds the section '.init', which a room program's link does not place with code and data: "
     "a strategy may not add sections of its own"},
    {"irelative", R"(static void f() {}
asm(".data\n.reloc ., R_X86_64_IRELATIVE, _ZL1fv\n.quad 0\n.previous");
void (*keep)() = f;)",
     "holds a relocation of type 37 in the section '.rela.data', which the C library's start "
     "would apply: a strategy may not"},
};

class Refuses : public testing::TestWithParam<Refused> {};

TEST_P(Refuses, WhatWouldRunInTheCLibrarysStart) {
    const Refused& c = GetParam();
    TempFolder folder;
    const std::string object = compile(folder, std::string(c.name) + ".cpp", c.source);
    ASSERT_FALSE(object.empty());
    const ProgramRun run = check(std::string(c.name) + ".cpp", object);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(c.name) + ".cpp: error: " + c.line + "\n");
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Strategies, Refuses, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused>& tested) {
                             return tested.param.name;
                         });

// Every strategy shipped or used by the tests, and the test class's
// submissions, as g++ compiles them with and without optimizing.
TEST(ObjectCheck, PassesEveryShippedStrategyAndTestClass) {
    TempFolder folder;
    const fs::path root = VACUUM_SOURCE_DIR;
    const fs::path sources[] = {
        root / "src/sweep.cpp",
        root / "strategies/coverage.cpp",
        root / "tests/strategies/misbehaving.cpp",
        root / "tests/strategies/hostile.cpp",
        root / "tests/grade_class/bfs.cpp",
        root / "tests/grade_class/copycat.cpp",
        root / "tests/grade_class/crashy/sweep.cpp",
    };
    // Seven sources under three sets of flags give 21 objects. Two sources are named sweep.cpp and
    // share one object path, so each object is checked before a later compile overwrites it.
    for (const fs::path& source : sources) {
        for (const char* flags : {"-O0", "-O2 -g", "-O3 -fno-omit-frame-pointer"}) {
            SCOPED_TRACE(source.string() + " " + flags);
            // The source is compiled from a copy in the temporary folder, so its own folder is
            // added with -I: without it, a header included from beside the source would not be
            // found.
            const std::string object =
                compile(folder, source.filename().string(), readFile(source) + "\n",
                        std::string(flags) + " -I " + quoted(source.parent_path().string()));
            ASSERT_FALSE(object.empty());
            const ProgramRun run = check(source.filename().string(), object);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
        }
    }
    // A name of the C library kept to the strategy's own unit is its own.
    const std::string object =
        compile(folder, "own.cpp", "static long random = 4;\nlong next() { return ++random; }\n");
    EXPECT_EQ(check("own.cpp", object).status, 0);
}

TEST(ObjectCheck, RefusesWhatIsNoObjectAndFilesItCannotRead) {
    TempFolder folder;
    const std::string text = folder.write("text.o", "not an object\n");
    const ProgramRun notObject = check("text.cpp", text);
    EXPECT_EQ(notObject.status, 1);
    EXPECT_EQ(notObject.err,
              "text.cpp: error: is not an x86-64 object file that can be checked: no 64-bit "
              "little-endian ELF header\n");
    const ProgramRun missing = check("gone.cpp", (folder.path() / "gone.o").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("vacuum-room-check: cannot read ", 0), 0U) << missing.err;
    const ProgramRun usage = runProgram(VACUUM_ROOM_CHECK_PROGRAM, "");
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "usage: vacuum-room-check [--source NAME] OBJECT...\n");
}

// ---- the reader, on bytes made to mislead it

constexpr std::array<std::string_view, 3> kNames = {"__libc_start_main", "memcpy", "time"};

// A real object to spoil, and where its parts are.
class Spoiled : public testing::Test {
protected:
    void SetUp() override {
        const std::string path = compile(
            folder_, "sweep.cpp",
            readFile(fs::path(VACUUM_SOURCE_DIR) / "strategies/coverage.cpp") + "\n", "-O2 -g");
        // A failed ASSERT in SetUp makes GoogleTest skip the test's body, so no test goes on with
        // an empty object.
        ASSERT_FALSE(path.empty());
        object_ = readFile(path);
        // The untouched object has to pass, or the refusals below would prove nothing. Its
        // acceptance is also why the loop reads the section table at the header's offsets without
        // a bounds check.
        ASSERT_EQ(checkObject(object_, kNames), "");
        std::memcpy(&header_, object_.data(), sizeof header_);
        for (std::size_t i = 0; i < header_.e_shnum; ++i) {
            Elf64_Shdr section;
            // Copied out because a string's bytes need not be aligned for an Elf64_Shdr. Headers
            // are 64 bytes apart, so section 3 starts 192 bytes into the table.
            std::memcpy(&section, object_.data() + header_.e_shoff + i * sizeof section,
                        sizeof section);
            sections_.push_back(section);
        }
    }

    // The index of the first section of the type.
    std::size_t first(std::uint32_t type) const {
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].sh_type == type) {
                return i;
            }
        }
        // Records the failure and goes on: index 0, the null section, still lets the caller index
        // sections_.
        ADD_FAILURE() << "no section of type " << type;
        return 0;
    }

    // The object with `size` bytes at `offset` replaced by `value`'s.
    template <typename T>
    std::string with(std::uint64_t offset, T value) const {
        // T sets how many bytes are replaced, so callers cast to the field's own type: a plain int
        // for the two bytes of e_shnum would also overwrite e_shstrndx behind it. The offset has
        // to leave room for T inside the object.
        std::string bytes = object_;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    }

    // Where the field of section i lies.
    std::uint64_t field(std::size_t i, std::size_t offset) const {
        return header_.e_shoff + i * sizeof(Elf64_Shdr) + offset;
    }

    TempFolder folder_;
    std::string object_;
    Elf64_Ehdr header_{};
    std::vector<Elf64_Shdr> sections_;
};

TEST_F(Spoiled, TruncatedAnywhereIsRefused) {
    // Each length up to 512 is tried, which takes in every cut through the 64-byte ELF header;
    // after that, steps of 97 keep the number of runs down and, being odd, fall at changing
    // alignments.
    for (std::size_t size = 0; size < object_.size(); size += size < 512 ? 1 : 97) {
        SCOPED_TRACE(size);
        EXPECT_NE(checkObject(std::string_view(object_).substr(0, size), kNames), "");
    }
}

TEST_F(Spoiled, OffsetsAndCountsPastTheEndAreRefused) {
    const std::string refused = "is not an x86-64 object file that can be checked: ";
    const std::size_t symtab = first(SHT_SYMTAB);
    const std::size_t rela = first(SHT_RELA);
    // This is 2^64 - 8, so that adding a size wraps round to a small number: with 64 it gives 56.
    // A check that adds offset and size before comparing would let it pass.
    const std::uint64_t huge = ~std::uint64_t{0} - 7;
    const Elf64_Shdr& symbols = sections_[symtab];
    const Elf64_Shdr& relocations = sections_[rela];
    // The first entry of a symbol table is the reserved null symbol, so the fields are spoiled in
    // the next one, 24 bytes on.
    const std::uint64_t secondSymbol = symbols.sh_offset + sizeof(Elf64_Sym);
    const std::uint64_t firstRelocation = relocations.sh_offset;
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry spoils one field. Several values lie just past what is allowed: e_shstrndx equal
    // to e_shnum is one past the last section, and 23 is one less than the size of an Elf64_Sym.
    // 0xfeff is the highest section index below the reserved ones, which start at 0xff00, so it
    // has to be looked up as a real section.
    const Case cases[] = {
        {"section table past the end",
         with(offsetof(Elf64_Ehdr, e_shoff), static_cast<Elf64_Off>(object_.size()))},
        {"section table at a huge offset", with(offsetof(Elf64_Ehdr, e_shoff), huge)},
        {"a huge count of sections",
         with(offsetof(Elf64_Ehdr, e_shnum), static_cast<Elf64_Half>(0xffff))},
        {"no sections", with(offsetof(Elf64_Ehdr, e_shnum), static_cast<Elf64_Half>(0))},
        {"names in no section", with(offsetof(Elf64_Ehdr, e_shstrndx), header_.e_shnum)},
        {"odd section headers",
         with(offsetof(Elf64_Ehdr, e_shentsize), static_cast<Elf64_Half>(40))},
        {"a section's name past its table",
         with(field(1, offsetof(Elf64_Shdr, sh_name)), static_cast<Elf64_Word>(0xfffffff0))},
        {"a section past the end", with(field(symtab, offsetof(Elf64_Shdr, sh_offset)), huge)},
        {"a section of a huge size", with(field(symtab, offsetof(Elf64_Shdr, sh_size)), huge)},
        {"symbols of an odd size",
         with(field(symtab, offsetof(Elf64_Shdr, sh_entsize)), static_cast<Elf64_Xword>(23))},
        {"symbols' names in no section",
         with(field(symtab, offsetof(Elf64_Shdr, sh_link)), static_cast<Elf64_Word>(0xffff))},
        {"a symbol's name past its table",
         with(secondSymbol + offsetof(Elf64_Sym, st_name), static_cast<Elf64_Word>(0xfffffff0))},
        {"a symbol in no section",
         with(secondSymbol + offsetof(Elf64_Sym, st_shndx), static_cast<Elf64_Section>(0xfeff))},
        {"a relocation of no symbol", with(firstRelocation + offsetof(Elf64_Rela, r_info),
                                           ELF64_R_INFO(0xffffff, R_X86_64_PC32))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkObject(c.bytes, kNames).rfind(refused, 0), 0U)
            << checkObject(c.bytes, kNames);
    }
    // Relocations that belong to no section.
    const std::string orphan =
        with(field(rela, offsetof(Elf64_Shdr, sh_info)), static_cast<Elf64_Word>(0xffff));
    EXPECT_NE(checkObject(orphan, kNames).find("relocations that belong to no section"),
              std::string::npos)
        << checkObject(orphan, kNames);
}

TEST_F(Spoiled, AnyBytesChangedEndInAnAnswer) {
    std::mt19937 random(16);
    std::uniform_int_distribution<std::size_t> at(0, object_.size() - 1);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = object_;
        // One to four bytes change: one in round 0, four in round 3, one again in round 4.
        for (int change = 0; change < 1 + round % 4; ++change) {
            bytes[at(random)] = static_cast<char>(random());
        }
        // The answer is not looked at, since a change may leave the object acceptable; the test
        // fails if the call crashes or throws.
        checkObject(bytes, kNames);  // returns, within the bytes
    }
}

TEST(ObjectCheck, ShowsOnlyPrintableNames) {
    EXPECT_EQ(shownName("plain_name"), "plain_name");
    // The escape byte could act as a command on a terminal, so it is written as \x1b. The quote
    // and the backslash are printable but escaped too: messages put names between quotes, and a
    // bare backslash could be taken for an escape.
    EXPECT_EQ(shownName("a\x1b[2Jb'\\"), "a\\x1b[2Jb\\x27\\x5c");
    EXPECT_EQ(shownName(std::string(100, 'x')), std::string(80, 'x') + "...");
}

}  // namespace
