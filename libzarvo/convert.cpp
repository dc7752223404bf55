// The C interface's conversions, aliases and names over the core's rules.
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"
#include "libzarvo/boundary.h"
#include "libzarvo/map_options.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {
namespace {

// The C interface's numbers are the core's own.
constexpr bool sameNumbers(std::initializer_list<std::pair<int, int>> pairs) {
    // Evaluated while compiling, so a pair that differs stops the build. Both sides are compared
    // as int, which lets the C enumerators, the macros and the core's constants stand in one list.
    for (const auto& [ours, theirs] : pairs)
        if (ours != theirs) return false;
    return true;
}
// readMapOptions casts the caller's number straight to MapType, without a translation table, so
// each number must match. The pair of counts catches a map added on one side only.
static_assert(sameNumbers({{ZARVO_MAP_LOROM, LoRom00}, {ZARVO_MAP_LOROM80, LoRom80}, {ZARVO_MAP_HIROM, HiRom},
                           {ZARVO_MAP_EXLOROM, ExLoRom}, {ZARVO_MAP_EXHIROM, ExHiRom}, {ZARVO_MAP_ZSNES_RAM, ZsnesRam},
                           {ZARVO_MAP_ZSNES_VRAM, ZsnesVram}, {ZARVO_MAP_SA1, Sa1}, {ZARVO_MAP_SUPERFX, SuperFx},
                           {ZARVO_MAP_COUNT, kMapTypeCount}}));
// fillResult copies the core's area number into the result by a cast, which is right only while
// both enumerations agree.
static_assert(ZARVO_AREA_ROM == static_cast<int>(AreaKind::Rom) &&
              ZARVO_AREA_GSU_REGISTER == static_cast<int>(AreaKind::GsuRegister) &&
              ZARVO_AREA_RESERVED == static_cast<int>(AreaKind::Reserved) &&
              ZARVO_AREA_NOT_APPLICABLE == static_cast<int>(AreaKind::NotApplicable) &&
              ZARVO_AREA_INVALID == static_cast<int>(AreaKind::Invalid) && ZARVO_AREA_COUNT == kAreaKindCount);
// A caller's array of ZARVO_MAX_ALIASES entries is meant to hold any answer, so the public limit
// has to follow the core's.
static_assert(ZARVO_MAX_ALIASES == kMaxAliases);
// The core's text arrays may be matched exactly in size, but the label limit must be exceeded,
// which leaves a byte for the NUL after the longest label.
static_assert(ZARVO_FIELD_SIZE >= sizeof(ConversionResult::oppositeFieldText) &&
              ZARVO_PANEL_SIZE >= sizeof(ConversionResult::snesPanelText) && ZARVO_LABEL_SIZE > kPanelLabelMax);

// Read in both directions: zarvo_map_name takes the entry at a number, zarvo_map_from_name gives
// the number of an entry, so "hirom" must stay at position 2.
constexpr const char* kMapNames[] = {"lorom", "lorom80", "hirom", "exlorom", "exhirom", "ram", "vram", "sa1", "superfx"};
constexpr const char* kAreaNames[] = {"rom",          "work-ram",     "vram",         "sram",     "bw-ram",
                                      "i-ram",        "game-pak-ram", "cpu-register", "sa1-register",
                                      "gsu-register", "reserved",     "not-applicable", "invalid"};
constexpr const char* kStatusNames[] = {"ok",         "argument",     "buffer-too-small", "no-memory",
                                        "cannot-open", "not-a-file",  "read",             "unknown-map",
                                        "internal",    "not-a-code",  "bad-patch",        "wrong-source",
                                        "cannot-patch", "unknown-format", "label-lines"};
// Compares the sizes only; the order of the names has to be kept in step with the enumerations by
// hand.
static_assert(std::size(kMapNames) == ZARVO_MAP_COUNT && std::size(kAreaNames) == ZARVO_AREA_COUNT);
// The statuses have no count macro, so the last one stands in for it: 14 + 1 = 15 names. A status
// added at the end needs a new name and a new last status here.
static_assert(std::size(kStatusNames) == ZARVO_ERROR_LABEL_LINES + 1);

// The map and options a caller gave and the side, checked.
zarvo_status readOptions(const zarvo_options* options, int side, MapOptions& map, zarvo_error* error) {
    if (const zarvo_status status = readMapOptions(options, map, error); status != ZARVO_OK) return status;
    // Any other number must be refused here, because fillResult and zarvo_aliases take whatever is
    // not the SNES side as the PC side.
    if (side != ZARVO_SIDE_SNES && side != ZARVO_SIDE_PC)
        return badArgument(error, "unknown side " + std::to_string(static_cast<int>(side)));
    return ZARVO_OK;
}

// The texts of a fresh window for the value typed on one side.
void fillResult(const zarvo_options& options, const MapOptions& map, int side, std::uint32_t value,
                zarvo_result& result) {
    const Direction direction = side == ZARVO_SIDE_SNES ? Direction::SnesToPc : Direction::PcToSnes;
    const MappingOutcome o = direction == Direction::SnesToPc ? mapSnesToPc(value, map) : mapPcToSnes(value, map);
    ConversionResult shown;
    // The field shows the side that was not typed in. In LoROM with a copier header, $008000 on
    // the SNES side gives offset $200: "000200", or "$00:0200" when formatted.
    formatFieldValue(shown.oppositeFieldText, direction == Direction::SnesToPc ? o.pcValue : o.snesValue,
                     options.format_results != 0);
    formatPanelText(shown.snesPanelText, o.snesLabel, o.snesValue);
    formatPanelText(shown.pcPanelText, o.pcLabel, o.pcValue);

    // Clears padding, text tails and anything left from an earlier conversion before the members
    // are set.
    std::memset(&result, 0, sizeof result);
    result.side = side;
    result.area = static_cast<std::int32_t>(o.kind);
    // Kept apart from snes_value and pc_value, since the mapping may show a mirror instead of the
    // address that was given.
    result.input = value;
    result.snes_value = o.snesValue;
    result.pc_value = o.pcValue;
    putText(result.field, result.field_length, shown.oppositeFieldText);
    putText(result.snes_label, result.snes_label_length, o.snesLabel);
    putText(result.pc_label, result.pc_label_length, o.pcLabel);
    putText(result.snes_panel, result.snes_panel_length, shown.snesPanelText);
    putText(result.pc_panel, result.pc_panel_length, shown.pcPanelText);
    // Two bytes are the arrow and its NUL. With the PC field on the right, a SNES address gives
    // ">"; with pc_on_left the same conversion gives "<".
    std::memcpy(result.arrow, arrowFor(direction, options.pc_on_left != 0), 2);
}

// The common end of both conversion calls. The result is written only after options, side and
// pointer have passed, and readOptions has refused NULL options before they are dereferenced for
// fillResult.
zarvo_status convert(const zarvo_options* options, int side, std::uint32_t value, zarvo_result* result,
                     zarvo_error* error) {
    MapOptions map;
    if (const zarvo_status status = readOptions(options, side, map, error); status != ZARVO_OK) return status;
    if (result == nullptr) return badArgument(error, "result is NULL");
    fillResult(*options, map, side, value, *result);
    return succeeded(error);
}

}  // namespace

constexpr std::uint8_t kLargestBmaps = 0x1F;

// Shared with the cheat patches, hence outside the unnamed namespace. The map is filled only after
// the last check, so a failure leaves it unchanged.
zarvo_status readMapOptions(const zarvo_options* options, MapOptions& map, zarvo_error* error) {
    if (options == nullptr) return badArgument(error, "options is NULL");
    // The number is signed, so both ends are tested. This also refuses ZARVO_MAP_NONE (-1), which
    // a detection without a header gives as its map.
    if (options->map < 0 || options->map >= ZARVO_MAP_COUNT)
        return badArgument(error, "unknown map " + std::to_string(options->map));
    // Applies whatever the map is: a BMAPS of $20 is refused for LoROM too, although only the SA-1
    // map uses it.
    if (options->sa1_bmaps > kLargestBmaps)
        return badArgument(error, "BMAPS " + hexText(options->sa1_bmaps) + " is above $1F");
    map.map = static_cast<MapType>(options->map);
    map.copierHeader = options->copier_header != 0;
    // The bank registers are taken as they are, with no range check.
    std::memcpy(map.sa1.romBlock, options->sa1_banks, sizeof map.sa1.romBlock);
    map.sa1.bmaps = options->sa1_bmaps;
    return ZARVO_OK;
}

// For values passed as numbers. Typed text needs no such check, as it yields at most six
// hexadecimal digits.
zarvo_status checkValue(std::uint32_t value, zarvo_error* error) {
    if (value <= 0xFFFFFF) return ZARVO_OK;
    return badArgument(error, "value " + hexText(value, 6) + " is above $FFFFFF");
}

}  // namespace zarvo::api

using namespace zarvo;
using namespace zarvo::api;

extern "C" {

const char* zarvo_status_name(int status) { return nameOf(kStatusNames, status); }
int zarvo_version(void) { return ZARVO_VERSION; }
const char* zarvo_version_text(void) { return ZARVO_VERSION_TEXT; }
const char* zarvo_map_name(int map) { return nameOf(kMapNames, map); }
const char* zarvo_area_name(int area) { return nameOf(kAreaNames, area); }

zarvo_status zarvo_map_from_name(const char* name, size_t length, int32_t* map, zarvo_error* error) {
    return numberOf(kMapNames, name, length, map, "map", "map name", error);
}

void zarvo_options_init(zarvo_options* options) {
    // There is no status to return, so NULL is ignored instead of reported.
    if (options != nullptr) *options = ZARVO_OPTIONS_INIT;
}

zarvo_status zarvo_convert_text(const zarvo_options* options, int side, const char* text, size_t length,
                                zarvo_result* result, zarvo_error* error) {
    return guarded(error, [&] {
        if (text == nullptr && length > 0) return badArgument(error, "text is NULL with a length of " + std::to_string(length));
        // Text is not refused for its characters: "$80:8000" loses its "$" and ":" and reads as
        // $808000.
        return convert(options, side, parseTypedText(std::string_view(text != nullptr ? text : "", length)), result, error);
    });
}

zarvo_status zarvo_convert_value(const zarvo_options* options, int side, uint32_t value, zarvo_result* result,
                                 zarvo_error* error) {
    return guarded(error, [&] {
        if (const zarvo_status status = checkValue(value, error); status != ZARVO_OK) return status;
        return convert(options, side, value, result, error);
    });
}

zarvo_status zarvo_aliases(const zarvo_options* options, int side, uint32_t value, uint32_t* addresses,
                           size_t capacity, size_t* count, zarvo_error* error) {
    return guarded(error, [&] {
        MapOptions map;
        if (const zarvo_status status = readOptions(options, side, map, error); status != ZARVO_OK) return status;
        if (const zarvo_status status = checkValue(value, error); status != ZARVO_OK) return status;
        if (count == nullptr) return badArgument(error, "count is NULL");
        if (addresses == nullptr && capacity > 0) return badArgument(error, "addresses is NULL with a capacity");
        // Built anew for each call, because the library keeps no state between calls.
        const AliasMap aliasMap = makeAliasMap(map);
        AliasList list;
        side == ZARVO_SIDE_SNES ? snesAliases(aliasMap, value, list) : pcAliases(aliasMap, value, list);
        *count = list.count;
        // Unlike a patch, a list is useful in part: with 5 aliases and room for 3, the first 3 are
        // written, count says 5, and the outcome is ZARVO_ERROR_BUFFER_TOO_SMALL.
        const std::size_t written = list.count < capacity ? list.count : capacity;
        // addresses may be NULL when the capacity is 0, and memcpy must not be given NULL even for
        // no bytes.
        if (written > 0) std::memcpy(addresses, list.address, written * sizeof *addresses);
        return listOutcome(error, list.count, capacity, "addresses");
    });
}

}  // extern "C"
