// The C interface's cheat codes: read, written, and made into an IPS patch of the ROM.
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cheats/cheat_codes.h"
#include "core/cartridge_maps.h"
#include "core/conversion.h"
#include "libzarvo/boundary.h"
#include "libzarvo/map_options.h"
#include "patches/examination.h"
#include "patches/ips_writer.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {
namespace {

// Turns cheat code text into records, address and value pairs into codes, and lists of records
// into an IPS patch. Decoding and encoding both finish in fill, so a record's text is the
// formatted code and not the caller's spelling. Patching runs in a fixed order: readMapOptions,
// the argument checks, romChanges to turn addresses into ROM offsets, then writeIpsPatch. The
// caller's length and buffer are written after all of that, so a refusal on the way leaves both as
// they were.
static_assert(ZARVO_CHEAT_GAME_GENIE == static_cast<int>(cheats::CheatFormat::GameGenie) &&
              ZARVO_CHEAT_PRO_ACTION_REPLAY == static_cast<int>(cheats::CheatFormat::ProActionReplay));
// Strictly larger, so that a text filling the core's array still leaves a byte for the NUL after
// the code.
static_assert(ZARVO_CODE_SIZE > sizeof(cheats::CodeText::text));

// Indexed by format number, so the order must follow zarvo_cheat_format. zarvo_cheat_encode also
// uses the lookup as its range check: a format without an entry here is refused as unknown.
constexpr const char* kFormatNames[] = {"game-genie", "pro-action-replay"};
constexpr std::uint32_t kLargestAddress = 0xFFFFFF;

void fill(const cheats::CheatCode& code, zarvo_cheat& out) {
    // Clears the padding and the unused tail of the code array too, so nothing from the caller's
    // memory stays beside the text.
    std::memset(&out, 0, sizeof out);
    out.format = static_cast<std::int32_t>(code.format);
    out.address = code.address;
    out.value = code.value;
    putText(out.code, out.code_length, cheats::formatCheatCode(code).view());
}

// "$00:8F2C", as the window formats an address.
std::string addressText(std::uint32_t address) {
    char text[ZARVO_FIELD_SIZE];
    // The last argument asks for the bank and colon form instead of six plain digits: eight
    // characters and a NUL, nine of the sixteen bytes.
    formatFieldValue(text, address, true);
    return text;
}

// The index counts from 0, as in the caller's array: the second cheat, for $7E0DBE, is "cheat 1
// ($7E:0DBE)".
std::string cheatName(std::size_t index, std::uint32_t address) {
    return "cheat " + std::to_string(index) + " (" + addressText(address) + ")";
}

zarvo_status cannotPatch(zarvo_error* error, std::size_t index, std::uint32_t address, const std::string& why) {
    return outcome(error, ZARVO_ERROR_CANNOT_PATCH, cheatName(index, address) + ": " + why);
}

// The ROM offset of each cheat, or the first that is not ROM or lies past the image's end.
zarvo_status romChanges(const MapOptions& map, std::span<const zarvo_cheat> cheats,
                        const std::optional<std::span<const std::uint8_t>>& image,
                        std::vector<patches::ByteChange>& changes, zarvo_error* error) {
    // Stops at the first cheat that fails. Changes already appended stay in the vector, which the
    // caller then discards, so no partial patch is made.
    for (std::size_t i = 0; i < cheats.size(); ++i) {
        const zarvo_cheat& c = cheats[i];
        // A caller may fill in the records by hand, so the range that encoding enforces is tested
        // again before mapping.
        if (c.address > kLargestAddress)
            return badArgument(error, cheatName(i, c.address) + ": the address is above $FFFFFF");
        // The offset counts the copier header when the map does: in plain LoROM $00:8F2C is
        // $000F2C, or $00112C with the header.
        const MappingOutcome o = mapSnesToPc(c.address, map);
        // A code for RAM or a register is a write the device repeats, not a byte of the file.
        if (o.kind != AreaKind::Rom)
            return cannotPatch(error, i, c.address,
                               "it is " + std::string(o.snesLabel) + ", not ROM: a code there cannot become a change of the ROM");
        // Offsets start at 0, so one equal to the size is already outside: an image of $80000
        // bytes ends at $07FFFF. Without a ROM there is no size to compare with, and the test is
        // skipped.
        if (image && o.pcValue >= image->size())
            return cannotPatch(error, i, c.address,
                               "its ROM offset " + hexText(o.pcValue, 6) + " is past the end of the ROM (" +
                                   std::to_string(image->size()) + " bytes)");
        // One change is appended for each cheat, in the same order, so change i belongs to cheat
        // i. zarvo_cheat_patch needs this to name the cheat when the IPS writer refuses a change.
        changes.push_back({o.pcValue, c.value});
    }
    return ZARVO_OK;
}

}  // namespace
}  // namespace zarvo::api

using namespace zarvo;
using namespace zarvo::api;

extern "C" {

const char* zarvo_cheat_format_name(int format) { return nameOf(kFormatNames, format); }

zarvo_status zarvo_cheat_decode(const char* text, size_t length, zarvo_cheat* cheat, zarvo_error* error) {
    return guarded(error, [&] {
        if (text == nullptr && length > 0) return badArgument(error, "text is NULL with a length of " + std::to_string(length));
        if (cheat == nullptr) return badArgument(error, "cheat is NULL");
        // NULL with length 0 counts as empty text; the literal gives the view a valid pointer in
        // that case.
        const auto code = cheats::parseCheatCode(std::string_view(text != nullptr ? text : "", length));
        // The record is filled only after a successful parse, so a text that is not a code leaves
        // *cheat as it was.
        if (!code)
            return outcome(error, ZARVO_ERROR_NOT_A_CODE,
                           "not a cheat code: a Game Genie code is XXXX-XXXX, with its hyphen, and a Pro Action Replay "
                           "code eight hex digits AAAAAAVV");
        fill(*code, *cheat);
        return succeeded(error);
    });
}

zarvo_status zarvo_cheat_encode(int format, uint32_t address, uint32_t value, zarvo_cheat* cheat, zarvo_error* error) {
    return guarded(error, [&] {
        // Must come before the cast to CheatFormat below, which would accept any number.
        if (nameOf(kFormatNames, format) == nullptr) return badArgument(error, "unknown cheat format " + std::to_string(format));
        if (address > kLargestAddress) return badArgument(error, "address " + hexText(address, 6) + " is above $FFFFFF");
        // The value arrives in 32 bits and is narrowed to a byte below: without this test $1FF
        // would silently become $FF.
        if (value > 0xFF) return badArgument(error, "value " + hexText(value) + " is above $FF");
        if (cheat == nullptr) return badArgument(error, "cheat is NULL");
        fill({static_cast<cheats::CheatFormat>(format), address, static_cast<std::uint8_t>(value)}, *cheat);
        return succeeded(error);
    });
}

zarvo_status zarvo_cheat_patch(const zarvo_options* options, const zarvo_cheat* cheats, size_t count, const void* rom,
                               size_t rom_size, void* patch, size_t capacity, size_t* length, zarvo_error* error) {
    return guarded(error, [&] {
        MapOptions map;
        if (const zarvo_status status = readMapOptions(options, map, error); status != ZARVO_OK) return status;
        if (cheats == nullptr && count > 0) return badArgument(error, "cheats is NULL with a count of " + std::to_string(count));
        if (rom == nullptr && rom_size > 0) return badArgument(error, "rom is NULL with a size of " + std::to_string(rom_size));
        if (patch == nullptr && capacity > 0) return badArgument(error, "patch is NULL with a capacity");
        if (length == nullptr) return badArgument(error, "length is NULL");
        // Empty means that no ROM was given, which is different from a ROM of no bytes: the first
        // skips the size check in romChanges, the second puts any offset past the end.
        std::optional<std::span<const std::uint8_t>> image;
        if (rom != nullptr) {
            const std::span file(static_cast<const std::uint8_t*>(rom), rom_size);
            // emplace makes the optional hold a span for sourceImageFor to set, so from here on
            // the image counts as given. The span has a copier header only if the options count
            // one, which lets the mapped offsets index it directly.
            if (!patches::sourceImageFor(file, map, image.emplace()))
                return outcome(error, ZARVO_ERROR_WRONG_SOURCE,
                               "the offsets count a copier header, but the ROM has none (its size, " +
                                   std::to_string(rom_size) + " bytes, is not 512 bytes past a multiple of 1024)");
        }
        std::vector<patches::ByteChange> changes;
        const std::span<const zarvo_cheat> given(cheats, count);
        if (const zarvo_status status = romChanges(map, given, image, changes, error); status != ZARVO_OK) return status;

        std::optional<std::uint8_t> byteBeforeMarker;
        // The byte wanted is the one just before the marker offset, so an image that ends exactly
        // there still has it. A cheat at $454F46 itself got through romChanges only if the image
        // is longer than that, so with a ROM the byte is present whenever the writer needs it.
        if (image && image->size() >= patches::kIpsEndMarkerOffset) byteBeforeMarker = (*image)[patches::kIpsEndMarkerOffset - 1];
        std::vector<std::uint8_t> ips;
        const patches::IpsWriteResult written = patches::writeIpsPatch(changes, byteBeforeMarker, ips);
        if (!written.ok()) {
            // The writer reports a position in changes, which is also the position in given.
            const std::uint32_t address = given[written.change].address;
            return cannotPatch(error, written.change, address,
                               written.problem == patches::IpsWriteProblem::EndMarkerOffset
                                   ? "its ROM offset $454F46 reads as the end marker \"EOF\" of an IPS patch, so its "
                                     "record must start a byte earlier with the byte the ROM has there: give the ROM"
                                   : "its ROM offset is beyond the 3-byte offsets of an IPS patch");
        }
        *length = ips.size();
        // Copies the whole patch or nothing, since part of one could not be applied. One ordinary
        // cheat takes 14 bytes: 5 for "PATCH", 6 for its record and 3 for "EOF". With a capacity
        // of 10 the caller gets the length 14 and an untouched buffer, and can call again with
        // enough room.
        if (capacity >= ips.size()) std::memcpy(patch, ips.data(), ips.size());
        return listOutcome(error, ips.size(), capacity, "bytes");
    });
}

}  // extern "C"
