// Names of the console's memory-mapped hardware registers.
#pragma once

#include <cstdint>

namespace zarvo {

inline constexpr int kRegisterCount = 166;

// "SNES " and the register's name, or "SNES Reserved". Only the low 16 bits count.
const char* registerLabel(std::uint32_t offset);

}  // namespace zarvo
