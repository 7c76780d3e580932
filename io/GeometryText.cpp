#include "io/GeometryText.h"

#include <cmath>
#include <cstring>

#include "io/TextDecoding.h"
#include "model/NumberText.h"

namespace {

// Fields of a line: runs of characters other than the space character. Only the space
// separates fields; a tab is part of a field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < n && line[i] != ' ') ++i;
        if (i > start) fields.emplace_back(line, start, i - start);
    }
    return fields;
}

bool StartsWith(const std::string& line, const char* tag) {
    return line.compare(0, std::strlen(tag), tag) == 0;
}

// Fields convert from their longest numeric prefix; no prefix reads 0.
double Real(const std::string& field) {
    return ParseDoublePrefix(field.c_str());
}
long Integer(const std::string& field) {
    return ParseLongPrefix(field.c_str());
}

bool Finite(double v) {
    return std::isfinite(v);
}

std::string Numbered(const char* format, long number) {
    return FormatC(format, static_cast<int>(number));
}

struct OptionRule {
    const char* tag;
    const char* formatMessage;
    const char* valueMessage;
    // Checks the field and stores it; false when the value breaks the rule.
    bool (*apply)(const std::string& field, SimulationOptions& o);
};

// Real values must be finite numbers: a field such as "inf" or "1e999" converts to infinity,
// which no rule below is meant to admit.
const OptionRule kOptionRules[] = {
    {"FR", "Invalid frequency format. Import aborted.", "Invalid frequency. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(Finite(v) && v > 0)) return false;
         o.frequencyMHz = v;
         return true;
     }},
    {"RD", "Invalid wire radius format. Import aborted.", "Invalid wire radius. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(Finite(v) && v > 0)) return false;
         o.wireRadius = v;
         return true;
     }},
    {"CN", "Invalid wire conductivity format. Import aborted.",
     "Invalid wire conductivity. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(Finite(v) && (v > 0 || v == -1))) return false;
         o.wireConductivity = v;
         return true;
     }},
    {"SL", "Invalid speed of light format. Import aborted.",
     "Invalid speed of light. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(Finite(v) && v > 0)) return false;
         o.speedOfLight = v;
         return true;
     }},
    {"SC", "Invalid space conductivity format. Import aborted.",
     "Invalid space conductivity. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(Finite(v) && v >= 0)) return false;
         o.mediumConductivity = v;
         return true;
     }},
    {"SD", "Invalid space dielectric constant format. Import aborted.",
     "Invalid space dielectric constant. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(Finite(v) && v > 0)) return false;
         o.mediumPermittivity = v;
         return true;
     }},
    {"ML", "Invalid maximum segment length format. Import aborted.",
     "Invalid maximum segment length. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         double v = Real(f);
         if (!(v > 0 && v <= 0.5)) return false;
         o.maxSegmentLength = v;
         return true;
     }},
    {"IN", "Invalid integration steps format. Import aborted.",
     "Invalid integration steps. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         long v = Integer(f);
         if (v < 0) return false;
         o.integrationSteps = static_cast<int32_t>(v);
         return true;
     }},
    {"S3", "Invalid radiation pattern 3D step format. Import aborted.",
     "Invalid radiation pattern 3D step. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         long v = Integer(f);
         if (v < 1 || v > 90) return false;
         o.pattern3DStep = static_cast<int32_t>(v);
         return true;
     }},
    {"S2", "Invalid radiation pattern 2D step format. Import aborted.",
     "Invalid radiation pattern 2D step. Import aborted.",
     [](const std::string& f, SimulationOptions& o) {
         long v = Integer(f);
         if (v < 1 || v > 90) return false;
         o.pattern2DStep = static_cast<int32_t>(v);
         return true;
     }},
};

// Each Read* checks one record line against the elements read so far and appends it;
// it returns the message of the first broken rule, or an empty string.

std::string ReadNode(const std::vector<std::string>& f, Dataset& d) {
    const long number = d.nodes.size + 1L;
    if (f.size() != 8) return Numbered("Invalid Node %d format. Import aborted.", number);
    if (Integer(f[1]) != number)
        return Numbered("Invalid Node number. Should be %d. Import aborted.", number);
    Node n;
    n.x = Real(f[2]);
    n.xInWavelengths = Integer(f[3]) != 0;
    n.y = Real(f[4]);
    n.yInWavelengths = Integer(f[5]) != 0;
    n.z = Real(f[6]);
    n.zInWavelengths = Integer(f[7]) != 0;
    // A coordinate that is not a finite number would poison every length computed from it.
    if (!(Finite(n.x) && Finite(n.y) && Finite(n.z)))
        return Numbered("Invalid Node %d format. Import aborted.", number);
    d.nodes.Append(n);
    return {};
}

std::string ReadWire(const std::vector<std::string>& f, Dataset& d) {
    const long number = d.wires.size + 1L;
    if (f.size() != 5) return Numbered("Invalid Wire %d format. Import aborted.", number);
    if (Integer(f[1]) != number)
        return Numbered("Invalid Wire number. Should be %d. Import aborted.", number);
    const long node1 = Integer(f[2]), node2 = Integer(f[3]);
    if (node1 < 1 || node1 > d.nodes.size)
        return Numbered("Invalid Node start number on Wire %d. Import aborted.", number);
    if (node2 < 1 || node2 > d.nodes.size)
        return Numbered("Invalid Node end number on Wire %d. Import aborted.", number);
    const double segments = Real(f[4]);
    if (!(Finite(segments) && segments >= 0) || (segments > 0.5 && segments < 1))
        return Numbered("Invalid segmentation number on Wire %d. Import aborted.", number);
    Wire w;
    w.node1 = static_cast<int32_t>(node1);
    w.node2 = static_cast<int32_t>(node2);
    w.segments = segments;
    d.wires.Append(w);
    return {};
}

std::string ReadGenerator(const std::vector<std::string>& f, Dataset& d) {
    const long number = d.generators.size + 1L;
    if (f.size() != 6) return Numbered("Invalid Generator %d format. Import aborted.", number);
    if (Integer(f[1]) != number)
        return Numbered("Invalid Generator number. Should be %d. Import aborted.", number);
    const long wire = Integer(f[2]);
    if (wire < 1 || wire > d.wires.size)
        return Numbered("Invalid wire number on Generator %d. Import aborted.", number);
    Generator g;
    g.wire = static_cast<int32_t>(wire);
    g.position = Real(f[3]);
    if (!(g.position >= 0 && g.position <= 1))
        return Numbered("Invalid position number on Generator %d. Import aborted.", number);
    g.voltage = Real(f[4]);
    if (!(Finite(g.voltage) && g.voltage > 0))
        return Numbered("Invalid voltage magnitude on Generator %d. Import aborted.", number);
    g.phase = Real(f[5]);
    if (!(g.phase > -180 && g.phase <= 180))
        return Numbered("Invalid voltage phase on Generator %d. Import aborted.", number);
    d.generators.Append(g);
    return {};
}

std::string ReadLoad(const std::vector<std::string>& f, Dataset& d) {
    const long number = d.loads.size + 1L;
    if (f.size() != 7) return Numbered("Invalid Load %d format. Import aborted.", number);
    if (Integer(f[1]) != number)
        return Numbered("Invalid Load number. Should be %d. Import aborted.", number);
    const long wire = Integer(f[2]);
    if (wire < 1 || wire > d.wires.size)
        return Numbered("Invalid wire number on Load %d. Import aborted.", number);
    Load l;
    l.wire = static_cast<int32_t>(wire);
    l.position = Real(f[3]);
    if (!(l.position >= 0 && l.position <= 1))
        return Numbered("Invalid position number on Load %d. Import aborted.", number);
    l.resistance = Real(f[4]);
    if (!(Finite(l.resistance) && l.resistance >= 0))
        return Numbered("Invalid resistance on Load %d. Import aborted.", number);
    l.inductance = Real(f[5]);
    if (!(Finite(l.inductance) && l.inductance >= 0))
        return Numbered("Invalid inductance on Load %d. Import aborted.", number);
    l.capacitance = Real(f[6]);
    if (!(Finite(l.capacitance) && l.capacitance >= 0))
        return Numbered("Invalid capacitance on Load %d. Import aborted.", number);
    d.loads.Append(l);
    return {};
}

// The checked arrays grow by a fixed step, so appending the elements of a large file one by
// one would copy each table over and over; the record lines are counted first and the tables
// reserved (they stay empty).
void ReserveElements(const std::vector<std::string>& lines, Dataset& d) {
    int32_t nodes = 0, wires = 0, generators = 0, loads = 0;
    for (const std::string& line : lines) {
        if (StartsWith(line, "ND"))
            ++nodes;
        else if (StartsWith(line, "WR"))
            ++wires;
        else if (StartsWith(line, "GN"))
            ++generators;
        else if (StartsWith(line, "LD"))
            ++loads;
    }
    d.nodes.SetSize(nodes);
    d.nodes.SetSize(0);
    d.wires.SetSize(wires);
    d.wires.SetSize(0);
    d.generators.SetSize(generators);
    d.generators.SetSize(0);
    d.loads.SetSize(loads);
    d.loads.SetSize(0);
}

}  // namespace

GeometryParseResult ParseGeometryText(const std::vector<uint8_t>& bytes) {
    GeometryParseResult result;
    Dataset& d = result.dataset;
    SimulationOptions options;  // the defaults; a later line of the same tag wins

    const std::vector<std::string> lines = DecodeTextLines(bytes);
    ReserveElements(lines, d);
    // A tag is recognised by the start of the line, so "NDX ..." is read as a node line.
    for (const std::string& line : lines) {
        std::string error;
        if (StartsWith(line, "ND")) {
            error = ReadNode(SplitFields(line), d);
        } else if (StartsWith(line, "WR")) {
            error = ReadWire(SplitFields(line), d);
        } else if (StartsWith(line, "GN")) {
            error = ReadGenerator(SplitFields(line), d);
        } else if (StartsWith(line, "LD")) {
            error = ReadLoad(SplitFields(line), d);
        } else {
            for (const OptionRule& rule : kOptionRules) {
                if (!StartsWith(line, rule.tag)) continue;
                const std::vector<std::string> f = SplitFields(line);
                if (f.size() != 2)
                    error = rule.formatMessage;
                else if (!rule.apply(f[1], options))
                    error = rule.valueMessage;
                break;
            }
        }
        if (!error.empty()) {
            result.message = error;
            result.dataset = Dataset();
            return result;
        }
    }
    d.ApplyOptions(options);
    // The wavelength is the speed of light over the frequency; one that underflows to 0 (a
    // speed of light of 1e-320 m/s) is no usable model, and the project file refuses it.
    if (!(d.options.wavelength > 0)) {
        result.message = "Invalid speed of light. Import aborted.";
        result.dataset = Dataset();
        return result;
    }
    result.ok = true;
    return result;
}

std::string FormatGeometryText(const Dataset& d) {
    std::string out;
    for (int32_t i = 0; i < d.nodes.size; ++i) {
        const Node& n = d.nodes.At(i);
        out +=
            FormatC("ND%15d%15.5E%15d%15.5E%15d%15.5E%15d\n", i + 1, n.x, n.xInWavelengths ? 1 : 0,
                    n.y, n.yInWavelengths ? 1 : 0, n.z, n.zInWavelengths ? 1 : 0);
    }
    for (int32_t i = 0; i < d.wires.size; ++i) {
        const Wire& w = d.wires.At(i);
        out += FormatC("WR%15d%15d%15d%15g\n", i + 1, w.node1, w.node2, w.segments);
    }
    for (int32_t i = 0; i < d.generators.size; ++i) {
        const Generator& g = d.generators.At(i);
        out +=
            FormatC("GN%15d%15d%15g%15.5E%15.5E\n", i + 1, g.wire, g.position, g.voltage, g.phase);
    }
    for (int32_t i = 0; i < d.loads.size; ++i) {
        const Load& l = d.loads.At(i);
        out += FormatC("LD%15d%15d%15g%15.5E%15.5E%15.5E\n", i + 1, l.wire, l.position,
                       l.resistance, l.inductance, l.capacitance);
    }
    const SimulationOptions& o = d.options;
    out += FormatC("FR%15.5E\n", o.frequencyMHz);
    out += FormatC("RD%15.5E\n", o.wireRadius);
    out += FormatC("CN%15.5E\n", o.wireConductivity);
    out += FormatC("SL%15.5E\n", o.speedOfLight);
    out += FormatC("SC%15.5E\n", o.mediumConductivity);
    out += FormatC("SD%15.5E\n", o.mediumPermittivity);
    out += FormatC("ML%15.5E\n", o.maxSegmentLength);
    out += FormatC("IN%15d\n", o.integrationSteps);
    out += FormatC("S3%15d\n", o.pattern3DStep);
    out += FormatC("S2%15d\n", o.pattern2DStep);
    return out;
}
