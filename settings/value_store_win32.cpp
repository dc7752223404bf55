// The named values on Windows: a key of the per-user registry, reached through ADVAPI32.
#include "settings/value_store.h"

#include "winsys.h"

namespace zarvo::valuestore {

namespace {

HKEY handleOf(Store* store) { return reinterpret_cast<HKEY>(store); }

bool openOrCreate(HKEY parent, const char* name, HKEY* key) {
    char emptyClass[] = "";
    return RegCreateKeyExA(parent, name, 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           nullptr) == ERROR_SUCCESS;
}

}  // namespace

// Software is only opened, never made; each key below it is opened or made, and each handle above the key
// the caller keeps is closed again, the innermost first.
Store* open(const char* vendor, const char* program, const char* key) {
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software) != ERROR_SUCCESS) return nullptr;
    HKEY maker = nullptr;
    if (!openOrCreate(software, vendor, &maker)) {
        RegCloseKey(software);
        return nullptr;
    }
    HKEY programKey = nullptr;
    if (!openOrCreate(maker, program, &programKey)) {
        RegCloseKey(maker);
        RegCloseKey(software);
        return nullptr;
    }
    HKEY opened = nullptr;
    bool ok = openOrCreate(programKey, key, &opened);
    RegCloseKey(programKey);
    RegCloseKey(maker);
    RegCloseKey(software);
    return ok ? reinterpret_cast<Store*>(opened) : nullptr;
}

bool read(Store* store, const char* name, std::uint32_t& type, unsigned char* data, std::uint32_t& size) {
    DWORD valueType = 0;
    DWORD valueSize = size;
    if (RegQueryValueExA(handleOf(store), name, nullptr, &valueType, data, &valueSize) != ERROR_SUCCESS) return false;
    type = valueType;
    size = valueSize;
    return true;
}

void write(Store* store, const char* name, std::uint32_t type, const unsigned char* data, std::uint32_t size) {
    RegSetValueExA(handleOf(store), name, 0, type, data, size);
}

void close(Store* store) { RegCloseKey(handleOf(store)); }

}  // namespace zarvo::valuestore
