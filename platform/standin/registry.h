// Where the stand-in keeps the registry: HKEY_CURRENT_USER\Software is the per-user configuration directory.
//   Software\<Vendor>             the directory  $XDG_CONFIG_HOME/<Vendor>/          (default ~/.config)
//   Software\<Vendor>\<Program>   the file       $XDG_CONFIG_HOME/<Vendor>/<Program>.conf, holding that key
//                                 and all its subkeys as [HKEY_CURRENT_USER\Software\<Vendor>\<Program>\...] sections
// Every change rewrites the file through a temporary file and a rename, under a lock on the directory. The values
// set through one open key are written together when it is closed (a process that dies first writes none of them).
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
