/*
 * Decides whether a compiled object may be linked by walking its ELF tables and stopping at the
 * first thing that does not fit. The header and section table are checked first, then every
 * section's name, place and kind, and last the symbols with the relocations that refer to them.
 * The order matters: later steps dereference optionals and index tables without a test of their
 * own because an earlier step has proved the range. The helpers above the main check either read
 * within bounds or hold the lists of accepted sections and relocations.
 */
#include "object_check.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// The bytes of an object, read only where they are.
class Bytes {
public:
    // Keeps a view and no copy, so the caller's bytes must outlive this object and every slice
    // taken from it.
    explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

    // Whether [offset, offset + count * size) lies inside the bytes.
    bool holds(std::uint64_t offset, std::uint64_t count, std::uint64_t size) const {
        // Dividing the room left, instead of multiplying count by size, keeps huge values from
        // wrapping. With 100 bytes, offset 40 and size 24, 60 / 24 is 2, so two records fit and
        // three do not. The offset test comes first so that the subtraction cannot go below zero,
        // and a size of zero skips the division.
        if (offset > bytes_.size() || (size != 0 && count > (bytes_.size() - offset) / size)) {
            return false;
        }
        return true;
    }

    // The record of type T at offset, if it lies inside the bytes.
    template <typename T>
    std::optional<T> at(std::uint64_t offset) const {
        if (!holds(offset, 1, sizeof(T))) {
            return std::nullopt;
        }
        T value;
        // Copied out because an offset taken from the object need not be aligned for T.
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }

    std::string_view slice(std::uint64_t offset, std::uint64_t size) const {
        // Expects a range that holds() has accepted: substr throws for an offset past the end and
        // silently shortens a size that is too large.
        return bytes_.substr(offset, size);
    }

private:
    std::string_view bytes_;
};

// The text at `offset` of a string table, if it ends inside the table.
std::optional<std::string_view> textAt(std::string_view table, std::uint64_t offset) {
    // An offset equal to the table's size is refused too, so an empty table has no text, not even
    // at offset 0.
    if (offset >= table.size()) {
        return std::nullopt;
    }
    const std::size_t end = table.find('\0', offset);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return table.substr(offset, end - offset);
}

// Whether the name is `base` or starts with `base` and a dot.
bool named(std::string_view name, std::string_view base) {
    // With the base ".text", the name ".text.unlikely" matches and ".textual" does not.
    return name == base ||
           (name.starts_with(base) && name.size() > base.size() && name[base.size()] == '.');
}

// Whether the default link places a section of this name and type with
// ordinary code or data, or keeps it out of the program's image.
bool ordinarySection(std::string_view name, std::uint32_t type, std::uint64_t flags) {
    const bool data = type == SHT_PROGBITS || type == SHT_NOBITS;
    const bool loaded = (flags & SHF_ALLOC) != 0;
    for (const std::string_view base :
         {".text", ".rodata", ".data", ".bss", ".tdata", ".tbss", ".gcc_except_table"}) {
        // The first matching base settles the answer, so a right name with a wrong type is refused
        // here and not tried against the later rules.
        if (named(name, base)) {
            return data;
        }
    }
    if (named(name, ".init_array")) {
        return type == SHT_INIT_ARRAY || type == SHT_PROGBITS;
    }
    if (named(name, ".fini_array")) {
        return type == SHT_FINI_ARRAY || type == SHT_PROGBITS;
    }
    if (name == ".eh_frame") {
        return type == SHT_X86_64_UNWIND || type == SHT_PROGBITS;
    }
    if (name == ".note.GNU-stack") {
        return type == SHT_PROGBITS && !loaded;
    }
    if (name == ".note.gnu.property") {
        return type == SHT_NOTE;
    }
    // Debugging sections match by prefix alone, since names such as ".debug_info" have no dot
    // after the base. They must not be loaded, or the prefix would let any name starting with it
    // into the program's image.
    if (name == ".comment" || name.starts_with(".debug")) {
        return type == SHT_PROGBITS && !loaded;
    }
    if (name == ".group") {
        return type == SHT_GROUP && !loaded;
    }
    if (name == ".symtab") {
        return type == SHT_SYMTAB && !loaded;
    }
    if (name == ".strtab" || name == ".shstrtab") {
        return type == SHT_STRTAB && !loaded;
    }
    // A name that no rule lists is refused, so accepting a new kind of section takes a rule of its
    // own above.
    return false;
}

// The relocations that the static link resolves into the code and data
// themselves; none that the start would apply (a dynamic one, or an
// indirect function's).
bool staticRelocation(std::uint32_t type) {
    // The numbers left out between PLT32 (4) and GOTPCREL (9) are the copy, GOT entry, jump slot
    // and relative relocations of dynamic linking. The second range stops at TLSDESC (36), just
    // before IRELATIVE (37), the one for indirect functions.
    return type <= R_X86_64_PLT32 || (type >= R_X86_64_GOTPCREL && type <= R_X86_64_TLSDESC) ||
           type == R_X86_64_GOTPCRELX || type == R_X86_64_REX_GOTPCRELX;
}

// Whether a section of this type holds bytes that relocations may change.
bool relocatable(std::uint32_t type) {
    return type == SHT_PROGBITS || type == SHT_INIT_ARRAY || type == SHT_FINI_ARRAY ||
           type == SHT_X86_64_UNWIND || type == SHT_NOTE;
}

// Looks up "time@@V1" as "time"; without an '@', find gives npos and substr keeps the whole name.
// The names must be sorted in string_view order, or the binary search can miss one.
bool runtimeName(std::string_view name, std::span<const std::string_view> names) {
    // A versioned name, name@VERSION or name@@VERSION, binds as the name.
    name = name.substr(0, name.find('@'));
    return std::binary_search(names.begin(), names.end(), name);
}

std::string sectionText(std::string_view name) {
    return "the section '" + shownName(name) + "'";
}

}  // namespace

std::string shownName(std::string_view name) {
    constexpr std::size_t shownMost = 80;
    static constexpr char digits[] = "0123456789abcdef";
    std::string shown;
    for (const char c : name.substr(0, shownMost)) {
        // Where char is signed, a byte from 0x80 up would be negative and would index digits out
        // of range after the shift.
        const auto byte = static_cast<unsigned char>(c);
        // The quote is escaped because messages put names between quotes, and the backslash
        // because it starts an escape. A newline, byte 0x0a, becomes \x0a through digits[0] and
        // digits[10].
        if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '\'') {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    // The limit counts bytes of the name before escaping, so the text shown can reach 320
    // characters plus the dots.
    if (name.size() > shownMost) {
        shown += "...";
    }
    return shown;
}

std::string checkObject(std::string_view object, std::span<const std::string_view> runtimeNames) {
    const Bytes bytes(object);
    const std::string notObject = "is not an x86-64 object file that can be checked: ";
    const auto header = bytes.at<Elf64_Ehdr>(0);
    // The test for a missing header must stay first, since the others read through the optional.
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_ident[EI_VERSION] != EV_CURRENT) {
        return notObject + "no 64-bit little-endian ELF header";
    }
    if (header->e_type != ET_REL || header->e_machine != EM_X86_64) {
        return notObject + "not a relocatable object for x86-64";
    }
    // The table is read below in steps of sizeof(Elf64_Shdr), which is right only if the object
    // uses the same entry size.
    if (header->e_shentsize != sizeof(Elf64_Shdr)) {
        return notObject + "its section headers are not of the size known";
    }
    // ELF stores a section count too large for this field as 0 and keeps the real one in section
    // 0; such objects are refused. The last test lets namesSection be indexed below without
    // another.
    if (header->e_shnum == 0 || header->e_shstrndx == SHN_UNDEF ||
        header->e_shstrndx >= header->e_shnum) {
        return notObject + "no section table, too many sections, or no names for them";
    }
    // Once the whole table is known to fit, each at() in the loop below yields a value, so
    // dereferencing it is sound.
    if (!bytes.holds(header->e_shoff, header->e_shnum, sizeof(Elf64_Shdr))) {
        return notObject + "its section table lies past its end";
    }
    std::vector<Elf64_Shdr> sections(header->e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        sections[i] = *bytes.at<Elf64_Shdr>(header->e_shoff + i * sizeof(Elf64_Shdr));
    }
    // What a section holds, if it lies inside the bytes.
    const auto contents = [&](const Elf64_Shdr& section) -> std::optional<std::string_view> {
        // Such a section takes no space in the object and its size counts memory only, so a .bss
        // larger than the file is fine.
        if (section.sh_type == SHT_NOBITS) {
            return std::string_view();
        }
        if (!bytes.holds(section.sh_offset, section.sh_size, 1)) {
            return std::nullopt;
        }
        return bytes.slice(section.sh_offset, section.sh_size);
    };
    const Elf64_Shdr& namesSection = sections[header->e_shstrndx];
    const auto names = contents(namesSection);
    if (namesSection.sh_type != SHT_STRTAB || !names) {
        return notObject + "its section names lie past its end";
    }
    std::vector<std::string_view> sectionNames(sections.size());
    // Section 0 is ELF's reserved null entry, so it keeps an empty name and the loops over
    // sections start at 1.
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const auto name = textAt(*names, sections[i].sh_name);
        if (!name) {
            return notObject + "the name of section " + std::to_string(i) + " lies past its end";
        }
        sectionNames[i] = *name;
    }

    // This pass completes before any symbol is read: after it, every section but the null one is
    // known to lie inside the bytes, whatever the order of the sections.
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const Elf64_Shdr& section = sections[i];
        const std::string_view name = sectionNames[i];
        if (!contents(section)) {
            return notObject + sectionText(name) + " lies past its end";
        }
        // The index tests stand before the lookups they guard. The name must match its target, as
        // ".rela.text" does for ".text", and the size must be a whole number of entries, which the
        // relocation loop below relies on. The older SHT_REL type is not handled here and is
        // refused below, as ordinarySection accepts it under no name.
        if (section.sh_type == SHT_RELA) {
            // Relocations of one section of the object, which the link
            // applies to it and places nowhere.
            if (section.sh_info == 0 || section.sh_info >= sections.size() ||
                section.sh_link == 0 || section.sh_link >= sections.size() ||
                sections[section.sh_link].sh_type != SHT_SYMTAB ||
                !relocatable(sections[section.sh_info].sh_type) ||
                name != ".rela" + std::string(sectionNames[section.sh_info]) ||
                (section.sh_flags & SHF_ALLOC) != 0 || section.sh_entsize != sizeof(Elf64_Rela) ||
                section.sh_size % sizeof(Elf64_Rela) != 0) {
                return "holds " + sectionText(name) +
                       ", relocations that belong to no section of the object: a strategy may "
                       "not add sections of its own";
            }
            continue;
        }
        if (!ordinarySection(name, section.sh_type, section.sh_flags)) {
            return "holds " + sectionText(name) +
                   ", which a room program's link does not place with code and data: a "
                   "strategy may not add sections of its own";
        }
    }

    // Relocations are checked with the symbol table they link to. The pass above made each
    // relocation section name such a table, so none is skipped, and an object without a symbol
    // table has no relocations left to check.
    for (std::size_t i = 1; i < sections.size(); ++i) {
        const Elf64_Shdr& table = sections[i];
        if (table.sh_type != SHT_SYMTAB) {
            continue;
        }
        if (!contents(table) || table.sh_entsize != sizeof(Elf64_Sym) ||
            table.sh_size % sizeof(Elf64_Sym) != 0 || table.sh_link == 0 ||
            table.sh_link >= sections.size() || sections[table.sh_link].sh_type != SHT_STRTAB) {
            return notObject + "its symbol table is not one the link can read";
        }
        // Dereferenced below without a test: the link was just found to be a string table, and the
        // first pass proved that its contents lie inside the bytes.
        const auto text = contents(sections[table.sh_link]);
        const std::uint64_t count = table.sh_size / sizeof(Elf64_Sym);
        // Symbol 0 is the reserved null symbol. An empty table gives a count of 0 and the loop
        // does not run.
        for (std::uint64_t s = 1; s < count; ++s) {
            const Elf64_Sym symbol = *bytes.at<Elf64_Sym>(table.sh_offset + s * sizeof(Elf64_Sym));
            const auto name = textAt(*text, symbol.st_name);
            if (!name) {
                return notObject + "the name of symbol " + std::to_string(s) + " lies past its end";
            }
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            // Tested before binding and section, so a local indirect function is refused as well.
            if (type == STT_GNU_IFUNC) {
                return "defines '" + shownName(*name) +
                       "' as an indirect function, whose resolver would run before the room "
                       "starts: make it an ordinary function";
            }
            if (binding != STB_LOCAL && binding != STB_GLOBAL && binding != STB_WEAK &&
                binding != STB_GNU_UNIQUE) {
                return notObject + "the symbol '" + shownName(*name) +
                       "' has a binding the link does not know";
            }
            // The three special indexes name no entry of the section table. SHN_XINDEX, 0xffff,
            // always fails the range test, since the 16-bit section count cannot exceed it.
            const std::uint16_t where = symbol.st_shndx;
            if (where != SHN_UNDEF && where != SHN_ABS && where != SHN_COMMON &&
                where >= sections.size()) {
                return notObject + "the symbol '" + shownName(*name) + "' lies in no section of it";
            }
            // An undefined symbol is only a reference, so calling time() is allowed while defining
            // it is not. Weak and common symbols count as definitions here.
            if (binding != STB_LOCAL && where != SHN_UNDEF && runtimeName(*name, runtimeNames)) {
                return "defines '" + shownName(*name) +
                       "', a name that the C library uses: rename it or make it static";
            }
        }
        // Each relocation of a section that refers to this table.
        for (std::size_t r = 1; r < sections.size(); ++r) {
            const Elf64_Shdr& relocations = sections[r];
            if (relocations.sh_type != SHT_RELA || relocations.sh_link != i) {
                continue;
            }
            // With two entries of 24 bytes, at takes the values 0 and 24 and stops at 48. A size
            // that was no multiple would make the last read run past the section.
            for (std::uint64_t at = 0; at < relocations.sh_size; at += sizeof(Elf64_Rela)) {
                const Elf64_Rela relocation = *bytes.at<Elf64_Rela>(relocations.sh_offset + at);
                const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(relocation.r_info));
                // Index 0, a relocation without a symbol, passes as long as the table has its null
                // entry.
                if (ELF64_R_SYM(relocation.r_info) >= count) {
                    return notObject + "a relocation of " + sectionText(sectionNames[r]) +
                           " refers to no symbol";
                }
                if (!staticRelocation(type)) {
                    return "holds a relocation of type " + std::to_string(type) + " in " +
                           sectionText(sectionNames[r]) +
                           ", which the C library's start would apply: a strategy may not";
                }
            }
        }
    }
    return "";
}
