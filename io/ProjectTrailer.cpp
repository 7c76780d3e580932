#include "io/ProjectTrailer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/OptionRules.h"

const char kTrailerMagic[8] = {'O', 'R', 'B', 'X', '-', 'E', 'X', 'T'};

namespace {

class Out {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v) {
        uint64_t u = 0;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    void C(const mxComplex& z) {
        F64(z.re);
        F64(z.im);
    }
    void Text(const std::string& t) {
        U32(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    }
    std::vector<uint8_t> b;
};

class In {
public:
    In(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool U32(uint32_t& v) {
        if (n_ - at_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(d_[at_ + static_cast<size_t>(i)]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F64(double& v) {
        if (n_ - at_ < 8) return false;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= static_cast<uint64_t>(d_[at_ + static_cast<size_t>(i)]) << (8 * i);
        std::memcpy(&v, &u, 8);
        at_ += 8;
        return true;
    }
    bool C(mxComplex& z) { return F64(z.re) && F64(z.im); }
    bool Text(std::string& t) {
        uint32_t len = 0;
        if (!U32(len) || n_ - at_ < len) return false;
        t.assign(reinterpret_cast<const char*>(d_ + at_), len);
        at_ += len;
        return true;
    }
    // True when count items of at least each bytes can still follow.
    bool Holds(uint64_t count, size_t each) const {
        return count <= (n_ - at_) / (each ? each : 1);
    }
    bool AtEnd() const { return at_ == n_; }
    // The next n bytes, stepped over; null when they are not all there.
    const uint8_t* Take(size_t n) {
        if (n_ - at_ < n) return nullptr;
        const uint8_t* p = d_ + at_;
        at_ += n;
        return p;
    }
    size_t Offset() const { return at_; }

private:
    const uint8_t* d_;
    size_t n_;
    size_t at_ = 0;
};

std::vector<uint8_t> EncodeSweepDefinition(const SweepDefinition& s) {
    Out o;
    o.F64(s.startMHz);
    o.F64(s.stopMHz);
    o.I32(s.count);
    o.U32(static_cast<uint32_t>(s.frequenciesMHz.size()));
    for (double f : s.frequenciesMHz) o.F64(f);
    o.F64(s.referenceImpedance);
    o.U32(s.keepPatterns ? 1u : 0u);
    return std::move(o.b);
}

bool DecodeSweepDefinition(const std::vector<uint8_t>& p, SweepDefinition& s) {
    In in(p.data(), p.size());
    uint32_t listed = 0, flags = 0;
    if (!in.F64(s.startMHz) || !in.F64(s.stopMHz) || !in.I32(s.count) || !in.U32(listed) ||
        !in.Holds(listed, 8))
        return false;
    s.frequenciesMHz.resize(listed);
    for (double& f : s.frequenciesMHz)
        if (!in.F64(f)) return false;
    if (!in.F64(s.referenceImpedance) || !in.U32(flags) || flags > 1 || !in.AtEnd()) return false;
    s.keepPatterns = flags != 0;
    return true;
}

// The figures of every point; the full per-point results of a sweep that kept them are not
// stored (a reopened sweep shows its figures, and a new run makes the patterns again).
std::vector<uint8_t> EncodeSweepResults(const SweepData& s) {
    Out o;
    o.U32(static_cast<uint32_t>(s.points.size()));
    o.I32(s.ports);
    o.F64(s.referenceImpedance);
    o.I32(s.segmentCount);
    o.U32(s.partial ? 1u : 0u);
    o.U32(static_cast<uint32_t>(s.input));
    o.U32(static_cast<uint32_t>(s.input >> 32));
    const size_t g = static_cast<size_t>(s.ports);
    for (size_t k = 0; k < s.points.size(); ++k) {
        const SweepPoint& p = s.points[k];
        o.I32(k < s.pointIndex.size() ? s.pointIndex[k] : static_cast<int32_t>(k));
        o.F64(p.frequencyMHz);
        for (size_t i = 0; i < g; ++i) {
            o.C(p.inputImpedance[i]);
            o.C(p.reflection[i]);
            o.F64(p.vswr[i]);
            o.F64(p.returnLossDb[i]);
        }
        for (double v : {p.inputPower, p.radiatedPower, p.dissipatedPower, p.efficiency, p.gain,
                         p.directivity, p.thetaMax, p.phiMax, p.frontToBackDb})
            o.F64(v);
        for (const std::vector<mxComplex>* m : {&p.z, &p.y, &p.s})
            for (size_t i = 0; i < g * g; ++i) o.C((*m)[i]);
        o.U32(static_cast<uint32_t>(p.warnings.size()));
        for (const std::string& w : p.warnings) o.Text(w);
    }
    return std::move(o.b);
}

bool DecodeSweepResults(const std::vector<uint8_t>& bytes, SweepData& s) {
    In in(bytes.data(), bytes.size());
    uint32_t count = 0, flags = 0;
    if (!in.U32(count) || !in.I32(s.ports) || !in.F64(s.referenceImpedance) ||
        !in.I32(s.segmentCount) || !in.U32(flags) || flags > 1 || s.ports < 0 || s.ports > 65535)
        return false;
    s.partial = flags != 0;
    uint32_t low = 0, high = 0;
    if (!in.U32(low) || !in.U32(high)) return false;
    s.input = static_cast<uint64_t>(high) << 32 | low;
    const size_t g = static_cast<size_t>(s.ports);
    // The smallest point: index, frequency, the per-port and scalar figures, the matrices and
    // the warning count.
    const size_t pointBytes = 4 + 8 + g * 48 + 9 * 8 + 3 * g * g * 16 + 4;
    if (!in.Holds(count, pointBytes)) return false;
    s.points.resize(count);
    s.pointIndex.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        SweepPoint& p = s.points[k];
        if (!in.I32(s.pointIndex[k]) || !in.F64(p.frequencyMHz)) return false;
        p.inputImpedance.resize(g);
        p.reflection.resize(g);
        p.vswr.resize(g);
        p.returnLossDb.resize(g);
        for (size_t i = 0; i < g; ++i)
            if (!in.C(p.inputImpedance[i]) || !in.C(p.reflection[i]) || !in.F64(p.vswr[i]) ||
                !in.F64(p.returnLossDb[i]))
                return false;
        for (double* v : {&p.inputPower, &p.radiatedPower, &p.dissipatedPower, &p.efficiency,
                          &p.gain, &p.directivity, &p.thetaMax, &p.phiMax, &p.frontToBackDb})
            if (!in.F64(*v)) return false;
        for (std::vector<mxComplex>* m : {&p.z, &p.y, &p.s}) {
            m->resize(g * g);
            for (mxComplex& z : *m)
                if (!in.C(z)) return false;
        }
        uint32_t warnings = 0;
        if (!in.U32(warnings) || !in.Holds(warnings, 4)) return false;
        p.warnings.resize(warnings);
        for (std::string& w : p.warnings)
            if (!in.Text(w)) return false;
    }
    return in.AtEnd();
}

bool HasWireRadii(const Dataset& d) {
    for (int32_t w = 0; w < d.wires.size; ++w)
        if (d.wires.data[w].radius != 0) return true;
    return false;
}

bool HasLoadTypes(const Dataset& d) {
    for (int32_t k = 0; k < d.loads.size; ++k)
        if (d.loads.data[k].type != LoadType::Series) return true;
    return false;
}

std::vector<uint8_t> EncodeWireRadii(const Dataset& d) {
    Out o;
    o.U32(static_cast<uint32_t>(d.wires.size));
    for (int32_t w = 0; w < d.wires.size; ++w) o.F64(d.wires.data[w].radius);
    return std::move(o.b);
}

// One radius a wire, each 0 or a positive finite number of metres.
bool DecodeWireRadii(const std::vector<uint8_t>& p, Dataset& d) {
    In in(p.data(), p.size());
    uint32_t count = 0;
    if (!in.U32(count) || count != static_cast<uint32_t>(d.wires.size) || !in.Holds(count, 8))
        return false;
    for (int32_t w = 0; w < d.wires.size; ++w) {
        double radius = 0;
        if (!in.F64(radius) || !(radius >= 0) || !std::isfinite(radius)) return false;
        d.wires.data[w].radius = radius;
    }
    return in.AtEnd();
}

std::vector<uint8_t> EncodeLoadTypes(const Dataset& d) {
    Out o;
    o.U32(static_cast<uint32_t>(d.loads.size));
    for (int32_t k = 0; k < d.loads.size; ++k) {
        o.U32(static_cast<uint32_t>(d.loads.data[k].type));
        o.F64(d.loads.data[k].reactance);
    }
    return std::move(o.b);
}

// One type and reactance a load: a known type, a finite reactance.
bool DecodeLoadTypes(const std::vector<uint8_t>& p, Dataset& d) {
    In in(p.data(), p.size());
    uint32_t count = 0;
    if (!in.U32(count) || count != static_cast<uint32_t>(d.loads.size) || !in.Holds(count, 12))
        return false;
    for (int32_t k = 0; k < d.loads.size; ++k) {
        uint32_t type = 0;
        double reactance = 0;
        if (!in.U32(type) || type > static_cast<uint32_t>(LoadType::Fixed) || !in.F64(reactance) ||
            !std::isfinite(reactance))
            return false;
        d.loads.data[k].type = static_cast<LoadType>(type);
        d.loads.data[k].reactance = reactance;
    }
    return in.AtEnd();
}

std::vector<uint8_t> EncodeGround(const SimulationOptions& options) {
    Out o;
    o.U32(static_cast<uint32_t>(options.groundType));
    o.F64(options.groundPermittivity);
    o.F64(options.groundConductivity);
    return std::move(o.b);
}

bool DecodeGround(const std::vector<uint8_t>& bytes, SimulationOptions& options) {
    In in(bytes.data(), bytes.size());
    uint32_t type = 0;
    double permittivity = 0, conductivity = 0;
    if (!in.U32(type) || !in.F64(permittivity) || !in.F64(conductivity) || !in.AtEnd()) return false;
    if (type < 1 || type > 2) return false;
    SimulationOptions o = options;
    o.groundType = static_cast<GroundType>(type);
    o.groundPermittivity = permittivity;
    o.groundConductivity = conductivity;
    if (!CheckGroundOptions(o, OptionUse::Stored).ok) return false;
    options = o;
    return true;
}

void AddChunk(Out& o, uint32_t tag, int32_t dataset, const std::vector<uint8_t>& payload) {
    o.U32(tag);
    o.I32(dataset);
    o.U32(static_cast<uint32_t>(payload.size()));
    o.b.insert(o.b.end(), payload.begin(), payload.end());
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t size) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> EncodeTrailer(const Project& project) {
    return EncodeTrailer(project.datasets, project.extensionChunks);
}

std::vector<uint8_t> EncodeTrailer(const mxDatasetArray& datasets,
                                   const std::vector<ExtensionChunk>& projectChunks) {
    Out chunks;
    uint32_t count = 0;
    for (const ExtensionChunk& c : projectChunks) {
        AddChunk(chunks, c.tag, -1, c.payload);
        ++count;
    }
    for (int32_t i = 0; i < datasets.size; ++i) {
        const Dataset& d = datasets.data[i];
        if (d.sweep) {
            AddChunk(chunks, kSweepDefinitionTag, i, EncodeSweepDefinition(*d.sweep));
            ++count;
        }
        // Figures of a dataset that has changed since they were computed are not saved.
        if (d.sweepResults &&
            (d.sweepResults->input == 0 || d.sweepResults->input == InputFingerprint(d))) {
            AddChunk(chunks, kSweepResultsTag, i, EncodeSweepResults(*d.sweepResults));
            ++count;
        }
        if (HasWireRadii(d)) {
            AddChunk(chunks, kWireRadiiTag, i, EncodeWireRadii(d));
            ++count;
        }
        if (HasLoadTypes(d)) {
            AddChunk(chunks, kLoadTypesTag, i, EncodeLoadTypes(d));
            ++count;
        }
        if (d.options.groundType != GroundType::None) {
            AddChunk(chunks, kGroundTag, i, EncodeGround(d.options));
            ++count;
        }
        uint64_t elements = 0;
        for (const ExtensionChunk& c : d.extensionChunks) {
            // A chunk about the element tables as they were read goes only with those tables.
            if (!c.SafeToCopy() && c.elements != 0) {
                if (elements == 0) elements = ElementsFingerprint(d);
                if (c.elements != elements) continue;
            }
            AddChunk(chunks, c.tag, i, c.payload);
            ++count;
        }
    }
    if (count == 0) return {};
    Out o;
    o.b.assign(kTrailerMagic, kTrailerMagic + sizeof kTrailerMagic);
    o.U32(kTrailerVersion);
    o.U32(count);
    o.b.insert(o.b.end(), chunks.b.begin(), chunks.b.end());
    o.U32(Crc32(o.b.data(), o.b.size()));
    return std::move(o.b);
}

bool DecodeTrailer(const uint8_t* bytes, size_t size, mxDatasetArray& datasets,
                   std::vector<ExtensionChunk>& projectChunks) {
    if (size < sizeof kTrailerMagic || std::memcmp(bytes, kTrailerMagic, sizeof kTrailerMagic) != 0)
        return true;
    // The CRC covers all but its own four bytes.
    if (size < sizeof kTrailerMagic + 12) return false;
    In crcIn(bytes + size - 4, 4);
    uint32_t crc = 0;
    crcIn.U32(crc);
    if (Crc32(bytes, size - 4) != crc) return false;
    In in(bytes + sizeof kTrailerMagic, size - sizeof kTrailerMagic - 4);
    uint32_t version = 0, count = 0;
    if (!in.U32(version) || version < 1 || !in.U32(count) || !in.Holds(count, 12)) return false;
    std::vector<ExtensionChunk> project;
    std::vector<uint32_t> seenElementChunks(static_cast<size_t>(std::max(datasets.size, 0)), 0);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t tag = 0, length = 0;
        int32_t index = 0;
        if (!in.U32(tag) || !in.I32(index) || !in.U32(length)) return false;
        const uint8_t* payload = in.Take(length);
        if (!payload || index < -1 || index >= datasets.size) return false;
        ExtensionChunk chunk;
        chunk.tag = tag;
        chunk.payload.assign(payload, payload + length);
        if (index < 0) {
            project.push_back(std::move(chunk));
            continue;
        }
        Dataset& d = datasets.data[index];
        if (tag == kSweepDefinitionTag) {
            SweepDefinition def;
            if (d.sweep || !DecodeSweepDefinition(chunk.payload, def)) return false;
            d.sweep = std::move(def);
        } else if (tag == kSweepResultsTag) {
            SweepData data;
            if (d.sweepResults || !DecodeSweepResults(chunk.payload, data)) return false;
            d.sweepResults = std::move(data);
        } else if (tag == kWireRadiiTag || tag == kLoadTypesTag) {
            // At most one of each a dataset.
            const uint32_t bit = tag == kWireRadiiTag ? 1u : 2u;
            uint32_t& seen = seenElementChunks[static_cast<size_t>(index)];
            if ((seen & bit) != 0) return false;
            seen |= bit;
            if (!(tag == kWireRadiiTag ? DecodeWireRadii(chunk.payload, d)
                                       : DecodeLoadTypes(chunk.payload, d)))
                return false;
        } else if (tag == kGroundTag) {
            if (d.options.groundType != GroundType::None || !DecodeGround(chunk.payload, d.options))
                return false;
        } else {
            d.extensionChunks.push_back(std::move(chunk));
        }
    }
    if (!in.AtEnd()) return false;
    // The chunks this program does not know go with the element tables as the whole trailer
    // left them (the per-wire radii and load types of the chunks above among them).
    for (int32_t i = 0; i < datasets.size; ++i) {
        Dataset& d = datasets.data[i];
        if (d.extensionChunks.empty()) continue;
        const uint64_t elements = ElementsFingerprint(d);
        for (ExtensionChunk& c : d.extensionChunks) c.elements = elements;
    }
    projectChunks = std::move(project);
    return true;
}
