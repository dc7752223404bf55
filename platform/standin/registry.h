// Where the stand-in keeps the registry: HKEY_CURRENT_USER\Software is the per-user configuration directory.
//   Software\<Vendor>                 the directory  $XDG_CONFIG_HOME/<Vendor>/          (default ~/.config)
//   Software\<Vendor>\<Program>       the file       $XDG_CONFIG_HOME/<Vendor>/<Program>.conf
//   Software\<Vendor>\<Program>\<Key> a [HKEY_CURRENT_USER\Software\<Vendor>\<Program>\<Key>] section of that file,
//                                     holding the key's values; no key goes deeper
// The values set through an open key are written together when it is closed, replacing the file whole under a lock
// on its directory. A file that cannot be read as a store is kept beside it as <Program>.conf.damaged and the key
// starts empty; a read-only file gives read-only keys. The stand-in says so once on standard error, as the program
// itself says nothing about its settings.
#pragma once

#include <string>

namespace zarvo::standin::registry {

// The directory that stands for HKEY_CURRENT_USER\Software. Empty: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config.
void setConfigDirectory(std::string directory);
std::string configDirectory();

// The file that holds HKEY_CURRENT_USER\Software\<vendor>\<program>.
std::string storeFile(const std::string& vendor, const std::string& program);

// Forgets every open key handle and what was set through it (for a fresh start in the tests).
void closeAllKeys();

}  // namespace zarvo::standin::registry
