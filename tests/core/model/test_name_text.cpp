// Names as UTF-8: well-formedness, decoding of stored bytes, visible control characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/NameText.h"

namespace {

TEST(NameText, Utf8WellFormedness) {
    // The byte ranges of RFC 3629, table 3.7 of the Unicode standard.
    struct Case {
        const char* name;
        // A std::string and not a C string, because a name may contain a NUL byte; such a row
        // passes its length explicitly.
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"ASCII with controls", std::string("a\0b\x1f\x7f", 5), true},
        {"two bytes", "f\xC3\xBCr", true},
        {"three bytes", "\xE2\x86\x92", true},
        {"four bytes", "\xF0\x9F\x93\xA1", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"Latin-1 u umlaut", "f\xFCr", false},
        {"lone continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"sequence cut off", "\xE2\x86", false},
        {"F5 lead byte", "\xF5\x80\x80\x80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        // Valid bytes are kept; anything else is Latin-1, which always gives valid UTF-8 of
        // one or two bytes per stored byte.
        const std::string decoded = DecodeStoredName(c.bytes);
        EXPECT_TRUE(IsValidUtf8(decoded));
        // Malformed input has at least one byte of 0x80 or above, since pure ASCII is well-formed.
        // Each such byte becomes two, so the decoded text must be longer.
        if (c.valid)
            EXPECT_EQ(decoded, c.bytes);
        else
            EXPECT_GT(decoded.size(), c.bytes.size());
    }
    // One bad byte makes the whole name Latin-1. 0xFC splits into its top two bits and its low
    // six, giving 0xC3 and 0xBC.
    EXPECT_EQ(DecodeStoredName("Antenne f\xFCr"), "Antenne f\xC3\xBCr");
    EXPECT_EQ(DecodeStoredName("\xA0\xFF"), "\xC2\xA0\xC3\xBF");
}

TEST(NameText, ControlCharactersAreShownAsHexEscapes) {
    struct Case {
        const char* name;
        std::string text, shown;
    };
    // A C1 control takes two bytes in UTF-8 but is shown as one escape of its code point: C2 85
    // becomes \x85. The range ends at 9F, so C2 A0 stays. A final C2 has no second byte to examine
    // and is kept. Backslashes are not doubled, so the shown text cannot always be turned back
    // into the name.
    const std::vector<Case> cases = {
        {"plain", "Dipole 1", "Dipole 1"},
        {"NUL and newline", std::string("a\0b\nc", 5), "a\\x00b\\x0Ac"},
        {"tab, escape, unit separator", "\t\x1B\x1F", "\\x09\\x1B\\x1F"},
        {"DEL", "x\x7Fy", "x\\x7Fy"},
        {"C1 NEL and CSI", "\xC2\x85\xC2\x9B", "\\x85\\x9B"},
        {"first and last C1", "\xC2\x80\xC2\x9F", "\\x80\\x9F"},
        {"no-break space is not a control", "\xC2\xA0", "\xC2\xA0"},
        {"letters beyond Latin-1", "f\xC3\xBCr \xE2\x86\x92 \xF0\x9F\x93\xA1",
         "f\xC3\xBCr \xE2\x86\x92 \xF0\x9F\x93\xA1"},
        {"backslash unchanged", "a\\x41", "a\\x41"},
        {"C2 at the end unchanged", "a\xC2", "a\xC2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
    }
}

}  // namespace
