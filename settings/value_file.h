// The text the POSIX settings store is kept in: the form of a registry export, a section for each key and a line for
// each of its values, read and changed line by line so that whatever a person or an earlier build left there stays:
//   ; a comment
//   [HKEY_CURRENT_USER\Software\Kestrane\ZarvoAddress]
//
//   [HKEY_CURRENT_USER\Software\Kestrane\ZarvoAddress\Settings]
//   "Options"=dword:02300fe3
//   "LastConversion"="808000"
//   "Short"=hex(4):34,12        any type and size, byte for byte ("hex:" is REG_BINARY; @ names the default value)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::valuefile {

struct Value {
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
    bool operator==(const Value&) const = default;
};

// Names match whatever their case, as the registry's do.
struct NoCase {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using Values = std::map<std::string, Value, NoCase>;
// Values to set, in the order they were written.
using Writes = std::vector<std::pair<std::string, Value>>;

// The lines of content, without their line feeds and without a byte-order mark in front.
std::vector<std::string_view> linesOf(std::string_view content);

// "HKEY_CURRENT_USER\Software\<vendor>\<program>", whose section and those of the keys below it the file holds.
std::string programKey(std::string_view vendor, std::string_view program);

// Whether content can be read as a store of programKey at all: text (UTF-8 without NUL bytes, a byte-order mark
// allowed) in which nothing but blank lines and comments comes before the first section of that key or of one below.
bool readable(std::string_view content, std::string_view programKey);

// The values of the section [key] that read as values, a later line of a name winning; badLines counts the lines
// there that do not.
Values valuesOf(std::string_view content, std::string_view key, int& badLines);

// content with values set in the section [key]: each replaces the lines of its name there (one that did not read as
// a value too), or else joins the end of the section, which is added when missing. Every other line stays as it was.
std::string withValues(std::string_view content, std::string_view programKey, std::string_view key, const Writes& values);

}  // namespace zarvo::valuefile
