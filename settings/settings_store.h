// Loading and saving the persistent part of the conversion state in the per-user store of named values.
#pragma once

#include "core/conversion.h"

namespace zarvo {

// The key: Software\Kestrane\ZarvoAddress\Settings of the current user, made when missing.
inline constexpr const char* kSettingsVendor = "Kestrane";
inline constexpr const char* kSettingsProgram = "ZarvoAddress";
inline constexpr const char* kSettingsKey = "Settings";

// True when the key could be opened. Values that cannot be read keep what the
// state holds (the start-up values).
bool loadSettings(ConversionState& state);
bool saveSettings(const ConversionState& state);

}  // namespace zarvo
