// The main window's command ids: what each one does, which controls post which, which are checked.
#include "ui/commands.h"

#include "ui/resource.h"

namespace zarvo {

namespace {

// Translates between control ids, command ids and actions by table lookup, without touching a
// window. A clicked option control gives a command id through clickCommand; once that command is
// posted, findCommand turns it into an action and argument for the dialog procedure to run. Check
// marks go the other way: isCommandChecked derives them from the conversion state. The argument
// counts only for Layout and MapMode and is 0 elsewhere.
constexpr CommandEntry kCommands[] = {
    {CMD_AUTODETECT_BUTTON, CommandAction::AutoDetect, 0},
    {CMD_EXIT_KEY, CommandAction::Exit, 0},
    {CMD_ABOUT_BUTTON, CommandAction::About, 0},
    {CMD_SMALL, CommandAction::Layout, SmallMode},
    {CMD_MEDIUM, CommandAction::Layout, MediumMode},
    {CMD_LARGE, CommandAction::Layout, LargeMode},
    {CMD_EXPANDED, CommandAction::Layout, ExpandedMode},
    {CMD_LOROM00, CommandAction::MapMode, LoRom00},
    {CMD_LOROM80, CommandAction::MapMode, LoRom80},
    {CMD_HIROM, CommandAction::MapMode, HiRom},
    {CMD_EXLOROM, CommandAction::MapMode, ExLoRom},
    {CMD_EXHIROM, CommandAction::MapMode, ExHiRom},
    {CMD_ZSNESRAM, CommandAction::MapMode, ZsnesRam},
    {CMD_ZSNESVRAM, CommandAction::MapMode, ZsnesVram},
    {CMD_HEADER, CommandAction::ToggleHeader, 0},
    {CMD_AUTODETECT, CommandAction::AutoDetect, 0},
    {CMD_EXIT, CommandAction::Exit, 0},
    {CMD_TOPMOST, CommandAction::ToggleTopMost, 0},
    {CMD_FORMAT, CommandAction::ToggleFormat, 0},
    {CMD_ABOUT, CommandAction::About, 0},
    {CMD_PCLEFT, CommandAction::SwapSides, 0},
};

struct ClickEntry {
    std::uint16_t control;
    std::uint16_t command;
};

constexpr ClickEntry kClicks[] = {
    {IDX_HEADER, CMD_HEADER},       {IDX_TOPMOST, CMD_TOPMOST},     {IDX_FORMAT, CMD_FORMAT},
    {IDX_PCLEFT, CMD_PCLEFT},       {IDR_LOROM00, CMD_LOROM00},     {IDR_LOROM80, CMD_LOROM80},
    {IDR_HIROM, CMD_HIROM},         {IDR_EXLOROM, CMD_EXLOROM},     {IDR_EXHIROM, CMD_EXHIROM},
    {IDR_ZSNESRAM, CMD_ZSNESRAM},   {IDR_ZSNESVRAM, CMD_ZSNESVRAM},
};

// Indexed by MapType.
constexpr std::uint16_t kModeCommands[kWindowModeCount] = {
    CMD_LOROM00, CMD_LOROM80, CMD_HIROM, CMD_EXLOROM, CMD_EXHIROM, CMD_ZSNESRAM, CMD_ZSNESVRAM,
};

}  // namespace

// Callers walk this by index and pair each id with its own check state, so the order is free but
// the length must stay kCheckedItemCount. The layout items are absent because markLayoutItems
// marks them.
const std::uint16_t kCheckedItems[kCheckedItemCount] = {
    CMD_LOROM00, CMD_LOROM80, CMD_HIROM,  CMD_EXLOROM, CMD_EXHIROM, CMD_ZSNESRAM,
    CMD_ZSNESVRAM, CMD_HEADER, CMD_TOPMOST, CMD_FORMAT, CMD_PCLEFT,
};

std::optional<CommandEntry> findCommand(std::uint16_t id) {
    for (const CommandEntry& entry : kCommands)
        if (entry.command == id) return entry;
    return std::nullopt;
}

// 0 can mean "posts nothing" because no entry of kCommands has that id.
std::uint16_t clickCommand(std::uint16_t controlId) {
    for (const ClickEntry& entry : kClicks)
        if (entry.control == controlId) return entry.command;
    return 0;
}

std::uint16_t mapTypeCommand(MapType mapType) {
    // Keeps a mode number outside the table from indexing past it.
    if (mapType < 0 || mapType >= kWindowModeCount) return 0;
    return kModeCommands[mapType];
}

bool isCommandChecked(const ConversionState& state, std::uint16_t command) {
    switch (command) {
        case CMD_HEADER: return state.copierHeader;
        case CMD_TOPMOST: return state.topMost;
        case CMD_FORMAT: return state.formatResults;
        case CMD_PCLEFT: return state.pcOnLeft;
        // The seven modes exclude each other: with HiRom selected mapTypeCommand gives 2002, so
        // only CMD_HIROM is checked. The test against 0 matters when the mode is out of range,
        // since mapTypeCommand then returns 0 and id 0 would match.
        default: return command != 0 && command == mapTypeCommand(state.mapType);
    }
}

}  // namespace zarvo
