// The registry calls of ADVAPI32, kept in the per-user configuration directory (layout in registry.h).
#include "registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "text.h"
#include "winsys.h"

namespace zarvo::standin::registry {

namespace {

std::string g_configOverride;

constexpr const char* kStoreSuffix = ".conf";
constexpr std::size_t kMaxStoreBytes = 1 << 20;  // far beyond what the program writes; anything bigger is not a store
constexpr std::size_t kMaxNameLength = 255;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Once per process for each thing the user should know.
void tell(const std::string& message) {
    static std::set<std::string> told;
    if (told.insert(message).second) std::fprintf(stderr, "zarvo-address: %s\n", message.c_str());
}

// ---- The store file: the program key and its subkeys, with their values ----

struct Value {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Section {
    std::string name;  // the subkey's; empty for the program key itself
    std::vector<Value> values;
};

using Store = std::vector<Section>;

template <typename T>
T* byName(std::vector<T>& items, const std::string& name) {
    auto found = std::find_if(items.begin(), items.end(), [&](const T& item) { return equalNoCase(item.name, name); });
    return found == items.end() ? nullptr : &*found;
}

void putValue(std::vector<Value>& values, const Value& value) {
    if (Value* existing = byName(values, value.name)) *existing = value;
    else values.push_back(value);
}

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string quote(const std::string& text) {
    std::string result = "\"";
    for (char c : text) result += c == '\\' || c == '"' ? std::string{'\\', c} : std::string(1, c);
    return result + "\"";
}

// Takes "..." from the front of text, with \\ and \" its only escapes; false when it is not there whole.
bool unquote(std::string_view& text, std::string& out) {
    if (text.empty() || text[0] != '"') return false;
    for (std::size_t at = 1; at < text.size() && printable(text.substr(at, 1)); ++at) {
        if (text[at] == '"') {
            text.remove_prefix(at + 1);
            return true;
        }
        if (text[at] == '\\' && (++at == text.size() || (text[at] != '\\' && text[at] != '"'))) return false;
        out += text[at];
    }
    return false;
}

// One to eight hexadecimal digits and nothing else.
bool hexNumber(std::string_view digits, DWORD& number) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    return !digits.empty() && digits.size() <= 8 && error == std::errc() && end == digits.data() + digits.size();
}

// "name"=dword:0000002a, "name"="text", "name"=hex:01,02 or "name"=hex(b):01,...; @ names the default value.
bool parseValue(std::string_view line, Value& value) {
    if (line[0] == '@') line.remove_prefix(1);
    else if (!unquote(line, value.name) || value.name.empty()) return false;
    if (line.empty() || line[0] != '=') return false;
    line.remove_prefix(1);
    DWORD number = 0;
    std::string text;
    if (line.substr(0, 6) == "dword:") {
        if (line.size() != 14 || !hexNumber(line.substr(6), number)) return false;
        value.type = REG_DWORD;
        value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
        return true;
    }
    if (unquote(line, text)) {
        value.type = REG_SZ;
        value.data.assign(text.c_str(), text.c_str() + text.size() + 1);  // the terminator is part of the stored bytes
        return line.empty();
    }
    std::size_t colon = line.find(':');
    std::string_view kind = line.substr(0, colon), bytes = line.substr(colon == line.npos ? line.size() : colon + 1);
    if (kind == "hex") value.type = REG_BINARY;
    else if (kind.size() < 6 || kind.substr(0, 4) != "hex(" || kind.back() != ')' || !hexNumber(kind.substr(4, kind.size() - 5), value.type)) return false;
    // Two digits a byte, commas between.
    for (std::size_t at = 0; colon != line.npos && at < bytes.size(); at += 3) {
        if (!hexNumber(bytes.substr(at, 2), number) || bytes.size() - at == 1 || (at + 2 < bytes.size() && bytes[at + 2] != ',')) return false;
        value.data.push_back(static_cast<BYTE>(number));
    }
    return colon != line.npos && (bytes.empty() || bytes.back() != ',');
}

std::string keyPrefix(const std::string& vendor, const std::string& program) {
    return "HKEY_CURRENT_USER\\Software\\" + vendor + "\\" + program;
}

// A key's header, "[<prefix>]" or "[<prefix>\name]": the program key itself (the empty name) or one of its subkeys.
bool parseSection(std::string_view line, std::string_view prefix, std::string& name) {
    if (line.size() < prefix.size() + 2 || line.back() != ']' || !equalNoCase(line.substr(1, prefix.size()), prefix)) return false;
    std::string_view rest = line.substr(prefix.size() + 1, line.size() - prefix.size() - 2);
    name = rest.substr(rest.empty() ? 0 : 1);
    return rest.empty() || (rest[0] == '\\' && !name.empty() && name.size() <= kMaxNameLength && name.find('\\') == name.npos);
}

// False for anything the writer would not have written, but for comments, blank lines, CRLF and a byte-order mark.
bool parseStore(std::string_view content, const std::string& vendor, const std::string& program, Store& store) {
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    // Every line the writer puts down ends with a newline; without it the file was cut short.
    if (content.empty() || content.back() != '\n') return false;
    std::string prefix = keyPrefix(vendor, program), name;
    for (std::size_t start = 0, end; start < content.size(); start = end + 1) {
        end = content.find('\n', start);
        std::string_view line = content.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == line.npos || line[first] == ';' || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        Value value;
        if (line[0] == '[') {
            if (!parseSection(line, prefix, name) || byName(store, name)) return false;  // each key once
            store.push_back({name, {}});
        } else if (store.empty() || !parseValue(line, value) || byName(store.back().values, value.name)) {
            return false;  // each value once, in a key
        } else {
            store.back().values.push_back(std::move(value));
        }
    }
    return true;
}

std::string formatValue(const Value& value) {
    const std::vector<BYTE>& d = value.data;
    std::string text(d.begin(), d.end()), out = (value.name.empty() ? std::string("@") : quote(value.name)) + "=";
    char buffer[24];
    if (value.type == REG_DWORD && d.size() == 4) {
        std::snprintf(buffer, sizeof buffer, "dword:%08x", d[0] | d[1] << 8 | d[2] << 16 | static_cast<DWORD>(d[3]) << 24);
        return out + buffer;
    }
    if (value.type == REG_SZ && !d.empty() && d.back() == 0 && printable(text.substr(0, text.size() - 1))) {
        return out + quote(text.substr(0, text.size() - 1));
    }
    std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    out += value.type == REG_BINARY ? "hex:" : buffer;
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", d[i]);
        out += buffer;
    }
    return out;
}

// The program key first, as its subkeys name it implicitly, then the subkeys.
std::string formatStore(Store store, const std::string& vendor, const std::string& program) {
    std::stable_partition(store.begin(), store.end(), [](const Section& section) { return section.name.empty(); });
    if (store.empty() || !store[0].name.empty()) store.insert(store.begin(), Section{});
    std::string prefix = keyPrefix(vendor, program), out = "; " + prefix + " and its subkeys. Every value keeps its registry type and size.\n";
    for (const Section& section : store) {
        out += "\n[" + prefix + (section.name.empty() ? "" : "\\" + section.name) + "]\n";
        for (const Value& value : section.values) out += formatValue(value) + "\n";
    }
    return out;
}

// ---- Files and directories ----

namespace fs = std::filesystem;

// The permission bits count even for root, as a key's access rights count for an administrator.
bool permits(const std::string& path, int mode) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), mode) != 0) return false;
    return !((mode & W_OK) && !(info.st_mode & 0222)) && !((mode & R_OK) && !(info.st_mode & 0444));
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

std::string directoryOf(const std::string& file) { return file.substr(0, file.find_last_of('/')); }

// A store can be written when its directory can, and the file, if there is one.
bool writable(const std::string& file) { return permits(directoryOf(file), W_OK | X_OK) && (!exists(file) || permits(file, W_OK)); }

// The entry of dir whose name matches, ignoring case as the registry does; the exact spelling wins.
std::optional<std::string> findEntry(const std::string& dir, const std::string& name) {
    if (exists(dir + "/" + name)) return name;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
        if (equalNoCase(entry.path().filename().string(), name)) return entry.path().filename().string();
    }
    return std::nullopt;
}

// Makes dir and the directories above it that are missing, each private to the user as their other settings are;
// nothing where the nearest directory that exists cannot be written.
bool makeDirectory(const std::string& dir) {
    if (exists(dir)) return true;
    std::string above = directoryOf(dir);
    bool room = exists(above) ? permits(above, W_OK | X_OK) : !above.empty() && makeDirectory(above);
    return room && (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
}

// A store behind a symbolic link (a dotfile kept elsewhere) is read and written where the link points.
std::string resolveLink(const std::string& file) {
    std::error_code error;
    std::string target = fs::is_symlink(fs::symlink_status(file, error)) ? fs::canonical(file, error).string() : file;
    return error ? file : target;
}

// Reads a store file; FILE_NOT_FOUND when there is none, BADDB when it is not a store.
LSTATUS readStore(const std::string& file, const std::string& vendor, const std::string& program, Store& store) {
    std::error_code error;
    fs::file_status status = fs::status(file, error);
    if (!fs::exists(status)) return error && error != std::errc::no_such_file_or_directory ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    // Only a regular file is opened: opening a FIFO would wait for a writer that may never come.
    if (!fs::is_regular_file(status) || !permits(file, R_OK)) return ERROR_ACCESS_DENIED;
    std::ifstream in(file, std::ios::binary);
    std::uintmax_t size = fs::file_size(file, error);
    if (!in || error || size > kMaxStoreBytes) return in && !error ? ERROR_BADDB : ERROR_ACCESS_DENIED;
    std::string content(size, '\0');
    content.resize(static_cast<std::size_t>(in.read(content.data(), static_cast<std::streamsize>(size)).gcount()));
    if (in.bad()) return ERROR_ACCESS_DENIED;
    store.clear();
    return parseStore(content, vendor, program, store) ? ERROR_SUCCESS : ERROR_BADDB;
}

bool writeAll(int fd, const std::string& content) {
    for (std::size_t done = 0; done < content.size();) {
        ssize_t put = write(fd, content.data() + done, content.size() - done);
        if (put <= 0 && errno != EINTR) return false;
        done += put > 0 ? static_cast<std::size_t>(put) : 0;
    }
    return true;
}

// Replaces file with content through a new file of a name of its own beside it, renamed over it, so that a reader
// sees the old store or the new one and nothing planted at a temporary name is ever written through. The new
// file keeps the owner and mode of the one it replaces, or nothing is replaced.
LSTATUS writeAtomically(const std::string& file, const std::string& content) {
    std::string dir = directoryOf(file), name = "." + file.substr(dir.size() + 1), prefix = name + ".new-";
    // Under the directory lock no one else is writing: what stands at our temporary names (or at the one fixed name
    // earlier builds used) is left over from a crash.
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
        std::string entryName = entry.path().filename().string();
        if (entryName == name + ".tmp" || (entryName.size() == prefix.size() + 6 && entryName.rfind(prefix, 0) == 0)) fs::remove(entry.path(), ignored);
    }
    std::string temporary = dir + "/" + prefix + "XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) return ERROR_ACCESS_DENIED;
    struct stat old;
    bool ok = true;
    if (stat(file.c_str(), &old) == 0) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
        if (old.st_uid != geteuid() || old.st_gid != getegid()) ok = ok && fchown(fd, old.st_uid, old.st_gid) == 0;
    }
    ok = ok && writeAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    if (int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return ERROR_SUCCESS;
}

// Copies a damaged store to <store>.damaged, or .damaged.1, .damaged.2 and so on: never over an earlier one.
std::optional<std::string> keepAside(const std::string& store, const std::string& file) {
    for (int n = 0; n < 1000; ++n) {
        std::string name = store + ".damaged" + (n ? "." + std::to_string(n) : "");
        std::error_code error;
        if (fs::copy_file(file, name, fs::copy_options::none, error)) return name;
        if (error != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

// ---- Keys ----

struct Key {
    std::vector<std::string> path;  // below HKEY_CURRENT_USER as stored: "Software", vendor, program, subkey
    REGSAM access = 0;  // what was asked for, less the writing rights a read-only store cannot grant
    bool readOnlyStore = false;
    // Values set through this key, written together when it is closed: a process killed part way
    // through its values, or two saving at once, never leaves some of one set beside some of another.
    std::vector<Value> pending;
    // The store as this key first read it. Every later read through the key answers from it, so
    // a program reading its values one by one while another instance saves sees one save whole.
    std::optional<Store> snapshot;
};

std::map<HKEY, std::unique_ptr<Key>> g_keys;

// The section of the store that holds a key's values: the program key's own, or a subkey's.
Section* sectionOf(Store& store, const Key& key, bool create) {
    std::string name = key.path.size() > 3 ? key.path[3] : "";
    Section* section = byName(store, name);
    return section || !create || !name.empty() ? section : &store.emplace_back(Section{name, {}});
}
std::uintptr_t g_nextKey = 0x20000;

std::string storePathOf(const std::vector<std::string>& path) {
    return configDirectory() + "/" + path[1] + "/" + path[2] + kStoreSuffix;
}

// A store that does not read as one: kept aside and replaced by an empty one, so that the settings start afresh
// and are saved again. The caller holds the lock.
LSTATUS startAfresh(const std::string& store, const std::string& file, const std::vector<std::string>& path, Store& content) {
    std::optional<std::string> kept = writable(file) ? keepAside(store, file) : std::nullopt;
    content.clear();
    if (kept && writeAtomically(file, formatStore(content, path[1], path[2])) == ERROR_SUCCESS) {
        tell(store + " could not be read; it is kept as " + *kept + " and the settings start afresh");
        return ERROR_SUCCESS;
    }
    tell(store + " could not be read and cannot be set aside: the settings start afresh and are not saved");
    return ERROR_BADDB;
}

// Reads a program's store under the lock of its directory, lets use look at it or change it, and writes it back when
// use asks to.
LSTATUS withStore(const std::vector<std::string>& path, bool create, const std::function<LSTATUS(Store&, bool& write)>& use) {
    std::string store = storePathOf(path), file = resolveLink(store);
    int lockFd = open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    Store content;
    bool write = false;
    LSTATUS status = readStore(file, path[1], path[2], content);
    if (status == ERROR_FILE_NOT_FOUND && create) {
        status = ERROR_SUCCESS;
        write = true;
    }
    if (status == ERROR_ACCESS_DENIED) tell(store + " cannot be read: the settings start afresh and are not saved");
    if (status == ERROR_BADDB) status = startAfresh(store, file, path, content);
    if (status == ERROR_SUCCESS) status = use(content, write);
    if (status == ERROR_SUCCESS && write) status = writable(file) ? writeAtomically(file, formatStore(content, path[1], path[2])) : ERROR_ACCESS_DENIED;
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return status;
}

bool validName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameLength && printable(name) && name.find_first_of("\\/") == std::string::npos &&
           name != "." && name != "..";
}

// The key's name as stored, in parent; FILE_NOT_FOUND when there is none.
LSTATUS openChild(const std::vector<std::string>& parent, const std::string& name, std::string& actual) {
    std::string config = configDirectory();
    std::vector<std::string> path = parent;
    path.push_back(name);
    if (config.empty()) return ERROR_ACCESS_DENIED;
    switch (parent.size()) {
    case 0:
        actual = "Software";  // always there, as on Windows, even before the directory exists
        return equalNoCase(name, actual) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    case 1:
        if (std::optional<std::string> entry = findEntry(config, name)) actual = *entry;
        else return ERROR_FILE_NOT_FOUND;
        return fs::is_directory(config + "/" + actual) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    case 2:
        if (std::optional<std::string> entry = findEntry(config + "/" + parent[1], name + kStoreSuffix)) actual = entry->substr(0, entry->size() - std::strlen(kStoreSuffix));
        else return ERROR_FILE_NOT_FOUND;
        path.back() = actual;
        return withStore(path, false, [](Store&, bool&) { return ERROR_SUCCESS; });
    case 3:
        return withStore(parent, false, [&](Store& store, bool&) {
            Section* section = name.empty() ? nullptr : byName(store, name);
            if (section) actual = section->name;
            return section ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    default:
        return ERROR_FILE_NOT_FOUND;
    }
}

LSTATUS createChild(const std::vector<std::string>& parent, const std::string& name, std::string& actual) {
    if (!validName(name)) return ERROR_INVALID_PARAMETER;
    std::string config = configDirectory();
    std::vector<std::string> path = parent;
    path.push_back(name);
    LSTATUS status = ERROR_ACCESS_DENIED;  // below HKEY_CURRENT_USER only Software is kept, and one level below a program
    if (parent.size() == 1) status = makeDirectory(config + "/" + name) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    if (parent.size() == 2) status = withStore(path, true, [](Store&, bool&) { return ERROR_SUCCESS; });
    if (parent.size() == 3) {
        status = withStore(parent, false, [&](Store& store, bool& write) {
            write = !byName(store, name);
            if (write) store.push_back({name, {}});
            return ERROR_SUCCESS;
        });
    }
    if (status != ERROR_SUCCESS) {
        tell("cannot create the settings key " + name + " in " + config + ": the settings are not saved");
        return status;
    }
    return openChild(parent, name, actual);
}

bool splitPath(const char* subKey, std::vector<std::string>& parts) {
    std::string path = subKey ? subKey : "";
    for (std::size_t from = 0, slash = 0; !path.empty() && slash != std::string::npos; from = slash + 1) {
        slash = path.find('\\', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? slash : slash - from));
        if (parts.back().empty()) return false;
    }
    return true;
}

Key* findKey(HKEY key) {
    static Key currentUser{{}, KEY_ALL_ACCESS, false, {}, {}};
    if (key == HKEY_CURRENT_USER) return &currentUser;
    auto found = g_keys.find(key);
    return found == g_keys.end() ? nullptr : found->second.get();
}

LSTATUS openOrCreate(HKEY base, const char* subKey, REGSAM access, PHKEY result, DWORD* disposition, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const Key* parent = findKey(base);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts, path = parent->path;
    if ((create && !subKey) || !splitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
    bool created = false;
    for (const std::string& part : parts) {
        std::string actual;
        LSTATUS status = openChild(path, part, actual);
        if (status == ERROR_FILE_NOT_FOUND && create) {
            status = createChild(path, part, actual);
            created = status == ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) return status;
        path.push_back(actual);
    }
    // A store that cannot be written gives keys that can only be read.
    bool readOnly = path.size() >= 3 && !writable(resolveLink(storePathOf(path)));
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    g_nextKey += 4;
    *result = reinterpret_cast<HKEY>(g_nextKey);
    g_keys.emplace(*result, std::make_unique<Key>(Key{std::move(path), readOnly ? access & ~kWriteRights : access, readOnly, {}, {}}));
    return ERROR_SUCCESS;
}

}  // namespace

void setConfigDirectory(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    g_configOverride = std::move(directory);
}

std::string configDirectory() {
    if (!g_configOverride.empty()) return g_configOverride;
    // By the XDG base directory rules a relative $XDG_CONFIG_HOME is to be ignored.
    std::string dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        const passwd* user = home && home[0] == '/' ? nullptr : getpwuid(getuid());
        home = user ? user->pw_dir : home;
        if (!home || home[0] != '/') return std::string();
        dir = std::string(home) + "/.config";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string storeFile(const std::string& vendor, const std::string& program) {
    return configDirectory() + "/" + vendor + "/" + program + kStoreSuffix;
}

void closeAllKeys() { g_keys.clear(); }

}  // namespace zarvo::standin::registry

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result) {
    return zarvo::standin::registry::openOrCreate(key, subKey, access, result, nullptr, false);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR /*keyClass*/, DWORD /*options*/, REGSAM access,
                               const SECURITY_ATTRIBUTES* /*security*/, PHKEY result, LPDWORD disposition) {
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    return zarvo::standin::registry::openOrCreate(key, subKey, access, result, disposition, true);
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    using namespace zarvo::standin::registry;
    if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    Key* k = findKey(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (k->path.size() < 3) return ERROR_FILE_NOT_FOUND;  // values are kept in a program's keys only
    if (!k->snapshot) {
        Store store;
        LSTATUS status = withStore(k->path, false, [&](Store& read, bool&) {
            store = read;
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
        k->snapshot = std::move(store);
    }
    Section* section = sectionOf(*k->snapshot, *k, true);
    if (!section) return ERROR_KEY_DELETED;
    // What this key set and has not written yet comes first.
    std::string name = valueName ? valueName : "";
    const Value* value = byName(k->pending, name);
    if (!value) value = byName(section->values, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    if (!dataSize) return ERROR_SUCCESS;
    DWORD room = *dataSize;
    *dataSize = static_cast<DWORD>(value->data.size());  // the caller learns the size in any case
    if (data && room < *dataSize) return ERROR_MORE_DATA;  // and too small a buffer stays as it was
    if (data && !value->data.empty()) std::memcpy(data, value->data.data(), value->data.size());
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    using namespace zarvo::standin::registry;
    Key* k = key == HKEY_CURRENT_USER ? nullptr : findKey(key);
    std::string name = valueName ? valueName : "";
    if (reserved != 0 || (!data && dataSize > 0) || name.size() > 16383 || !printable(name) || dataSize > kMaxStoreBytes / 4) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!k) return key == HKEY_CURRENT_USER ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    if (k->path.size() < 3) return ERROR_ACCESS_DENIED;  // values are kept in a program's keys only
    if (!(k->access & KEY_SET_VALUE)) {
        if (k->readOnlyStore) tell(storePathOf(k->path) + " is read-only: the settings are not saved");
        return ERROR_ACCESS_DENIED;
    }
    putValue(k->pending, {name, type, std::vector<BYTE>(data, data + dataSize)});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    using namespace zarvo::standin::registry;
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    auto found = g_keys.find(key);
    if (found == g_keys.end()) return ERROR_INVALID_HANDLE;
    std::unique_ptr<Key> k = std::move(found->second);
    g_keys.erase(found);
    if (k->pending.empty()) return ERROR_SUCCESS;
    // The values set through the key, all in one change of the store.
    LSTATUS status = withStore(k->path, false, [&](Store& store, bool& write) {
        Section* section = sectionOf(store, *k, true);
        if (!section) return ERROR_KEY_DELETED;
        for (const Value& value : k->pending) putValue(section->values, value);
        write = true;
        return ERROR_SUCCESS;
    });
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_KEY_DELETED;
    if (status != ERROR_SUCCESS) tell("cannot write " + storePathOf(k->path) + ": the settings are not saved");
    return status;
}

}  // extern "C"
