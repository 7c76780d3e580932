// The program cards of a deck that this program models: EX (voltage sources), LD (loads and
// the wire conductivity), GN (the ground), FR (the frequency or a sweep), RP (the pattern
// steps), XQ, and the kernel card EK. Sources and loads are requests on NEC-2 segments here;
// the model places them (NecDeckModel.cpp).
#include <cmath>

#include "io/nec/NecDeckReader.h"
#include "model/NumberText.h"

namespace nec {

// The 0-based absolute numbers of segments m..last of tag (tag 0: absolute numbers m..last;
// m = 0: every segment of the tag, or of the structure).
bool DeckReader::Segments(const Card& c, long tag, long m, long last,
                          std::vector<std::size_t>& out) {
    out.clear();
    std::vector<std::size_t> ofTag;
    for (std::size_t i = 0; i < segments_.size(); ++i)
        if (tag == 0 || segments_[i].tag == tag) ofTag.push_back(i);
    if (tag != 0 && ofTag.empty()) return Refuse(c, FormatC("no segment has tag %ld.", tag));
    if (m <= 0) {
        out = ofTag;
        return true;
    }
    if (last < m) last = m;
    if (static_cast<std::size_t>(last) > ofTag.size()) {
        if (tag == 0) return Refuse(c, FormatC("the structure has no segment %ld.", last));
        return Refuse(c, FormatC("tag %ld has no segment %ld.", tag, last));
    }
    for (long k = m; k <= last; ++k) out.push_back(ofTag[static_cast<std::size_t>(k - 1)]);
    return true;
}

bool DeckReader::IgnoredAfterRun(const Card& c) {
    Warn(c,
         "it changes the model after the first execution (XQ or RP); this program models "
         "one configuration; card ignored.");
    return true;
}

bool DeckReader::ReadKernel(const CardRule&, const Card& c, const Fields&) {
    // EK -1 switches the extended kernel off, which is what this program does anyway.
    Fields f;
    std::string error;
    if (ReadFields(c, FieldLayout::Program, symbols_, f, error) && f.i[0] == -1) return true;
    Warn(c,
         "the extended thin-wire kernel is not used: this program has its own current "
         "modes; card skipped.");
    return true;
}

bool DeckReader::ReadExecute(const CardRule&, const Card&, const Fields&) {
    executed_ = true;
    return true;
}

bool DeckReader::ReadExcitation(const CardRule&, const Card& c, const Fields& f) {
    if (f.i[0] != 0)
        return Refuse(c, FormatC("excitation type %ld cannot be modelled; only voltage sources "
                                 "(type 0) can.",
                                 f.i[0]));
    if (executed_) return IgnoredAfterRun(c);
    std::vector<std::size_t> seg;
    if (f.i[2] <= 0) return Refuse(c, "the source needs a segment number of 1 or more.");
    if (!Segments(c, f.i[1], f.i[2], f.i[2], seg)) return false;
    for (const SourceRequest& s : sources_)
        if (s.segment == seg[0])
            return Refuse(c, FormatC("a second source on segment %zu; one segment carries one "
                                     "source.",
                                     seg[0] + 1));
    sources_.push_back({c.line, seg[0], {f.f[0], f.f[1]}});
    return true;
}

bool DeckReader::ReadLoad(const CardRule&, const Card& c, const Fields& f) {
    if (executed_) return IgnoredAfterRun(c);
    const long type = f.i[0];
    if (type == -1) {
        loads_.clear();
        sigma_.clear();
        conductivityLine_ = 0;
        return true;
    }
    if (type == 2 || type == 3)
        return Refuse(c, "loads per unit length (types 2 and 3) cannot be modelled.");
    if (type < 0 || type > 5) return Refuse(c, FormatC("load type %ld is not known.", type));
    // The program's loads, like its project file, hold no negative R, L or C (NEC-2 takes one
    // as an active element). LD 4 gives R and X, and only R is bounded.
    static const char* const kElements[3] = {"resistance", "inductance", "capacitance"};
    static const char* const kUnits[3] = {"ohms", "H", "F"};
    const int bounded = type == 5 ? 0 : type == 4 ? 1 : 3;
    for (int k = 0; k < bounded; ++k)
        if (f.f[k] < 0)
            return Refuse(c, FormatC("the %s (field %d) is %g %s; a load's resistance, inductance "
                                     "and capacitance must be 0 or more.",
                                     kElements[k], k + 5, f.f[k], kUnits[k]));
    std::vector<std::size_t> seg;
    if (!Segments(c, f.i[1], f.i[2], f.i[3], seg)) return false;
    if (type == 5) {
        if (!(f.f[0] > 0)) return Refuse(c, "the wire conductivity must be positive.");
        if (sigma_.empty()) {
            sigma_.assign(segments_.size(), 0.0);
            conductivityLine_ = c.line;
        }
        for (std::size_t s : seg) sigma_[s] = f.f[0];
        return true;
    }
    // Loads beyond the bound on segments could only come from many cards loading the same
    // segments again; they are refused before they are stored.
    if (loads_.size() + seg.size() > mostSegments_)
        return Refuse(c, FormatC("the deck's loads would number %zu, far more than can be "
                                 "computed.",
                                 loads_.size() + seg.size()));
    for (std::size_t s : seg) {
        LoadRequest l;
        l.line = c.line;
        l.segment = s;
        if (type == 4) {
            l.type = LoadType::Fixed;
            l.r = f.f[0];
            l.x = f.f[1];
        } else {
            l.type = type == 0 ? LoadType::Series : LoadType::Parallel;
            l.r = f.f[0];
            l.l = f.f[1];
            l.c = f.f[2];
        }
        loads_.push_back(l);
    }
    return true;
}

bool DeckReader::ReadGround(const CardRule&, const Card& c, const Fields& f) {
    if (executed_) return IgnoredAfterRun(c);
    const long type = f.i[0];
    if (type == -1) {
        ground_ = GroundType::None;
        return true;
    }
    if (f.i[1] > 0) return Refuse(c, "a radial-wire ground screen cannot be modelled.");
    if (type == 1) {
        ground_ = GroundType::Perfect;
        return true;
    }
    if (type != 0 && type != 2) return Refuse(c, FormatC("ground type %ld is not known.", type));
    if (!(f.f[0] >= 1) || !(f.f[1] >= 0))
        return Refuse(c,
                      "the ground needs a relative permittivity of 1 or more and a "
                      "conductivity of 0 or more.");
    ground_ = GroundType::Finite;
    groundPermittivity_ = f.f[0];
    groundConductivity_ = f.f[1];
    if (type == 2)
        Warn(c, "the Sommerfeld ground is approximated by the reflection-coefficient method.");
    if (f.f[2] != 0 || f.f[3] != 0 || f.f[4] != 0 || f.f[5] != 0)
        Warn(c, "the second medium of the far field is not used.");
    return true;
}

bool DeckReader::ReadFrequency(const CardRule&, const Card& c, const Fields& f) {
    const long steps = f.i[1] > 0 ? f.i[1] : 1;
    if (steps > 100000)
        return Refuse(c, FormatC("%ld frequencies are more than can be swept.", steps));
    std::vector<double> points;
    double fr = f.f[0];
    for (long k = 0; k < steps; ++k) {
        if (!(fr > 0 && fr <= 1e6) || !std::isfinite(fr))
            return Refuse(c, FormatC("the frequency %g MHz is not usable.", fr));
        points.push_back(fr);
        fr = f.i[0] == 1 ? fr * f.f[1] : fr + f.f[1];
    }
    if (!executed_ || !haveFrequency_) {
        // Before any execution a later FR card replaces an earlier one.
        frequencies_ = points;
        linearSweep_ = f.i[0] != 1 && steps > 1;
    } else {
        // After one, it asks for further frequencies: they join the sweep.
        frequencies_.insert(frequencies_.end(), points.begin(), points.end());
        linearSweep_ = false;
    }
    haveFrequency_ = true;
    return true;
}

bool DeckReader::ReadPattern(const CardRule&, const Card& c, const Fields& f) {
    // A pattern request; unlike XQ it does not end the model: decks written by the desktop
    // peers put GN and LD cards after it and mean one configuration.
    const long mode = f.i[0], nth = f.i[1], nph = f.i[2];
    const double thets = f.f[0], phis = f.f[1], dth = f.f[2], dph = f.f[3];
    auto step = [](double s) {
        return s >= 1 && s <= 90 && std::fabs(s - std::round(s)) < 1e-9
                   ? static_cast<int>(std::round(s))
                   : 0;
    };
    if (mode == 0 && nth > 1 && nph > 1 && thets == 0 && phis == 0 && dth == dph && step(dth)) {
        if (pattern3D_ == 0)
            pattern3D_ = step(dth);
        else if (pattern3D_ != step(dth))
            Warn(c, "a second 3D pattern grid is ignored.");
        return true;
    }
    const bool cut = (nth == 1) != (nph == 1) && nth >= 1 && nph >= 1;
    if (mode == 0 && cut && step(nth == 1 ? dph : dth)) {
        if (pattern2D_ == 0)
            pattern2D_ = step(nth == 1 ? dph : dth);
        else if (pattern2D_ != step(nth == 1 ? dph : dth))
            Warn(c, "a second pattern cut is ignored.");
        return true;
    }
    Warn(c,
         "the pattern request does not map to this program's 3D grid (equal whole-degree "
         "steps in theta and phi from 0) or to a plane cut; its steps are not used.");
    return true;
}

}  // namespace nec
