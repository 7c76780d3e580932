// Classes of segment pairs whose 2 x 2 reaction blocks are equal because their relative
// geometry is: the same source segment (direction vector, length, radius), the same test
// segment, the same offset between them and the same shared points. The reactions are
// invariant under translation, so the fill computes one block per class and uses it for every
// pair of the class: a uniform straight wire has about 2N classes of its N^2 pairs, an array of
// identical elements a few per element pair offset.
//
// Coordinates enter the keys on a grid much finer than any physical scale of the structure
// (2^-42 of its largest coordinate) and much coarser than the rounding of computed points
// (2^-52 of it), so that the pairs of a computed uniform wire fall in one class; a pair whose
// value straddles a grid boundary forms a class of its own, which is correct and only reuses
// less.
#pragma once

#include <cstdint>
#include <vector>

#include "model/mxVector.h"
#include "solver/PairReaction.h"

// What a block depends on of one segment besides the context common to all pairs.
struct KeySegment {
    mxDoubleVector start, end;
    int32_t startPoint = 0, endPoint = 0;  // point numbers (images carry their own)
    double length = 0.0;
    double radius = 0.0;
};

// The class of the ordered pair (source i, test j).
struct PairKey {
    int64_t offset[3] = {0, 0, 0};  // test start minus source start, in grid units
    int32_t sourceShape = 0, testShape = 0;
    // Bit 8: i == j; bits 4-7: the point numbers source j shares with test i; bits 0-3 those
    // source i shares with test j (start-start, start-end, end-start, end-end).
    uint32_t topology = 0;
    uint32_t unused = 0;

    bool operator==(const PairKey& k) const {
        return offset[0] == k.offset[0] && offset[1] == k.offset[1] && offset[2] == k.offset[2] &&
               sourceShape == k.sourceShape && testShape == k.testShape && topology == k.topology;
    }
    uint64_t Hash() const {
        uint64_t h = static_cast<uint64_t>(offset[0]) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(offset[1]) * 0xC2B2AE3D27D4EB4Full;
        h ^= static_cast<uint64_t>(offset[2]) * 0x165667B19E3779F9ull;
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(sourceShape)) << 32 |
              static_cast<uint32_t>(testShape)) *
             0x27D4EB2F165667C5ull;
        h ^= static_cast<uint64_t>(topology) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        h *= 0x7fb5d329728ea185ull;
        h ^= h >> 27;
        return h;
    }
};

// Keys of the pairs of source segments (the real ones) with test segments (the same list for
// the direct reactions, the images of the sources for a ground pass: test j is then the
// image of source j).
class PairKeys {
public:
    PairKeys(const std::vector<KeySegment>& sources, const std::vector<KeySegment>& tests);

    // Whether keying pays: at least half the segments share their shape with another one (so
    // that about a quarter of the pairs or more may share a block). An irregular structure,
    // where nearly every segment has its own shape, has nothing to reuse and skips the keys
    // altogether.
    bool Worthwhile() const { return worthwhile_; }
    int32_t SourceShapeCount() const { return sourceShapes_; }

    PairKey Key(int32_t i, int32_t j) const {
        const Compact& s = sources_[static_cast<size_t>(i)];
        const Compact& t = tests_[static_cast<size_t>(j)];
        PairKey k;
        k.offset[0] = Grid(t.x - s.x);
        k.offset[1] = Grid(t.y - s.y);
        k.offset[2] = Grid(t.z - s.z);
        k.sourceShape = s.shape;
        k.testShape = t.shape;
        const Compact& sj = sources_[static_cast<size_t>(j)];
        const Compact& ti = tests_[static_cast<size_t>(i)];
        k.topology = (i == j ? 256u : 0u) | Shared(sj, ti) << 4 | Shared(s, t);
        return k;
    }

private:
    struct Compact {
        double x, y, z;  // start point
        int32_t startPoint, endPoint, shape;
    };
    static uint32_t Shared(const Compact& a, const Compact& b) {
        return static_cast<uint32_t>(a.startPoint == b.startPoint) |
               static_cast<uint32_t>(a.startPoint == b.endPoint) << 1 |
               static_cast<uint32_t>(a.endPoint == b.startPoint) << 2 |
               static_cast<uint32_t>(a.endPoint == b.endPoint) << 3;
    }
    // Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude to the
    // nearest integer (ties to even) without a library call.
    int64_t Grid(double v) const {
        constexpr double kRoundingShift = 6755399441055744.0;
        return static_cast<int64_t>((v * inverseGrid_ + kRoundingShift) - kRoundingShift);
    }

    std::vector<Compact> sources_, tests_;
    double inverseGrid_ = 0.0;
    int32_t sourceShapes_ = 0;
    bool worthwhile_ = false;
};

// The classes found so far, each with its block: an open-addressing table of keys. Lookups
// may run concurrently with each other, insertions only alone.
class BlockClasses {
public:
    explicit BlockClasses(int64_t maxClasses);

    // Index of the key's class, or -1.
    int32_t Find(const PairKey& key, uint64_t hash) const;
    // Adds the class of a key not yet present and returns its index; its block is to be set.
    int32_t Insert(const PairKey& key, uint64_t hash);
    bool Full() const { return static_cast<int64_t>(entries_.size()) >= maxClasses_; }
    // Classes that can still be added.
    int64_t Room() const { return maxClasses_ - static_cast<int64_t>(entries_.size()); }
    int64_t Size() const { return static_cast<int64_t>(entries_.size()); }

    // Whether class c (or -1) is the key's: a guess checked without the table.
    bool Is(int32_t c, const PairKey& key) const {
        return c >= 0 && entries_[static_cast<size_t>(c)].key == key;
    }

    PairBlock& Block(int32_t c) { return entries_[static_cast<size_t>(c)].block; }
    const PairBlock& Block(int32_t c) const { return entries_[static_cast<size_t>(c)].block; }

private:
    struct Slot {
        uint64_t hash = 0;
        int32_t index = -1;  // -1: empty
    };
    // A class's key beside its block: the check of a found key and the block's use that
    // follows touch neighbouring memory.
    struct Entry {
        PairKey key;
        PairBlock block;
    };
    void Grow();

    int64_t maxClasses_;
    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
};

// At most this many classes are kept for a structure of the given segment count; a pair of a
// class beyond it takes its own block. Bytes that many classes take at most (their blocks and
// the table at its largest).
int64_t MaxBlockClasses(int64_t segments);
double BlockClassesBytes(double segments);

// The most classes the fill keeps: MaxBlockClasses, or the count ORBELIX_BLOCK_REUSE gives
// (0: none, every block computed on its own, to compare with; a small count tries the fill
// with a full table).
int64_t BlockClassLimit(int64_t segments);
