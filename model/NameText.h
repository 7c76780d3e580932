// Texts of names: dataset names are UTF-8 in the model, whatever a file stored.
#pragma once

#include <string>

bool IsValidUtf8(const std::string& text);
// A stored name as UTF-8: valid UTF-8 as it is, anything else read as Latin-1.
std::string DecodeStoredName(const std::string& bytes);
// C0 controls, DEL and C1 controls shown as \xHH; everything else unchanged.
std::string EscapeControlCharacters(const std::string& utf8);
