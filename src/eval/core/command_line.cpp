#include "command_line.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace vacuum {

namespace {

// Returns the edits (a letter inserted, deleted, replaced, or two neighbours
// swapped) that turn one word into the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: before the last, the last, and this one.
    std::vector<std::size_t> twoBack(b.size() + 1);
    std::vector<std::size_t> back(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        back[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t replace = back[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({back[j] + 1, row[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            }
        }
        twoBack.swap(back);
        back.swap(row);
    }
    return back[b.size()];
}

}  // namespace

bool readNumber(std::string_view text, std::uint64_t least, std::uint64_t most,
                std::uint64_t& value) {
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        parsed < least || parsed > most) {
        return false;
    }
    value = parsed;
    return true;
}

std::string_view nearestOption(std::string_view unknown, std::span<const std::string_view> known) {
    const auto bare = [](std::string_view name) {
        return name.substr(std::min(name.find_first_not_of('-'), name.size()));
    };
    std::string_view nearest;
    std::size_t least = std::numeric_limits<std::size_t>::max();
    for (const std::string_view name : known) {
        const std::size_t distance = editDistance(bare(unknown), bare(name));
        const std::size_t longer = std::max(bare(unknown).size(), bare(name).size());
        if (distance < least && distance <= std::max<std::size_t>(1, longer / 3)) {
            nearest = name;
            least = distance;
        }
    }
    return nearest;
}

std::uint64_t usableCores() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    const int count = CPU_COUNT(&cores);
    return count > 0 ? static_cast<std::uint64_t>(count) : 1;
}

}  // namespace vacuum
