// Expressions of 4nec2 decks: numbers, the symbols SY cards define, + - * / ^ (and **),
// parentheses and the functions of the BASIC-like calculator those decks are written for. The
// trigonometric functions take and give degrees, as every angle of a deck is in degrees.
#pragma once

#include <map>
#include <string>

namespace nec {

// Symbol values by name; names are case-insensitive and kept in lower case (SymbolName).
using SymbolTable = std::map<std::string, double>;

// The name as the table keeps it: lower case.
std::string SymbolName(std::string name);

// Whether name (already in lower case) can name a symbol: a letter or '_', then letters,
// digits or '_'.
bool IsSymbolName(const std::string& name);

// Evaluates the whole text over the symbols. On failure returns false and error holds the
// reason, without a final full stop ("a ')' is missing", "the symbol 'b' is not defined").
// A value that is not finite is a failure.
bool EvaluateExpression(const std::string& text, const SymbolTable& symbols, double& value,
                        std::string& error);

}  // namespace nec
