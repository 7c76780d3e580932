// The primitives of the project file: little-endian ints, texts and the 10-byte extended reals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/BinaryStream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Extended(double v) {
    uint8_t b[kRealBytes];
    EncodeExtended(v, b);
    return Bytes(b, b + kRealBytes);
}

// Builds the ten big-endian bytes from a sign, a 15-bit exponent field and a 64-bit significand.
Bytes MakeExtended(bool negative, unsigned exponentField, uint64_t significand) {
    Bytes b(kRealBytes);
    const unsigned se = (negative ? 0x8000u : 0u) | (exponentField & 0x7FFFu);
    b[0] = static_cast<uint8_t>(se >> 8);
    b[1] = static_cast<uint8_t>(se);
    for (int i = 0; i < 8; ++i) b[2 + i] = static_cast<uint8_t>(significand >> (56 - 8 * i));
    return b;
}

uint64_t Bits(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

double FromBits(uint64_t u) {
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

TEST(ExtendedReal, KnownBytePatterns) {
    struct Case {
        const char* name;
        double value;
        Bytes bytes;
    };
    // Expected bytes worked out by hand from the 80-bit layout: sign, exponent field
    // (bias 16383), 64-bit significand with its integer bit, most significant byte first.
    const std::vector<Case> cases = {
        {"one", 1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"minus a quarter", -0.25, {0xBF, 0xFD, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"two", 2.0, {0x40, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"three hundred", 300.0, {0x40, 0x07, 0x96, 0, 0, 0, 0, 0, 0, 0}},
        {"zero", 0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative zero", -0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // 0.1 = 0x3FB999999999999A: 53 bits 1.999999999999A shifted into the 64-bit field.
        {"one tenth", 0.1, {0x3F, 0xFB, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xD0, 0x00}},
        // 2^-1074: exponent 16383 - 1074 = 0x3BCD, a normal extended value.
        {"smallest subnormal", FromBits(1), {0x3B, 0xCD, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        // (2 - 2^-52) * 2^1023: exponent 0x43FE, 53 one bits.
        {"largest double", DBL_MAX, {0x43, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x00}},
        {"plus infinity", HUGE_VAL, {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"minus infinity", -HUGE_VAL, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Every NaN becomes the one quiet NaN: integer bit and top fraction bit set.
        {"nan", std::nan(""), {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative nan", -std::nan(""), {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extended(c.value), c.bytes);
    }
}

TEST(ExtendedReal, EveryDoubleRoundTripsExactly) {
    std::vector<double> values = {1.0,     -1.0,    0.1,          1.0 / 3.0,  3e8,
                                  1e-300,  1e300,   DBL_MIN,      DBL_MAX,    -DBL_MAX,
                                  DBL_MIN / 2, FromBits(1), FromBits(0x000FFFFFFFFFFFFF),
                                  FromBits(0x8000000000000001), 4503599627370497.0};
    // Random bit patterns over the whole double range, fixed seed.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        const double v = FromBits(rng());
        if (std::isfinite(v)) values.push_back(v);
    }
    for (double v : values) {
        const Bytes b = Extended(v);
        const double back = DecodeExtended(b.data());
        ASSERT_EQ(Bits(back), Bits(v)) << "value " << v;
    }
}

TEST(ExtendedReal, SpecialValuesDecode) {
    struct Case {
        const char* name;
        Bytes bytes;
        double expected;  // NaN means "expect a NaN"
    };
    const uint64_t integerBit = uint64_t{1} << 63;
    const std::vector<Case> cases = {
        {"infinity without integer bit", MakeExtended(false, 0x7FFF, 0), HUGE_VAL},
        {"infinity with integer bit", MakeExtended(false, 0x7FFF, integerBit), HUGE_VAL},
        {"negative infinity", MakeExtended(true, 0x7FFF, integerBit), -HUGE_VAL},
        {"quiet nan", MakeExtended(false, 0x7FFF, integerBit | (integerBit >> 1)), std::nan("")},
        {"signalling nan", MakeExtended(false, 0x7FFF, integerBit | 1), std::nan("")},
        {"nan without integer bit", MakeExtended(true, 0x7FFF, 1), std::nan("")},
        {"exponent too large for a double", MakeExtended(false, 16383 + 1024, integerBit),
         HUGE_VAL},
        {"largest extended", MakeExtended(true, 0x7FFE, ~uint64_t{0}), -HUGE_VAL},
        {"far below the subnormals", MakeExtended(false, 100, integerBit), 0.0},
        {"extended denormal", MakeExtended(false, 0, 1), 0.0},
        // Unnormal (integer bit clear): 2^62 * 2^(16383 - 16383 - 63) = 0.5.
        {"unnormal", MakeExtended(false, 16383, integerBit >> 1), 0.5},
        // Rounding to 53 bits, half to even. 1 + 2^-53 is a tie between 1 and 1 + 2^-52.
        {"tie rounds to even below", MakeExtended(false, 16383, integerBit | (1u << 10)), 1.0},
        {"above the tie rounds up", MakeExtended(false, 16383, integerBit | (1u << 10) | 1),
         1.0 + std::ldexp(1.0, -52)},
        {"tie rounds to even above", MakeExtended(false, 16383, integerBit | (3u << 10)),
         1.0 + std::ldexp(1.0, -51)},
        {"all ones rounds to two", MakeExtended(false, 16383, ~uint64_t{0}), 2.0},
        // Subnormal results: 2^-1075 is half the smallest step (tie to even: 0); a hair more
        // rounds to 2^-1074; 1.5 * 2^-1074 is a tie that goes to the even 2 * 2^-1074.
        {"half the smallest subnormal", MakeExtended(false, 16383 - 1075, integerBit), 0.0},
        {"just above half the smallest subnormal",
         MakeExtended(false, 16383 - 1075, integerBit | 1), FromBits(1)},
        {"one and a half smallest subnormals",
         MakeExtended(false, 16383 - 1074, integerBit | (integerBit >> 1)), FromBits(2)},
        {"rounds up to the smallest normal",
         MakeExtended(false, 16383 - 1023, ~uint64_t{0}), DBL_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double v = DecodeExtended(c.bytes.data());
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v));
        } else {
            EXPECT_EQ(Bits(v), Bits(c.expected));
        }
    }
}

// On x86 the compiler's long double is the same 80-bit format and its conversion to double
// rounds to nearest, subnormals included: an independent reference for the decoder.
TEST(ExtendedReal, DecodingMatchesTheHardwareConversion) {
    if (std::numeric_limits<long double>::digits != 64 || sizeof(long double) < 10)
        GTEST_SKIP() << "long double is not the 80-bit extended format here";
    std::mt19937_64 rng(777);
    std::uniform_int_distribution<int> exponent(16383 - 1100, 16383 + 1030);
    for (int i = 0; i < 50000; ++i) {
        const uint64_t significand = rng() | (uint64_t{1} << 63);
        // Mostly random low bits; sometimes exact ties and near-ties, where rounding matters.
        uint64_t s = significand;
        if (i % 4 == 1) s = (significand & ~uint64_t{0x7FF}) | 0x400;
        if (i % 4 == 2) s = (significand & ~uint64_t{0x7FF}) | 0x3FF;
        const Bytes b = MakeExtended((i & 8) != 0, static_cast<unsigned>(exponent(rng)), s);
        unsigned char raw[sizeof(long double)] = {};
        for (size_t k = 0; k < kRealBytes; ++k) raw[k] = b[kRealBytes - 1 - k];
        long double ld;
        std::memcpy(&ld, raw, sizeof ld);
        const double expected = static_cast<double>(ld);
        ASSERT_EQ(Bits(DecodeExtended(b.data())), Bits(expected)) << "case " << i;
    }
}

TEST(BinaryWriter, IntsAreLittleEndianAndTextsLengthPrefixed) {
    BinaryWriter w;
    w.Int(1);
    w.Int(-1);
    w.Int(0x12345678);
    w.Flag(true);
    w.Flag(false);
    w.Text("abc");
    w.Text("");
    const Bytes expected = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
                            1, 0, 0, 0, 0,    0,    0,    0,    3,    0,    0,    0,
                            'a', 'b', 'c', 0, 0, 0, 0};
    EXPECT_EQ(w.Bytes(), expected);
}

TEST(BinaryReader, ReadsBackWhatTheWriterWrote) {
    BinaryWriter w;
    w.Int(-123456789);
    w.Flag(true);
    w.Real(-2.5e-7);
    w.Complex(mxComplex(0.1, -3.0));
    w.Text("Dipole \xE9");
    const Bytes bytes = w.Take();

    BinaryReader r(bytes.data(), bytes.size());
    int32_t i = 0;
    bool f = false;
    double d = 0;
    mxComplex c;
    std::string t;
    ASSERT_TRUE(r.Int(i));
    ASSERT_TRUE(r.Flag(f));
    ASSERT_TRUE(r.Real(d));
    ASSERT_TRUE(r.Complex(c));
    ASSERT_TRUE(r.Text(t));
    EXPECT_EQ(i, -123456789);
    EXPECT_TRUE(f);
    EXPECT_EQ(d, -2.5e-7);
    EXPECT_EQ(c, mxComplex(0.1, -3.0));
    EXPECT_EQ(t, "Dipole \xE9");
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_FALSE(r.Int(i));
}

TEST(BinaryReader, ShortOrBadInputFailsWithoutConsuming) {
    struct Case {
        const char* name;
        Bytes bytes;
        int kind;  // 0 int, 1 real, 2 complex, 3 text
    };
    const std::vector<Case> cases = {
        {"int from three bytes", {1, 2, 3}, 0},
        {"real from nine bytes", Bytes(9, 0), 1},
        {"complex from nineteen bytes", Bytes(19, 0), 2},
        {"text longer than the buffer", {4, 0, 0, 0, 'a', 'b', 'c'}, 3},
        {"text of negative length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 3},
        {"text of two billion bytes", {0x00, 0x94, 0x35, 0x77, 'a'}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader r(c.bytes.data(), c.bytes.size());
        int32_t i;
        double d;
        mxComplex z;
        std::string t;
        bool ok = true;
        switch (c.kind) {
            case 0: ok = r.Int(i); break;
            case 1: ok = r.Real(d); break;
            case 2: ok = r.Complex(z); break;
            default: ok = r.Text(t); break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.Offset(), 0u);
    }
}

TEST(BinaryReader, AnyNonZeroFlagIsTrue) {
    const Bytes bytes = {7, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0};
    BinaryReader r(bytes.data(), bytes.size());
    bool a = false, b = false, c = true;
    ASSERT_TRUE(r.Flag(a));
    ASSERT_TRUE(r.Flag(b));
    ASSERT_TRUE(r.Flag(c));
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(c);
}

TEST(BinaryReader, CanHoldChecksCountsAgainstTheBytesLeft) {
    const Bytes bytes(100, 0);
    BinaryReader r(bytes.data(), bytes.size());
    EXPECT_TRUE(r.CanHold(0, 42));
    EXPECT_TRUE(r.CanHold(10, 10));
    EXPECT_FALSE(r.CanHold(11, 10));
    EXPECT_FALSE(r.CanHold(-1, 1));
    EXPECT_FALSE(r.CanHold(2000000000, 42));
    // A count whose byte size overflows 64 bits must not wrap around into "fits".
    EXPECT_FALSE(r.CanHold(std::numeric_limits<int64_t>::max(), 20));
}

}  // namespace
