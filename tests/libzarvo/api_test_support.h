// What the tests of the C interface share: options made as a caller makes them, and messages.
#pragma once

#include <string>

#include "zarvo/zarvo.h"

namespace zarvo::apitest {

inline zarvo_options options(int map = ZARVO_MAP_LOROM, bool header = false) {
    zarvo_options o;
    zarvo_options_init(&o);
    o.map = map;
    o.copier_header = header;
    return o;
}

inline std::string messageOf(const zarvo_error& e) { return {e.message, e.message_length}; }

}  // namespace zarvo::apitest
