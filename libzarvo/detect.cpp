// The C interface's detection: the window's rule and the header's facts, from memory or a file.
#include <cstring>
#include <string>

#include "libzarvo/boundary.h"
#include "rom/detect.h"
#include "rom/header_facts.h"
#include "rom/rom_file.h"
#include "rom/system_file.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {
namespace {

// Examines a ROM image and writes what it finds into one flat record. Both entry points check
// their arguments, wrap the bytes or the opened file as a RomImage and hand it to inspect. How
// much of the record is filled depends on the outcome: a failed read leaves the file size, a
// missing header adds the copier header flag, and a valid header brings the rest through
// putHeader. Failures to open or read get their message from accessFailure.
static_assert(ZARVO_TITLE_BYTES == header::kTitleSize);
static_assert(ZARVO_LARGEST_SUMMED_FILE == kLargestSummedFile);

// "Could not access ROM!" and why: the system's reason, or what the file is not.
zarvo_status accessFailure(zarvo_error* error, zarvo_status status, int systemError) {
    // The marker for a file that is not regular is no system error number, so it is tested before
    // describe. Zero means that the system reported nothing, yet bytes were missing.
    const std::string reason = systemError == kRomNotRegularFile ? "not a regular file"
                               : systemError != 0                ? systemfile::describe(systemError)
                                                                 : "the file became shorter while it was read";
    // The marker is replaced by 0 here, so that callers do not take it for an errno value.
    return outcome(error, status, std::string(kOpenFailedText) + " (" + reason + ")",
                   systemError == kRomNotRegularFile ? 0 : systemError);
}

// The flag separates a real size of 0, such as SRAM code 0, from a code without a known size,
// which also stores 0.
void putSize(const std::optional<std::uint64_t>& bytes, std::uint64_t& size, std::uint8_t& known) {
    size = bytes.value_or(0);
    known = bytes.has_value();
}

// What the header says, when one was found.
void putHeader(const CartridgeFacts& facts, zarvo_detection& d) {
    // The header and the suggested map must both be present; inspect returns before this call when
    // there is no header.
    const HeaderFields& h = *facts.header;
    d.has_header = 1;
    d.header_offset = h.offset;
    d.checksum = h.checksum;
    d.complement = h.complement;
    d.checksum_checked = facts.checksumChecked;
    d.image_checksum = facts.imageChecksum;
    d.checksum_valid = facts.checksumValid;
    d.suggested_map = *facts.suggestedMap;
    d.map_mode = h.mapMode;
    d.cartridge_type = h.cartridgeType;
    d.rom_size_code = h.romSizeCode;
    d.sram_size_code = h.sramSizeCode;
    d.country = h.country;
    d.developer = h.developer;
    d.version = h.version;
    d.chip_subtype = h.chipSubtype;
    // Copies as many bytes as the C array holds; the assertion on ZARVO_TITLE_BYTES keeps that
    // equal to the header's title size.
    std::memcpy(d.title_bytes, h.title, sizeof d.title_bytes);
    putSize(romSizeBytes(h.romSizeCode), d.rom_size, d.rom_size_known);
    putSize(sramSizeBytes(h.sramSizeCode), d.sram_size, d.sram_size_known);
    // Katakana take three bytes each in UTF-8, so 21 of them need 63 bytes and a NUL, exactly
    // ZARVO_TITLE_SIZE.
    putText(d.title, d.title_length, headerTitle(h.title, header::kTitleSize));
    putText(d.chip, d.chip_length, chipName(h.cartridgeType, h.chipSubtype));
    putText(d.region, d.region_length, regionName(h.country));
    if (!facts.checksumChecked) putText(d.checksum_note, d.checksum_note_length, kNotSummedNote);
}

// A header word that could not be read reads as 0, and a checksum over bytes that could not be
// read means nothing: a failed read is a failure, never a detection.
zarvo_status inspect(RomImage& image, zarvo_detection& d, zarvo_error* error) {
    CartridgeFacts facts;
    const bool wholeImageRead = inspectRom(image, facts);
    std::memset(&d, 0, sizeof d);  // padding included, so that two records of one image compare equal
    d.file_size = facts.fileSize;
    // Set explicitly, because the 0 left by the clearing would mean LoROM.
    d.map = ZARVO_MAP_NONE;
    d.suggested_map = ZARVO_MAP_NONE;
    if (!wholeImageRead) return accessFailure(error, ZARVO_ERROR_READ, image.error());
    // Stored before the header test, so that an image of unknown map still tells it.
    d.copier_header = facts.detection.copierHeader;
    if (!facts.header) return outcome(error, ZARVO_ERROR_UNKNOWN_MAP, kUnknownMapText);
    d.map = *facts.detection.mapType;
    putHeader(facts, d);
    return succeeded(error);
}

}  // namespace
}  // namespace zarvo::api

using namespace zarvo;
using namespace zarvo::api;

extern "C" {

zarvo_status zarvo_detect_bytes(const void* bytes, size_t size, zarvo_detection* detection, zarvo_error* error) {
    return guarded(error, [&] {
        if (detection == nullptr) return badArgument(error, "detection is NULL");
        if (bytes == nullptr && size > 0) return badArgument(error, "bytes is NULL with a size of " + std::to_string(size));
        RomBytes image(bytes, size);
        return inspect(image, *detection, error);
    });
}

zarvo_status zarvo_detect_file(const char* path, size_t length, zarvo_detection* detection, zarvo_error* error) {
    return guarded(error, [&] {
        if (detection == nullptr) return badArgument(error, "detection is NULL");
        if (path == nullptr && length > 0) return badArgument(error, "path is NULL with a length of " + std::to_string(length));
        const std::string name(path != nullptr ? path : "", length);
        // c_str ends at the first NUL, so "a.sfc", a NUL and more text would open a.sfc instead of
        // being refused.
        if (name.find('\0') != std::string::npos) return badArgument(error, "the path holds a NUL");
        RomFile file;
        if (!file.openUtf8(name.c_str())) {
            // inspect does not run when the file fails to open, so the record is cleared and its
            // maps set to none here.
            std::memset(detection, 0, sizeof *detection);
            detection->map = detection->suggested_map = ZARVO_MAP_NONE;
            const int why = file.error();
            return accessFailure(error, why == kRomNotRegularFile ? ZARVO_ERROR_NOT_A_FILE : ZARVO_ERROR_CANNOT_OPEN, why);
        }
        RomFileImage image(file);
        return inspect(image, *detection, error);
    });
}

}  // extern "C"
