#include "model/NameText.h"

#include "model/NumberText.h"

std::size_t Utf8SequenceLength(const uint8_t* p, std::size_t left) {
    const uint8_t b0 = p[0];
    if (b0 < 0x80) return 1;
    std::size_t n;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b0 == 0xED) hi = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (left < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsValidUtf8(const uint8_t* p, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
        const std::size_t n = Utf8SequenceLength(p + i, size - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool IsValidUtf8(const std::string& text) {
    return IsValidUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Latin1ToUtf8(const uint8_t* p, std::size_t size) {
    std::string out;
    out.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) AppendUtf8(out, p[i]);
    return out;
}

std::string DecodeStoredName(const std::string& bytes) {
    if (IsValidUtf8(bytes)) return bytes;
    return Latin1ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string EscapeControlCharacters(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            out += FormatC("\\x%02X", b);
        } else if (b == 0xC2 && i + 1 < n && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080..U+009F are C2 80 .. C2 9F in UTF-8.
            out += FormatC("\\x%02X", static_cast<unsigned char>(utf8[i + 1]));
            ++i;
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}
