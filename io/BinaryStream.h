// Primitives of the binary project file: 32-bit little-endian ints, flags, 10-byte big-endian
// IEEE 754 extended reals, complex pairs and length-prefixed texts. Written into and read from
// memory buffers; the file layer moves whole buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/mxComplex.h"

constexpr size_t kIntBytes = 4;
constexpr size_t kRealBytes = 10;
constexpr size_t kComplexBytes = 2 * kRealBytes;

// Exact conversion of a double to the 80-bit extended form (sign, 15-bit exponent with bias
// 16383, 64-bit significand with explicit integer bit), most significant byte first. Both
// zeros become ten zero bytes; infinities get exponent 0x7FFF and a zero significand; every NaN
// becomes the quiet NaN 7F FF C0 00 00 00 00 00 00 00.
void EncodeExtended(double value, uint8_t out[kRealBytes]);

// The double nearest to an 80-bit extended value (round half to even, gradual underflow to the
// double subnormals, overflow to infinity). Exponent 0x7FFF gives an infinity when the fraction
// bits below the integer bit are zero and a NaN otherwise.
double DecodeExtended(const uint8_t in[kRealBytes]);

class BinaryWriter {
public:
    void Int(int32_t v);
    void Flag(bool v) { Int(v ? 1 : 0); }
    void Real(double v);
    void Complex(const mxComplex& v) {
        Real(v.re);
        Real(v.im);
    }
    // Byte count, then the bytes as they are held (no terminator).
    void Text(const std::string& text);

    // Room for bytes bytes in all, so that a writer that knows its size allocates once.
    void Reserve(size_t bytes) { bytes_.reserve(bytes); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads primitives from a buffer it does not own. Every read checks the bytes left first and
// returns false, consuming nothing, when the buffer is too short.
class BinaryReader {
public:
    BinaryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Int(int32_t& v);
    // Any non-zero int reads as true.
    bool Flag(bool& v);
    bool Real(double& v);
    bool Complex(mxComplex& v);
    // Fails on a negative byte count or one larger than the bytes left.
    bool Text(std::string& text);

    size_t Offset() const { return offset_; }
    size_t Remaining() const { return size_ - offset_; }
    // True when count records of bytesEach bytes can still follow: count >= 0 and
    // count * bytesEach <= Remaining(). Checked before anything is sized from a count.
    bool CanHold(int64_t count, size_t bytesEach) const;
    // Steps over count records of bytesEach bytes; false, consuming nothing, when they are not
    // all there.
    bool Skip(int64_t count, size_t bytesEach);

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};
