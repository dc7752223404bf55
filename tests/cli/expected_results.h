// What the CLI's result lines must hold, worked out as the window and the core work it out:
// for the tests and the fuzz target.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/aliases.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"

namespace zarvo::cli::expected {

// What a fresh window shows for the text (as the window holds it, a byte a character): its own
// conversion in its seven modes, and the core's mapping in the window's text formats for the
// two boards.
inline ConversionResult windowResult(const MapOptions& map, bool formatResults, bool fromPc, std::string_view text) {
    if (isWindowMode(map.map)) {
        ConversionState state;
        state.mapType = map.map;
        state.copierHeader = map.copierHeader;
        state.formatResults = formatResults;
        state.pcOnLeft = false;
        state.snesValue = kNoValue;
        state.pcValue = kNoValue;
        return *(fromPc ? convertFromPc(state, text) : convertFromSnes(state, text));
    }
    const std::uint32_t v = parseFieldValue(text);
    const MappingOutcome o = fromPc ? mapPcToSnes(v, map) : mapSnesToPc(v, map);
    ConversionResult r;
    r.direction = fromPc ? Direction::PcToSnes : Direction::SnesToPc;
    formatFieldValue(r.oppositeFieldText, fromPc ? o.snesValue : o.pcValue, formatResults);
    formatPanelText(r.snesPanelText, o.snesLabel, o.snesValue);
    formatPanelText(r.pcPanelText, o.pcLabel, o.pcValue);
    std::snprintf(r.arrowText, sizeof r.arrowText, "%s", fromPc ? "<" : ">");
    return r;
}

// The aliases the core lists for the text, each "$BB:AAAA" (in quotes when quoted), separated
// by separator.
inline std::string aliasTexts(const AliasMap& map, bool fromPc, std::string_view text, const char* separator,
                              bool quoted) {
    AliasList list;
    if (fromPc)
        pcAliases(map, parseFieldValue(text), list);
    else
        snesAliases(map, parseFieldValue(text), list);
    std::string out;
    for (std::size_t i = 0; i < list.count; ++i) {
        char address[16];
        std::snprintf(address, sizeof address, quoted ? "\"$%02X:%04X\"" : "$%02X:%04X", list.address[i] >> 16,
                      list.address[i] & 0xFFFF);
        if (i > 0) out += separator;
        out += address;
    }
    return out;
}

}  // namespace zarvo::cli::expected
