/*
 * Reads a relocatable ELF object's section and symbol tables to work out which symbols must be
 * renamed, or why the object is refused, and builds the objcopy arguments that carry the renaming
 * out. The file is held whole in memory and its tables are reached through bounds-checked reads,
 * so a truncated table ends in a refusal. Sections are judged before symbols, and the first
 * objection ends the scan. The argument builder moves only the plain .init_array section, so the
 * scan has to refuse initializers kept elsewhere.
 */
#include "confine.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "deferred_init.h"

namespace {

constexpr std::string_view keptSymbol = "_Z9sweepGridv";  // void sweepGrid()
constexpr std::string_view confinedPrefix = "vacuum.submission.";

// Sections whose code would run before main or at exit, outside any room.
bool runsOutsideRooms(std::string_view name) {
    constexpr std::string_view refused[] = {".preinit_array", ".ctors", ".dtors",
                                            ".init",          ".fini",  ".fini_array"};
    for (const std::string_view prefix : refused) {
        // When the names differ but the prefix matches, the name is longer, so the index is in
        // range. The dot test refuses .ctors.65535 yet lets .init_array past the .init entry,
        // since an underscore follows there.
        if (name == prefix || (name.starts_with(prefix) && name[prefix.size()] == '.')) {
            return true;
        }
    }
    // Initializers with a priority: only the plain section is moved.
    return name.starts_with(".init_array.");
}

// Whether a definition the object shares with the rest of the program, as
// C++ shares inline functions, inline variables and templates' instances, may
// keep its name: a C++ name, the exception personality's reference, or the
// room's state that room.h declares inline. Any other, such as an inline
// function of C linkage named like a C library function, is refused.
bool sharedName(std::string_view name) {
    constexpr std::string_view roomState[] = {"grid", "original", "currentRow", "currentCol",
                                              "totalMoves"};
    return name.starts_with("_Z") || name.starts_with("DW.ref.") ||
           std::find(std::begin(roomState), std::end(roomState), name) != std::end(roomState);
}

// Renamed symbols go into a map file of "old new" pairs, where a space or line break inside a name
// would break the pair.
bool plainName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '$';
    });
}

// The object's bytes, and typed views into them that check their bounds.
class ElfFile {
public:
    explicit ElfFile(std::string bytes) : bytes_(std::move(bytes)) {}

    template <typename T>
    bool read(std::uint64_t offset, T& value) const {
        // The offset is compared first so that the unsigned subtraction cannot wrap. With 100
        // bytes and a 16-byte T, offset 84 passes and offset 90 fails, as only 10 bytes remain.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) {
            return false;
        }
        // Copied rather than cast, because an offset taken from the file need not be aligned for
        // T.
        std::memcpy(&value, bytes_.data() + offset, sizeof(T));
        return true;
    }

    // The NUL-terminated string at offset within the table [start, start + size).
    bool string(std::uint64_t start, std::uint64_t size, std::uint64_t offset,
                std::string_view& text) const {
        if (start > bytes_.size() || size > bytes_.size() - start || offset >= size) {
            return false;
        }
        const std::string_view table(bytes_.data() + start, size);
        const std::size_t end = table.find('\0', offset);
        if (end == std::string_view::npos) {
            return false;
        }
        // The view points into bytes_, so it is valid only while this object lives.
        text = table.substr(offset, end - offset);
        return true;
    }

private:
    std::string bytes_;
};

std::string readWhole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open has failbit without eofbit, so ok becomes false. An empty file
    // passes here and fails at the ELF header.
    ok = in.good() || in.eof();
    return bytes;
}

}  // namespace

// The list of renamed symbols may already hold names when a later symbol brings a refusal, so
// callers must look at the refusal first.
ObjectPlan planConfinement(const std::string& path) {
    ObjectPlan plan;
    bool readable = false;
    const ElfFile elf(readWhole(path, readable));
    Elf64_Ehdr header{};
    // The section table is read below in steps of sizeof(Elf64_Shdr), so a header that declares
    // another entry size is refused.
    if (!readable || !elf.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_REL ||
        header.e_shentsize != sizeof(Elf64_Shdr)) {
        plan.refusal = "the compiler did not leave a 64-bit ELF object file";
        return plan;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (!elf.read(header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) {
            plan.refusal = "the object file's section table is cut short";
            return plan;
        }
    }
    // An object with no sections is refused here too, since even index 0 is out of range.
    if (header.e_shstrndx >= sections.size()) {
        plan.refusal = "the object file has no section names";
        return plan;
    }
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    for (const Elf64_Shdr& section : sections) {
        std::string_view name;
        if (!elf.string(names.sh_offset, names.sh_size, section.sh_name, name)) {
            plan.refusal = "a section of the object file has no name";
            return plan;
        }
        // Types are checked along with names, because an array section can bear another name. An
        // SHT_INIT_ARRAY section must be called exactly .init_array, the one name that
        // confineArguments moves.
        if (runsOutsideRooms(name) || section.sh_type == SHT_PREINIT_ARRAY ||
            section.sh_type == SHT_FINI_ARRAY ||
            (section.sh_type == SHT_INIT_ARRAY && name != ".init_array")) {
            plan.refusal = "it has code that runs at start-up or exit (section " +
                           std::string(name) + "); only sweepGrid and static initializers may run";
            return plan;
        }
    }
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB) {
            continue;
        }
        if (table.sh_link >= sections.size() || table.sh_entsize != sizeof(Elf64_Sym)) {
            plan.refusal = "the object file's symbol table is malformed";
            return plan;
        }
        const Elf64_Shdr& strings = sections[table.sh_link];
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::string_view name;
            if (!elf.read(table.sh_offset + at, symbol) ||
                !elf.string(strings.sh_offset, strings.sh_size, symbol.st_name, name)) {
                plan.refusal = "the object file's symbol table is cut short";
                return plan;
            }
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            // Tested before the binding filter, so that local indirect functions are refused as
            // well.
            if (type == STT_GNU_IFUNC) {
                plan.refusal = "it defines an indirect function (" + std::string(name) +
                               "), whose resolver runs at start-up";
                return plan;
            }
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined symbols are references and local ones are invisible to other objects, so
            // neither can clash. The kept symbol must stay linkable under its own name. Weak
            // definitions go on with the global ones.
            if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL || name == keptSymbol) {
                continue;
            }
            if (!plainName(name)) {
                plan.refusal =
                    "it defines a symbol whose name is not plain: '" + std::string(name) + "'";
                return plan;
            }
            // Reserved indexes such as SHN_ABS and SHN_COMMON are no positions in the section
            // table, so the bound keeps them from indexing the vector; such symbols count as
            // ungrouped.
            const bool grouped = symbol.st_shndx < sections.size() &&
                                 (sections[symbol.st_shndx].sh_flags & SHF_GROUP) != 0;
            if (grouped || binding == STB_GNU_UNIQUE) {
                if (!sharedName(name)) {
                    plan.refusal = "it defines '" + std::string(name) +
                                   "' for the whole program; give it internal linkage (static, "
                                   "or an unnamed namespace)";
                    return plan;
                }
                continue;
            }
            plan.renamed.emplace_back(name);
        }
    }
    // Sorting brings equal names together for unique, and makes the result independent of the
    // symbol table's order.
    std::sort(plan.renamed.begin(), plan.renamed.end());
    plan.renamed.erase(std::unique(plan.renamed.begin(), plan.renamed.end()), plan.renamed.end());
    return plan;
}

std::string confinedName(const std::string& symbol) {
    return std::string(confinedPrefix) + symbol;
}

std::vector<std::string> confineArguments(const std::string& object, const std::string& map,
                                          const std::string& confined) {
    // The relocation section is renamed alongside .init_array so that the names of the two still
    // correspond.
    const std::string section(deferredInitSection);
    return {"--rename-section",
            ".init_array=" + section,
            "--rename-section",
            ".rela.init_array=.rela" + section,
            "--redefine-syms=" + map,
            object,
            confined};
}
