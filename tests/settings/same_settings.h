// Whether two conversion states hold the same settings: every value the store keeps.
#pragma once

#include <cstring>

#include "core/conversion.h"

namespace zarvo {

inline bool sameSettings(const ConversionState& a, const ConversionState& b) {
    return a.mapType == b.mapType && a.layoutMode == b.layoutMode && a.copierHeader == b.copierHeader && a.topMost == b.topMost &&
           a.formatResults == b.formatResults && a.pcOnLeft == b.pcOnLeft && a.lastEditedPc == b.lastEditedPc && a.windowX == b.windowX &&
           a.windowY == b.windowY && std::strcmp(a.lastConversionText, b.lastConversionText) == 0;
}

}  // namespace zarvo
