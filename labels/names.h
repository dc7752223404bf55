// Which label names each format holds, and names fitted to them.
#pragma once

#include <string>
#include <string_view>

#include "labels/label_file.h"

namespace zarvo::labels {

// The characters a name may hold: those of a file format, or, for names shown beside a
// conversion, every printable character.
enum class NameRule : std::uint8_t { Wla, Nocash, Mlb, Asar, Shown };

NameRule nameRuleOf(Format format);

// The name with each character the rule cannot hold, a UTF-8 sequence or a lone byte, as "_".
std::string fittedName(std::string_view name, NameRule rule);

// Whether the name is all ASCII that the rule holds: then it is its own fitted name.
bool holdsName(std::string_view name, NameRule rule);

// Whether a fitted name is one: not empty, and in .mlb and asar files not starting with a digit.
bool isValidName(std::string_view fitted, NameRule rule);

}  // namespace zarvo::labels
