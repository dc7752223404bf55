// The named values the settings are kept in, on each system's own store; chosen in settings/CMakeLists.txt:
//   Windows  the registry key HKEY_CURRENT_USER\Software\<vendor>\<program>\<key>      (value_store_win32.cpp)
//   POSIX    its section of the file $XDG_CONFIG_HOME/<vendor>/<program>.conf        (value_store_posix.cpp,
//            in the text form of value_file.h)
// The rules of what is stored where (names, types, sizes, defaults) are the settings' own (settings_store.cpp).
#pragma once

#include <cstdint>

namespace zarvo::valuestore {

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t kText = 1;    // REG_SZ: the characters and a terminating NUL
inline constexpr std::uint32_t kNumber = 4;  // REG_DWORD: four bytes, the least significant first

// One open key.
struct Store;

// Opens the key, making what is missing; null when it cannot be reached or read. The caller then goes on
// without it.
Store* open(const char* vendor, const char* program, const char* key);

// A value's type and bytes: true when it is there and fits the size bytes of data (size then holds how many it
// took); false when it is missing or too long, and data may then hold anything.
bool read(Store* store, const char* name, std::uint32_t& type, unsigned char* data, std::uint32_t& size);

// Sets a value. What is written lasts once the store is closed, all of it together.
void write(Store* store, const char* name, std::uint32_t type, const unsigned char* data, std::uint32_t size);

// Commits what was written and lets the key go.
void close(Store* store);

}  // namespace zarvo::valuestore
