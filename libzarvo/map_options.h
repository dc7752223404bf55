// The options a caller of the C interface gives, as the core's map options.
#pragma once

#include "core/cartridge_maps.h"
#include "zarvo/zarvo.h"

namespace zarvo::api {

// The map, copier header and SA-1 registers of options, checked: an unknown map or a BMAPS above
// $1F is ZARVO_ERROR_ARGUMENT.
zarvo_status readMapOptions(const zarvo_options* options, MapOptions& map, zarvo_error* error);

}  // namespace zarvo::api
