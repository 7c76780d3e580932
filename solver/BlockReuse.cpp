#include "solver/BlockReuse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// The grid step against the structure's largest coordinate.
constexpr double kGridSteps = 4398046511104.0;  // 2^42

uint64_t Mix(uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ull;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dull;
    h ^= h >> 33;
    return h;
}

struct ShapeKey {
    int64_t direction[3];
    int64_t length;
    uint64_t radiusBits;
    bool operator==(const ShapeKey& k) const {
        return direction[0] == k.direction[0] && direction[1] == k.direction[1] &&
               direction[2] == k.direction[2] && length == k.length && radiusBits == k.radiusBits;
    }
};

struct ShapeHash {
    size_t operator()(const ShapeKey& k) const {
        uint64_t h = Mix(static_cast<uint64_t>(k.direction[0]));
        h = Mix(h ^ static_cast<uint64_t>(k.direction[1]));
        h = Mix(h ^ static_cast<uint64_t>(k.direction[2]));
        h = Mix(h ^ static_cast<uint64_t>(k.length));
        return static_cast<size_t>(Mix(h ^ k.radiusBits));
    }
};

}  // namespace

PairKeys::PairKeys(const std::vector<KeySegment>& sources, const std::vector<KeySegment>& tests) {
    double scale = 0.0;
    bool finite = true;
    for (const std::vector<KeySegment>* list : {&sources, &tests})
        for (const KeySegment& s : *list)
            for (double v :
                 {s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z, s.length}) {
                finite = finite && std::isfinite(v);
                scale = std::max(scale, std::fabs(v));
            }
    // Keys of coordinates that are not numbers would mean nothing: no reuse then.
    if (!finite || !(scale > 0.0) || sources.size() != tests.size()) return;
    inverseGrid_ = kGridSteps / scale;

    // Numbers the shapes of a list; counts the segments whose shape some other segment has.
    auto compact = [this](const std::vector<KeySegment>& list, std::vector<Compact>& out,
                          int64_t& repeated) {
        std::unordered_map<ShapeKey, int32_t, ShapeHash> shapes;
        std::vector<int64_t> members;
        out.resize(list.size());
        for (size_t s = 0; s < list.size(); ++s) {
            const KeySegment& k = list[s];
            ShapeKey key{
                {Grid(k.end.x - k.start.x), Grid(k.end.y - k.start.y), Grid(k.end.z - k.start.z)},
                Grid(k.length),
                0};
            std::memcpy(&key.radiusBits, &k.radius, sizeof key.radiusBits);
            const auto found = shapes.emplace(key, static_cast<int32_t>(shapes.size())).first;
            if (static_cast<size_t>(found->second) == members.size()) members.push_back(0);
            ++members[static_cast<size_t>(found->second)];
            out[s] = {k.start.x, k.start.y, k.start.z, k.startPoint, k.endPoint, found->second};
        }
        repeated = 0;
        for (int64_t m : members)
            if (m > 1) repeated += m;
        return static_cast<int32_t>(shapes.size());
    };
    int64_t sourcesRepeated = 0, testsRepeated = 0;
    sourceShapes_ = compact(sources, sources_, sourcesRepeated);
    compact(tests, tests_, testsRepeated);
    // A pair can share its block only when both its segments share their shapes: pays when
    // that holds for about a quarter of the pairs or more.
    const int64_t n = static_cast<int64_t>(sources.size());
    worthwhile_ = n > 1 && 2 * std::min(sourcesRepeated, testsRepeated) >= n;
}

BlockClasses::BlockClasses(int64_t maxClasses) : maxClasses_(maxClasses) {
    // Reserved address space, touched only as classes are found.
    entries_.reserve(static_cast<size_t>(maxClasses));
}

int32_t BlockClasses::Find(const PairKey& key, uint64_t hash) const {
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t p = static_cast<size_t>(hash) & mask;; p = (p + 1) & mask) {
        const Slot& s = slots_[p];
        if (s.index < 0) return -1;
        if (s.hash == hash && entries_[static_cast<size_t>(s.index)].key == key) return s.index;
    }
}

void BlockClasses::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(std::max<size_t>(1024, 2 * old.size()), Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.index < 0) continue;
        size_t p = static_cast<size_t>(s.hash) & mask;
        while (slots_[p].index >= 0) p = (p + 1) & mask;
        slots_[p] = s;
    }
}

int32_t BlockClasses::Insert(const PairKey& key, uint64_t hash) {
    // At most half the slots in use.
    if (2 * (entries_.size() + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t p = static_cast<size_t>(hash) & mask;
    while (slots_[p].index >= 0) p = (p + 1) & mask;
    const int32_t index = static_cast<int32_t>(entries_.size());
    slots_[p] = {hash, index};
    entries_.push_back({key, PairBlock{}});
    return index;
}

int64_t MaxBlockClasses(int64_t segments) {
    return std::min(segments * segments, 65536 + 16 * segments);
}

double BlockClassesBytes(double segments) {
    const double classes = std::min(segments * segments, 65536 + 16 * segments);
    // A class's key and block, and up to six slots a class: the table is at most a quarter
    // full after it doubles, and the old table lives on while the new one is filled.
    return classes * (sizeof(PairBlock) + sizeof(PairKey) + 6.0 * 16);
}

int64_t BlockClassLimit(int64_t segments) {
    const char* v = std::getenv("ORBELIX_BLOCK_REUSE");
    if (v && *v) {
        char* end = nullptr;
        const long long n = std::strtoll(v, &end, 10);
        if (*end == '\0' && n >= 0) return std::min<int64_t>(n, MaxBlockClasses(segments));
    }
    return MaxBlockClasses(segments);
}
