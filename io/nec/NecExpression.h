// Expressions of 4nec2 decks: numbers, the symbols SY cards define, + - * / ^ (and **),
// parentheses and the functions of the BASIC-like calculator those decks are written for. The
// trigonometric functions take and give degrees, as every angle of a deck is in degrees.
#pragma once

#include <map>
#include <string>

namespace nec {

// The deepest nesting an expression may have: every parenthesis, function argument, sign and
// exponent is one level ("((1))", "abs(-1)" and "2^2^2" have two). Deeper ones are refused
// ("the expression is nested too deeply") before they could exhaust the stack.
constexpr int kMaxExpressionNesting = 256;

// Symbol values by name; names are case-insensitive and kept in lower case (SymbolName).
using SymbolTable = std::map<std::string, double>;

// The name as the table keeps it: lower case.
std::string SymbolName(std::string name);

// Whether name (already in lower case) can name a symbol: a letter or '_', then letters,
// digits or '_'.
bool IsSymbolName(const std::string& name);

// Text of the deck in single quotes, for a message; a text longer than 64 characters is cut to
// its first 60 and "..." (a refused field can be many thousand characters long).
std::string Quoted(const std::string& text);

// Evaluates the whole text over the symbols. On failure returns false and error holds the
// reason, without a final full stop ("a ')' is missing", "the symbol 'b' is not defined").
// A value that is not finite is a failure.
bool EvaluateExpression(const std::string& text, const SymbolTable& symbols, double& value,
                        std::string& error);

}  // namespace nec
