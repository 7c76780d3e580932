// Points hashed into a grid of cubes, so that the deck reader finds the segment ends near a
// point without comparing every pair: NEC-2 joins ends closer than a tolerance, and a deck of
// many thousand segments would otherwise cost a quadratic search.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "io/nec/NecConstants.h"

namespace nec {

// The distance NEC-2 compares with its joining tolerance: summed over the three axes.
inline double L1(const Vec& a, const Vec& b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

// Points hashed into cubes of side `cell`: every point within L1 distance `cell` of a point
// lies in its cube or in one of the 26 around it.
class PointGrid {
public:
    explicit PointGrid(double cell = 1.0) : cell_(cell > 0 && std::isfinite(cell) ? cell : 1.0) {}
    void Add(const Vec& p, std::size_t id) { cells_[Key(p)].push_back(id); }
    // Calls f(id) for the points near p until it returns true; whether one did. The cube of p
    // comes first, where a point that has a partner mostly finds it.
    template <typename F>
    bool AnyNear(const Vec& p, F f) const {
        const Cell k = Key(p);
        auto inCell = [&](long long dx, long long dy, long long dz) {
            const auto it = cells_.find({k[0] + dx, k[1] + dy, k[2] + dz});
            if (it == cells_.end()) return false;
            for (std::size_t id : it->second)
                if (f(id)) return true;
            return false;
        };
        if (inCell(0, 0, 0)) return true;
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz)
                    if ((dx != 0 || dy != 0 || dz != 0) && inCell(dx, dy, dz)) return true;
        return false;
    }
    template <typename F>
    void ForNear(const Vec& p, F f) const {
        const Cell k = Key(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto it = cells_.find({k[0] + dx, k[1] + dy, k[2] + dz});
                    if (it == cells_.end()) continue;
                    for (std::size_t id : it->second) f(id);
                }
    }

private:
    using Cell = std::array<long long, 3>;
    struct Hash {
        std::size_t operator()(const Cell& c) const {
            uint64_t h = 1469598103934665603ull;
            for (long long v : c) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
            return static_cast<std::size_t>(h);
        }
    };
    // Far coordinates share the outermost cells; they are compared one by one there.
    long long Index(double v) const {
        const double q = std::floor(v / cell_);
        if (!(q > -4e18)) return -4000000000000000000ll;
        if (!(q < 4e18)) return 4000000000000000000ll;
        return static_cast<long long>(q);
    }
    Cell Key(const Vec& p) const { return {Index(p.x), Index(p.y), Index(p.z)}; }
    double cell_;
    std::unordered_map<Cell, std::vector<std::size_t>, Hash> cells_;
};

}  // namespace nec
