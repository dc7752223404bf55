// Fuzzes the UPS reader: a patch after its "UPS1", read, applied and split into SNES ranges
// (patch_fuzzing.h has the input's layout and the checks).
#include <cstddef>
#include <cstdint>

#include "fuzz/patch_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zarvo::patches::fuzzing::fuzzPatch("UPS1", data, size);
    return 0;
}
