#include "io/TextDecoding.h"

#include "model/NameText.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// UTF-8 with every ill-formed sequence replaced by U+FFFD, one per offending byte.
std::string RepairUtf8(const uint8_t* p, std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size;) {
        std::size_t n = Utf8SequenceLength(p + i, size - i);
        if (n == 0) {
            AppendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(p + i), n);
            i += n;
        }
    }
    return out;
}

std::string Utf16ToUtf8(const uint8_t* p, std::size_t size, bool bigEndian) {
    std::string out;
    out.reserve(size / 2);
    auto unit = [&](std::size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[i]) << 8 | p[i + 1]) : (uint32_t(p[i + 1]) << 8 | p[i]);
    };
    std::size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 < size) {
                const uint32_t v = unit(i + 2);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            AppendUtf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    if (i < size) AppendUtf8(out, kReplacement);
    return out;
}

bool IsAsciiText(uint8_t b) {
    return b >= 0x20 && b < 0x7F;
}

}  // namespace

std::string DecodeText(const uint8_t* bytes, std::size_t size) {
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return RepairUtf8(bytes + 3, size - 3);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return Utf16ToUtf8(bytes + 2, size - 2, false);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return Utf16ToUtf8(bytes + 2, size - 2, true);
    // No mark: a text file never starts with a zero byte, so an ASCII character paired with
    // one is the first unit of UTF-16 saved without its mark.
    if (size >= 2 && IsAsciiText(bytes[0]) && bytes[1] == 0) return Utf16ToUtf8(bytes, size, false);
    if (size >= 2 && bytes[0] == 0 && IsAsciiText(bytes[1])) return Utf16ToUtf8(bytes, size, true);
    if (IsValidUtf8(bytes, size)) return std::string(reinterpret_cast<const char*>(bytes), size);
    return Latin1ToUtf8(bytes, size);
}

std::string DecodeText(const std::vector<uint8_t>& bytes) {
    return DecodeText(bytes.data(), bytes.size());
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i <= n; ++i) {
        if (i == n || text[i] == '\r' || text[i] == '\n') {
            if (i > start) lines.emplace_back(text, start, i - start);
            start = i + 1;  // CRLF yields an empty piece between CR and LF, which is skipped
        }
    }
    return lines;
}

std::vector<std::string> DecodeTextLines(const std::vector<uint8_t>& bytes) {
    return SplitLines(DecodeText(bytes));
}
