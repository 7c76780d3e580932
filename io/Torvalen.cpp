#include "io/Torvalen.h"

#include <algorithm>
#include <cmath>

#include "io/TextDecoding.h"
#include "model/NumberText.h"
#include "solver/SEG.h"

namespace {

// Whitespace-separated tokens read one at a time; past the end every token is empty, which
// converts to 0.
class TokenReader {
public:
    explicit TokenReader(const std::string& text) : text_(text) {}

    std::string Next() {
        const std::size_t n = text_.size();
        while (pos_ < n && IsSeparator(text_[pos_])) ++pos_;
        const std::size_t start = pos_;
        while (pos_ < n && !IsSeparator(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    double NextReal() { return ParseDoublePrefix(Next().c_str()); }
    long NextInteger() { return ParseLongPrefix(Next().c_str()); }

private:
    static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    const std::string& text_;
    std::size_t pos_ = 0;
};

GeometryParseResult Failure(const char* message) {
    GeometryParseResult r;
    r.message = message;
    return r;
}

int DecimalDigits(int32_t n) {
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

GeometryExportResult Refusal(const std::string& message) {
    GeometryExportResult r;
    r.message = "Cannot export TORVALEN geometry: " + message;
    return r;
}

// Everything SEG takes for granted about its input, checked so that an export of any
// dataset ends in a file or a message.
std::string CheckForSegmentation(const Dataset& d) {
    if (d.generators.size == 0)
        return "the dataset has no generator, and the format needs a generator segment.";
    if (const std::string node = NonFiniteNode(d); !node.empty()) return node;
    for (int32_t i = 0; i < d.wires.size; ++i) {
        const Wire& w = d.wires.At(i);
        if (w.node1 < 1 || w.node1 > d.nodes.size || w.node2 < 1 || w.node2 > d.nodes.size)
            return FormatC("wire %d refers to a node that does not exist.", i + 1);
    }
    if (const std::string place = MisplacedSourceOrLoad(d); !place.empty()) return place;
    // A segment request far beyond any real model (or a count made infinite by a zero
    // wavelength) is refused here, before SEG tries to allocate it.
    double total = 0;
    for (int32_t w = 0; w < d.wires.size; ++w)
        total += PredictWireSegmentCount(d.nodes, d.wires, d.generators, w, d.options.wavelength,
                                         d.options.maxSegmentLength);
    if (!(total <= kTorvalenMaxExportSegments))
        return FormatC("the segmentation would make more than %d segments.",
                       kTorvalenMaxExportSegments);
    return {};
}

// The checked arrays grow by a fixed step, so SEG's appends would copy each output array
// over and over for a large model; reserving the blocks up front keeps the export linear.
// The arrays stay empty (size 0), as SEG requires.
void ReserveSegmentation(const Dataset& d, SimulationResults& r) {
    double segments = 0;
    for (int32_t w = 0; w < d.wires.size; ++w)
        segments += PredictWireSegmentCount(d.nodes, d.wires, d.generators, w, d.options.wavelength,
                                            d.options.maxSegmentLength);
    // Every segment adds at most one point, and a split wire one more (its generator point).
    const int32_t s = static_cast<int32_t>(segments);
    const int32_t points = d.nodes.size + s + d.wires.size;
    for (mxDoubleArray* a : {&r.pointX, &r.pointY, &r.pointZ}) {
        a->SetSize(points);
        a->SetSize(0);
    }
    for (mxIntArray* a : {&r.segmentStart, &r.segmentEnd, &r.segmentNumber}) {
        a->SetSize(s);
        a->SetSize(0);
    }
}

// The header's rules, as the reader applies them.
bool FrequencyRule(double f) {
    return f > 0 && f <= 100000;
}
bool ConductivityRule(double c) {
    return std::isfinite(c) && c != 0;
}
bool RadiusRule(double r) {
    return std::isfinite(r) && r > 0;
}

// A header value as the export writes it with the format's fixed decimals, and as the reader
// then reads it: a frequency of 0.01 MHz is written "0.0", and that file would be refused.
std::string Written(const char* format, double v) {
    return FormatC(format, v);
}
double ReadBack(const char* format, double v) {
    return ParseDoublePrefix(Written(format, v).c_str());
}

// Why the header of the dataset cannot be written so that the reader takes it, or empty.
std::string UnwritableHeader(const SimulationOptions& o) {
    if (!FrequencyRule(ReadBack("%.1f", o.frequencyMHz)))
        return FormatC(
            "the frequency of %g MHz would be written as %s (one decimal), which the "
            "format's reader refuses: it takes more than 0 and at most 100000 MHz.",
            o.frequencyMHz, Written("%.1f", o.frequencyMHz).c_str());
    if (!ConductivityRule(ReadBack("%.1f", o.wireConductivity)))
        return FormatC(
            "the wire conductivity of %g would be written as %s (one decimal), which "
            "the format's reader refuses: it takes any value but 0.",
            o.wireConductivity, Written("%.1f", o.wireConductivity).c_str());
    if (!RadiusRule(ReadBack("%.5f", o.wireRadius)))
        return FormatC(
            "the wire radius of %g m would be written as %s (five decimals), which "
            "the format's reader refuses: it takes more than 0 m.",
            o.wireRadius, Written("%.5f", o.wireRadius).c_str());
    return std::string();
}

template <typename T>
void Reserve(mxArrayBase<T>& table, long count, std::size_t most) {
    const std::size_t n = std::min(static_cast<std::size_t>(count), most);
    table.SetSize(static_cast<int32_t>(std::min<std::size_t>(n, 2147483000u)));
    table.SetSize(0);
}

}  // namespace

GeometryParseResult ParseTorvalen(const std::vector<uint8_t>& bytes) {
    const std::string text = DecodeText(bytes);
    TokenReader in(text);

    // Each header value must also pass its rule as the export would write it again, so that
    // what is imported can be exported and read back (a frequency of 1e-320 MHz passes "above
    // 0" but is written "0.0").
    const double frequency = in.NextReal();
    if (!(FrequencyRule(frequency) && FrequencyRule(ReadBack("%.1f", frequency))))
        return Failure("Invalid frequency...");
    const double conductivity = in.NextReal();
    if (!(ConductivityRule(conductivity) && ConductivityRule(ReadBack("%.1f", conductivity))))
        return Failure("Invalid conductivity...");
    const double radius = in.NextReal();
    if (!(RadiusRule(radius) && RadiusRule(ReadBack("%.5f", radius))))
        return Failure("Invalid radius...");

    GeometryParseResult result;
    Dataset& d = result.dataset;

    // Counts are not used to allocate: a count larger than the file fails at its first
    // missing record, which reads as number 0.
    const long pointCount = in.NextInteger();
    if (pointCount <= 0) return Failure("Invalid number of points...");
    // The checked arrays grow by a fixed step; reserve the tables, but never beyond what the
    // text can hold (a point record takes at least 8 characters, a segment record 6).
    Reserve(d.nodes, pointCount, text.size() / 8);
    for (long i = 1; i <= pointCount; ++i) {
        if (in.NextInteger() != i) return Failure("Invalid point number...");
        Node n;
        n.x = in.NextReal();
        n.y = in.NextReal();
        n.z = in.NextReal();
        if (!(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)))
            return Failure("Invalid point coordinates...");
        d.nodes.Append(n);
    }

    const long segmentCount = in.NextInteger();
    if (segmentCount <= 0) return Failure("Invalid number of segments...");
    Reserve(d.wires, segmentCount, text.size() / 6);
    for (long j = 1; j <= segmentCount; ++j) {
        if (in.NextInteger() != j) return Failure("Invalid segment number...");
        const long first = in.NextInteger();
        const long second = in.NextInteger();
        if (first < 1 || first > pointCount || second < 1 || second > pointCount)
            return Failure("Invalid point number...");
        Wire w;
        w.node1 = static_cast<int32_t>(first);
        w.node2 = static_cast<int32_t>(second);
        w.segments = 1;
        d.wires.Append(w);
    }

    const long generatorSegment = in.NextInteger();
    if (generatorSegment < 1 || generatorSegment > segmentCount)
        return Failure("Invalid segment number...");
    Generator g;
    g.wire = static_cast<int32_t>(generatorSegment);
    g.position = 0;
    g.voltage = 1;
    g.phase = 0;
    d.generators.Append(g);

    SimulationOptions options;
    options.frequencyMHz = frequency;
    options.wireConductivity = conductivity;
    options.wireRadius = radius;
    d.ApplyOptions(options);  // wavelength from the default speed of light
    result.ok = true;
    return result;
}

GeometryExportResult FormatTorvalen(const Dataset& d) {
    const std::string problem = CheckForSegmentation(d);
    if (!problem.empty()) return Refusal(problem);
    const std::string unexportable = UnexportableElement(d);
    if (!unexportable.empty()) return Refusal(unexportable);
    const std::string header = UnwritableHeader(d.options);
    if (!header.empty()) return Refusal(header);

    SimulationResults seg;
    ReserveSegmentation(d, seg);
    SEG(d.nodes, d.wires, d.generators, d.loads, d.options.wavelength, d.options.maxSegmentLength,
        seg);

    const int w = DecimalDigits(seg.pointCount);
    const int v = DecimalDigits(seg.segmentCount);
    GeometryExportResult result;
    std::string& out = result.text;
    out.reserve(static_cast<std::size_t>(seg.pointCount) * (w + 40) +
                static_cast<std::size_t>(seg.segmentCount) * (v + 2 * w + 6) + 64);
    out += FormatC("%.1f\n", d.options.frequencyMHz);
    out += FormatC("%.1f  %.5f\n", d.options.wireConductivity, d.options.wireRadius);
    out += FormatC("%d\n", seg.pointCount);
    for (int32_t i = 0; i < seg.pointCount; ++i)
        out += FormatC("%*d   %10.5f  %10.5f  %10.5f\n", w, i + 1, seg.pointX.At(i),
                       seg.pointY.At(i), seg.pointZ.At(i));
    out += FormatC("%d\n", seg.segmentCount);
    for (int32_t s = 0; s < seg.segmentCount; ++s)
        out += FormatC("%*d   %*d  %*d\n", v, s + 1, w, seg.segmentStart.At(s), w,
                       seg.segmentEnd.At(s));
    out += FormatC("%d\n", seg.generatorSegment.At(0));
    result.ok = true;
    return result;
}
