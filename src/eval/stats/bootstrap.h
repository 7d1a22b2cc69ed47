#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vacuum {

// The paired bootstrap over rooms: resamples of the rooms drawn with
// replacement, the same on every run and every machine, shared by every
// interval that --compare prints and by the ranking's rank intervals.

// The seed of every bootstrap's draws: any constant, so that the draws repeat.
inline constexpr std::uint64_t bootstrapSeed = 0x5eed0fb00757a9;

// 32-bit random values from xoshiro256** (seeded through splitmix64), two
// from each 64-bit output: a generator fully defined here, so the draws are
// the same on every standard library and machine, and a fast one, since an
// interval takes up to drawBudget of them.
class Draws {
public:
    explicit Draws(std::uint64_t seed) {
        for (std::uint64_t& word : state_) {
            seed += 0x9e3779b97f4a7c15;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
            z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
            word = z ^ (z >> 31);
        }
    }

    // Returns a value from 0 to bound - 1, every one equally likely:
    // Lemire's multiply-and-reject. bound must be from 1 to 2^32 - 1.
    std::uint32_t below(std::uint32_t bound) {
        std::uint64_t product = std::uint64_t{next()} * bound;
        auto low = static_cast<std::uint32_t>(product);
        if (low < bound) {
            const std::uint32_t threshold = static_cast<std::uint32_t>(0u - bound) % bound;
            while (low < threshold) {
                product = std::uint64_t{next()} * bound;
                low = static_cast<std::uint32_t>(product);
            }
        }
        return static_cast<std::uint32_t>(product >> 32);
    }

private:
    std::uint32_t next() {
        if (haveLow_) {
            haveLow_ = false;
            return static_cast<std::uint32_t>(saved_);
        }
        saved_ = nextWord();
        haveLow_ = true;
        return static_cast<std::uint32_t>(saved_ >> 32);
    }

    static std::uint64_t rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t nextWord() {
        const std::uint64_t result = rotate(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotate(state_[3], 45);
        return result;
    }

    std::uint64_t state_[4] = {};
    std::uint64_t saved_ = 0;
    bool haveLow_ = false;
};

// Returns how many resamples an interval over that many rooms draws: 10000,
// or fewer above 20000 rooms, so that the draws stay near 2 * 10^8, but
// never fewer than 1000.
std::size_t bootstrapResamples(std::size_t rooms);

// Returns how many of `resamples` sorted values a 95% percentile interval
// leaves out at either end: 2.5% of them, resamples / 40.
constexpr std::size_t percentileTail(std::size_t resamples) {
    return resamples / 40;
}

// A confidence interval of a mean.
struct Interval {
    double low = 0;
    double high = 0;
};

// Draws the resamples that every bootstrap interval over `rooms` rooms is
// made of: bootstrapResamples(rooms) resamples of `rooms` rooms drawn with
// replacement, one after another from one Draws(bootstrapSeed). Calls
// visit(drawn) for each in turn, drawn[r] being how often room r was drawn.
// rooms must be from 1 to 2^32 - 1.
template <typename Visit>
void forEachResample(std::size_t rooms, Visit&& visit) {
    const std::size_t resamples = bootstrapResamples(rooms);
    const auto bound = static_cast<std::uint32_t>(rooms);
    Draws draws(bootstrapSeed);
    std::vector<std::uint32_t> drawn(rooms);
    for (std::size_t resample = 0; resample < resamples; ++resample) {
        std::fill(drawn.begin(), drawn.end(), 0);
        for (std::size_t draw = 0; draw < rooms; ++draw) {
            ++drawn[draws.below(bound)];
        }
        visit(std::span<const std::uint32_t>(drawn));
    }
}

// The width of forEachResampledSum's rows when it is known only as it runs.
inline constexpr std::size_t widthWhileRunning = 0;

// Sums the rows of the rooms over every resample that forEachResample draws:
// rows holds the rooms' rows one after another, `width` values each (Width
// of them when Width is not widthWhileRunning). Calls visit(sums) for each
// resample in turn, sums[k] being the sum over the rooms of value k of the
// room's row times how often the resample drew the room. Width is 1 to 3 or
// widthWhileRunning, the faster for narrow rows. rows must hold from 1 to
// 2^32 - 1 rooms, and no sum may pass 64 bits.
template <std::size_t Width, typename Value, typename Visit>
void forEachResampledSum(std::span<const Value> rows, std::size_t width, Visit&& visit) {
    const std::size_t rooms = rows.size() / width;
    std::vector<std::int64_t> sums(width);
    // The rows are summed in order, each times its count, rather than added
    // as the draws come: the same sums, reading memory in order, several
    // times faster once the rows outgrow the caches.
    forEachResample(rooms, [&](std::span<const std::uint32_t> drawn) {
        if constexpr (Width != widthWhileRunning) {
            // Sums in plain locals, which the compiler keeps in registers;
            // every room is added, as a branch costs more here than adding a
            // room not drawn.
            static_assert(Width <= 3, "narrow rows are of one to three values");
            std::int64_t first = 0;
            std::int64_t second = 0;
            std::int64_t third = 0;
            for (std::size_t room = 0; room < rooms; ++room) {
                const std::int64_t times = drawn[room];
                const Value* row = rows.data() + room * Width;
                first += times * row[0];
                if constexpr (Width >= 2) {
                    second += times * row[1];
                }
                if constexpr (Width == 3) {
                    third += times * row[2];
                }
            }
            const std::array<std::int64_t, 3> local = {first, second, third};
            std::copy(local.begin(), local.begin() + Width, sums.begin());
        } else {
            // Wide rows: the rooms not drawn (about a third) are skipped.
            std::fill(sums.begin(), sums.end(), 0);
            for (std::size_t room = 0; room < rooms; ++room) {
                const std::int64_t times = drawn[room];
                if (times == 0) {
                    continue;
                }
                const Value* row = rows.data() + room * width;
                for (std::size_t k = 0; k < width; ++k) {
                    sums[k] += times * row[k];
                }
            }
        }
        visit(std::span<const std::int64_t>(sums));
    });
}

// Returns the 95% percentile ends of the values, one per resample: the
// values percentileTail() from either end. Sorts the values; they must not
// be empty.
template <typename Value>
std::pair<Value, Value> percentileEnds(std::vector<Value>& values) {
    const std::size_t tail = percentileTail(values.size());
    std::sort(values.begin(), values.end());
    return {values[tail], values[values.size() - 1 - tail]};
}

// Returns the 95% percentile interval of a mean over `rooms` rooms from its
// resampled sums, one per resample: percentileEnds() of the sums, over
// `rooms`. Sorts the sums; they must not be empty.
Interval percentileInterval(std::vector<std::int64_t>& sums, std::size_t rooms);

// Returns the 95% percentile bootstrap interval of the mean of the values:
// bootstrapResamples(values.size()) resamples of as many values drawn with
// replacement, from a generator of fixed seed and fully defined here, so the
// same values always give the same interval. The values must not be empty,
// nor more than 2^32 - 1.
Interval bootstrapInterval(std::span<const std::int64_t> values);

}  // namespace vacuum
