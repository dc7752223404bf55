// Loading and saving the persistent part of the conversion state in the per-user registry.
#pragma once

#include "winsys.h"

#include "core/conversion.h"

namespace zarvo {

// HKEY_CURRENT_USER\Software\Kestrane\ZarvoAddress\Settings, created when missing
// ("Software" itself is only opened). The caller closes the key.
bool openSettingsKey(HKEY* settingsKey);

// True when the key could be opened. Values that cannot be read keep what the
// state holds (the start-up values).
bool loadSettings(ConversionState& state);
bool saveSettings(const ConversionState& state);

}  // namespace zarvo
