// Game Genie and Pro Action Replay codes for the SNES: reading them, and writing Game Genie codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zarvo::cheats {

enum class CheatFormat : std::uint8_t { GameGenie, ProActionReplay };

// "Game Genie", "Pro Action Replay".
const char* formatName(CheatFormat format);

// A code means: the byte at a 24-bit bus address reads as value.
struct CheatCode {
    CheatFormat format = CheatFormat::GameGenie;
    std::uint32_t address = 0;
    std::uint8_t value = 0;
};

// A Game Genie code is XXXX-XXXX with its hyphen; eight hex digits without one are a Pro
// Action Replay code AAAAAAVV (every Game Genie letter is a hex digit, so nothing else tells
// them apart). Either case; spaces, tabs and a line's carriage return around the code are
// left out. Nothing for any other text.
std::optional<CheatCode> parseCheatCode(std::string_view text);

// The code in upper case, XXXX-XXXX or AAAAAAVV, and its terminating NUL.
struct CodeText {
    char text[10] = {};
    std::string_view view() const { return text; }
};
CodeText formatCheatCode(const CheatCode& code);

// The Game Genie code for a value at an address (0 to $FFFFFF).
CodeText encodeGameGenie(std::uint32_t address, std::uint8_t value);

// "ADDRESS=VALUE": the address as $BB:AAAA, BB:AAAA or up to six hex digits, the value as up
// to two hex digits; each may start with $ or 0x, and spaces may stand around either.
struct AddressValue {
    std::uint32_t address = 0;
    std::uint8_t value = 0;
};
std::optional<AddressValue> parseAddressValue(std::string_view text);

}  // namespace zarvo::cheats
