#include "model/SweepData.h"

#include <cmath>

size_t SweepDefinition::PointCount() const {
    if (!frequenciesMHz.empty()) return frequenciesMHz.size();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

std::vector<double> SweepDefinition::Frequencies() const {
    if (PointCount() > static_cast<size_t>(kMaxSweepPoints)) return {};
    if (!frequenciesMHz.empty()) return frequenciesMHz;
    std::vector<double> f;
    if (count <= 0) return f;
    f.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        // Each point from the ends, not by accumulating steps: the last one is stopMHz exactly.
        f.push_back(count == 1
                        ? startMHz
                        : startMHz + (stopMHz - startMHz) * static_cast<double>(k) / (count - 1));
    }
    if (count > 1) f.back() = stopMHz;
    return f;
}

double SweepPoint::GainDbi() const {
    return 10.0 * std::log10(gain);
}
double SweepPoint::DirectivityDbi() const {
    return 10.0 * std::log10(directivity);
}

const SweepPointPattern* SweepData::PatternOf(int32_t point) const {
    for (const SweepPointPattern& p : patterns)
        if (p.point == point) return &p;
    return nullptr;
}
