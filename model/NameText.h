// Text of names as the model holds it: UTF-8. Checking and decoding stored bytes (UTF-8 when
// they are well-formed, Latin-1 otherwise) and showing control characters visibly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0 when the bytes there are not one. left > 0.
std::size_t Utf8SequenceLength(const uint8_t* p, std::size_t left);

// Appends code point cp (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

bool IsValidUtf8(const uint8_t* p, std::size_t size);
bool IsValidUtf8(const std::string& text);

// Every byte as the Latin-1 character of the same number, in UTF-8.
std::string Latin1ToUtf8(const uint8_t* p, std::size_t size);

// The text of a name read from a file: the bytes as they are when they are valid UTF-8,
// otherwise each byte read as Latin-1 and converted to UTF-8.
std::string DecodeStoredName(const std::string& bytes);

// UTF-8 text with the C0 controls (U+0000 to U+001F), DEL (U+007F) and the C1 controls
// (U+0080 to U+009F) each shown as \xHH, HH the code point in two upper-case hex digits;
// everything else, bytes that are not valid UTF-8 included, unchanged.
std::string EscapeControlCharacters(const std::string& utf8);
