// The main window's command ids: what each one does, which controls post which, which are checked.
#pragma once

#include <cstdint>
#include <optional>

#include "core/conversion.h"

namespace zarvo {

enum class CommandAction {
    AutoDetect,
    Exit,
    About,
    Layout,      // argument: the LayoutMode
    MapMode,     // argument: the MapType
    ToggleHeader,
    ToggleTopMost,
    ToggleFormat,
    SwapSides,
};

struct CommandEntry {
    std::uint16_t command;
    CommandAction action;
    std::int32_t argument;
};

// The command for an id, or nothing when the id is no command.
std::optional<CommandEntry> findCommand(std::uint16_t id);

// The command an option control posts when clicked, or 0 when it posts nothing.
std::uint16_t clickCommand(std::uint16_t controlId);

// The command that selects a mode (2000, 2001, 2002, 2014, 2013, 2004, 2005).
std::uint16_t mapTypeCommand(MapType mapType);

// The eleven menu items that carry a check mark, and whether each is checked now.
inline constexpr int kCheckedItemCount = 11;
extern const std::uint16_t kCheckedItems[kCheckedItemCount];
bool isCommandChecked(const ConversionState& state, std::uint16_t command);

}  // namespace zarvo
