#include "io/BinaryStream.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kExtendedBias = 16383;
constexpr int kExtendedMaxExponent = 0x7FFF;
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kQuietBit = uint64_t{1} << 62;

void PutBigEndian(uint8_t* out, int exponentField, bool negative, uint64_t significand) {
    const unsigned signAndExponent =
        (negative ? 0x8000u : 0u) | static_cast<unsigned>(exponentField & kExtendedMaxExponent);
    out[0] = static_cast<uint8_t>(signAndExponent >> 8);
    out[1] = static_cast<uint8_t>(signAndExponent & 0xFF);
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(significand >> (56 - 8 * i));
}

}  // namespace

void EncodeExtended(double value, uint8_t out[kRealBytes]) {
    if (std::isnan(value)) {
        PutBigEndian(out, kExtendedMaxExponent, false, kIntegerBit | kQuietBit);
        return;
    }
    const bool negative = std::signbit(value);
    if (std::isinf(value)) {
        PutBigEndian(out, kExtendedMaxExponent, negative, 0);
        return;
    }
    if (value == 0.0) {
        PutBigEndian(out, 0, false, 0);
        return;
    }
    // value = m * 2^e with 0.5 <= |m| < 1. A double's 53 significant bits (fewer for a
    // subnormal) fit the 64-bit significand, and every double exponent, subnormals included,
    // is a normal extended exponent, so the conversion is exact.
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);
    const uint64_t top53 = static_cast<uint64_t>(std::ldexp(m, 53));  // exact integer < 2^53
    PutBigEndian(out, e - 1 + kExtendedBias, negative, top53 << 11);
}

double DecodeExtended(const uint8_t in[kRealBytes]) {
    const bool negative = (in[0] & 0x80) != 0;
    int exponentField = ((in[0] & 0x7F) << 8) | in[1];
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) significand = (significand << 8) | in[2 + i];

    if (exponentField == kExtendedMaxExponent) {
        if ((significand & ~kIntegerBit) == 0) return negative ? -HUGE_VAL : HUGE_VAL;
        return std::nan("");
    }
    if (significand == 0) return negative ? -0.0 : 0.0;

    // Normalise (extended denormals and unnormals carry a clear integer bit): afterwards the
    // value is significand * 2^(e2 - 63) with the top bit set, i.e. 1.f * 2^e2.
    int e2 = (exponentField == 0 ? 1 : exponentField) - kExtendedBias;
    while ((significand & kIntegerBit) == 0) {
        significand <<= 1;
        --e2;
    }

    // Keep 53 bits for a normal double; below 2^-1022 the double has fewer significant bits,
    // so more are shifted out. Round half to even on the bits that go.
    int shift = 11;
    if (e2 < -1022) shift += -1022 - e2;
    uint64_t kept = 0;
    bool roundUp = false;
    if (shift < 64) {
        kept = significand >> shift;
        const uint64_t rest = significand & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        roundUp = rest > half || (rest == half && (kept & 1) != 0);
    } else if (shift == 64) {
        // Everything goes; the value lies in [half, 1) of the smallest subnormal step.
        roundUp = significand > kIntegerBit;
    }
    if (roundUp) ++kept;
    // kept <= 2^53 and the exponent puts its lowest bit on a representable position, so ldexp
    // is exact (or overflows to infinity, which is the nearest double of a larger value).
    const double magnitude = std::ldexp(static_cast<double>(kept), e2 - 63 + shift);
    return negative ? -magnitude : magnitude;
}

void BinaryWriter::Int(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void BinaryWriter::Real(double v) {
    uint8_t b[kRealBytes];
    EncodeExtended(v, b);
    bytes_.insert(bytes_.end(), b, b + kRealBytes);
}

void BinaryWriter::Text(const std::string& text) {
    Int(static_cast<int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

bool BinaryReader::CanHold(int64_t count, size_t bytesEach) const {
    if (count < 0) return false;
    if (count == 0 || bytesEach == 0) return true;
    return static_cast<uint64_t>(count) <= Remaining() / bytesEach;
}

bool BinaryReader::Skip(int64_t count, size_t bytesEach) {
    if (!CanHold(count, bytesEach)) return false;
    offset_ += static_cast<size_t>(count) * bytesEach;
    return true;
}

bool BinaryReader::Int(int32_t& v) {
    if (Remaining() < kIntBytes) return false;
    const uint8_t* p = data_ + offset_;
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    v = static_cast<int32_t>(u);
    offset_ += kIntBytes;
    return true;
}

bool BinaryReader::Flag(bool& v) {
    int32_t i = 0;
    if (!Int(i)) return false;
    v = i != 0;
    return true;
}

bool BinaryReader::Real(double& v) {
    if (Remaining() < kRealBytes) return false;
    v = DecodeExtended(data_ + offset_);
    offset_ += kRealBytes;
    return true;
}

bool BinaryReader::Complex(mxComplex& v) {
    if (Remaining() < kComplexBytes) return false;
    Real(v.re);
    Real(v.im);
    return true;
}

bool BinaryReader::Text(std::string& text) {
    const size_t start = offset_;
    int32_t n = 0;
    if (!Int(n)) return false;
    if (!CanHold(n, 1)) {
        offset_ = start;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(data_ + offset_), static_cast<size_t>(n));
    offset_ += static_cast<size_t>(n);
    return true;
}
