// Names of the console's memory-mapped hardware registers.
#pragma once

#include <cstdint>

namespace zarvo {

inline constexpr int kRegisterCount = 166;

// What registerLabel gives for an offset without a register: this very text, so that the
// pointer tells a reserved offset from a register.
extern const char* const kReservedLabel;

// "SNES " and the register's name, or kReservedLabel. Only the low 16 bits count.
const char* registerLabel(std::uint32_t offset);

}  // namespace zarvo
