// Decoding of text files as desktop users produce them: the bytes of a file become UTF-8 text
// and the text becomes lines. Used by the geometry importers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The text of a file, as UTF-8:
// - a UTF-8 byte-order mark is dropped (bytes that are then not valid UTF-8 become U+FFFD);
// - a UTF-16 LE (FF FE) or BE (FE FF) mark selects UTF-16; surrogate pairs are joined, a lone
//   surrogate or an odd trailing byte becomes U+FFFD;
// - without a mark, a file starting with an ASCII character next to a zero byte is read as
//   UTF-16 of that byte order (a UTF-16 file saved without its mark);
// - otherwise valid UTF-8 is kept as it is, and anything else is read as Latin-1.
std::string DecodeText(const uint8_t* bytes, std::size_t size);
std::string DecodeText(const std::vector<uint8_t>& bytes);

// Splits text on CR, LF or CRLF; empty lines are skipped. The line ends are not kept.
std::vector<std::string> SplitLines(const std::string& text);

// DecodeText followed by SplitLines.
std::vector<std::string> DecodeTextLines(const std::vector<uint8_t>& bytes);
