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
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "text.h"
#include "winsys.h"

namespace zarvo::standin::registry {

namespace {

namespace fs = std::filesystem;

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

bool printable(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// A name the stand-in keeps a key under: one file name's worth of printable characters, and no path.
bool validName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && printable(name) && name.find_first_of("\\/") == name.npos &&
           name != "." && name != "..";
}

// Orders names as the registry matches them: whatever their case.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return upperCase(a) < upperCase(b); }
};

// ---- The store file: the program key and its subkeys, with their values ----

struct Value {
    DWORD type = 0;
    std::vector<BYTE> data;
};

using Values = std::map<std::string, Value, NoCase>;  // by name; the empty name is the key's default value
using Store = std::map<std::string, Values, NoCase>;  // by subkey; the empty name is the program key itself

const Value* find(const Values& values, const std::string& name) {
    auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

std::string quote(std::string_view text) {
    std::string result = "\"";
    for (char c : text) result += c == '\\' || c == '"' ? std::string{'\\', c} : std::string(1, c);
    return result + "\"";
}

// Takes "..." from the front of text, with \\ and \" its only escapes; false when it is not there whole.
bool unquote(std::string_view& text, std::string& out) {
    if (!text.starts_with('"')) return false;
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

// number in lower-case hexadecimal, at least digits long.
std::string hex(DWORD number, int digits) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, static_cast<unsigned>(number));
    return buffer;
}

// "name"=dword:0000002a, "name"="text", "name"=hex:01,02 or "name"=hex(b):01,...; @ names the default value.
bool parseValue(std::string_view line, std::string& name, Value& value) {
    if (line.starts_with('@')) line.remove_prefix(1);
    else if (!unquote(line, name) || name.empty()) return false;
    if (!line.starts_with('=')) return false;
    line.remove_prefix(1);
    std::string text;
    if (unquote(line, text)) {
        value.type = REG_SZ;
        value.data.assign(text.c_str(), text.c_str() + text.size() + 1);  // the terminator is part of the stored bytes
        return line.empty();
    }
    std::size_t colon = line.find(':');
    if (colon == line.npos) return false;
    std::string_view kind = line.substr(0, colon), bytes = line.substr(colon + 1);
    DWORD number = 0;
    if (kind == "dword") {
        if (bytes.size() != 8 || !hexNumber(bytes, number)) return false;
        value.type = REG_DWORD;
        value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
        return true;
    }
    if (kind == "hex") value.type = REG_BINARY;
    else if (!kind.starts_with("hex(") || !kind.ends_with(')') || !hexNumber(kind.substr(4, kind.size() - 5), value.type)) return false;
    // Two digits a byte, commas between.
    if (!bytes.empty() && bytes.size() % 3 != 2) return false;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        if (!hexNumber(bytes.substr(at, 2), number) || (at + 2 < bytes.size() && bytes[at + 2] != ',')) return false;
        value.data.push_back(static_cast<BYTE>(number));
    }
    return true;
}

std::string keyPrefix(const std::string& vendor, const std::string& program) {
    return "HKEY_CURRENT_USER\\Software\\" + vendor + "\\" + program;
}

// A key's header, "[<prefix>]" or "[<prefix>\name]": the program key itself (the empty name) or one of its subkeys.
bool parseSection(std::string_view line, std::string_view prefix, std::string& name) {
    if (line.size() < prefix.size() + 2 || !line.ends_with(']') || !equalNoCase(line.substr(1, prefix.size()), prefix)) return false;
    std::string_view rest = line.substr(prefix.size() + 1, line.size() - prefix.size() - 2);  // "" or "\name"
    name = rest.substr(rest.empty() ? 0 : 1);
    return rest.empty() || (rest[0] == '\\' && validName(name));
}

// False for anything the writer would not have written, but for comments, blank lines, CRLF and a byte-order mark.
bool parseStore(std::string_view content, const std::string& vendor, const std::string& program, Store& store) {
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    // Every line the writer puts down ends with a newline; without it the file was cut short.
    if (!content.ends_with('\n')) return false;
    std::string prefix = keyPrefix(vendor, program);
    Values* section = nullptr;
    for (std::size_t start = 0, end; start < content.size(); start = end + 1) {
        end = content.find('\n', start);
        std::string_view line = content.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == line.npos || line[first] == ';' || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        std::string name;
        Value value;
        if (line[0] == '[') {
            if (!parseSection(line, prefix, name) || store.count(name)) return false;  // each key once
            section = &store[name];
        } else if (!section || !parseValue(line, name, value) || !section->try_emplace(name, std::move(value)).second) {
            return false;  // each value once, in a key
        }
    }
    return true;
}

std::string formatValue(const std::string& name, const Value& value) {
    const std::vector<BYTE>& d = value.data;
    std::string out = (name.empty() ? std::string("@") : quote(name)) + "=";
    if (value.type == REG_DWORD && d.size() == 4) return out + "dword:" + hex(d[0] | d[1] << 8 | d[2] << 16 | DWORD{d[3]} << 24, 8);
    std::string_view text(reinterpret_cast<const char*>(d.data()), d.size());
    if (value.type == REG_SZ && text.ends_with('\0') && printable(text.substr(0, text.size() - 1))) {
        return out + quote(text.substr(0, text.size() - 1));
    }
    out += value.type == REG_BINARY ? "hex:" : "hex(" + hex(value.type, 1) + "):";
    for (std::size_t i = 0; i < d.size(); ++i) out += (i == 0 ? "" : ",") + hex(d[i], 2);
    return out;
}

// The program key first (its name sorts first), as its subkeys name it implicitly, then the subkeys.
std::string formatStore(Store store, const std::string& vendor, const std::string& program) {
    store.try_emplace("");
    std::string prefix = keyPrefix(vendor, program), out = "; " + prefix + " and its subkeys. Every value keeps its registry type and size.\n";
    for (const auto& [section, values] : store) {
        out += "\n[" + prefix + (section.empty() ? "" : "\\" + section) + "]\n";
        for (const auto& [name, value] : values) out += formatValue(name, value) + "\n";
    }
    return out;
}

// ---- Files and directories ----

// The permission bits count even for root, as a key's access rights count for an administrator.
bool permits(const std::string& path, int mode) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), mode) != 0) return false;
    if ((mode & W_OK) && !(info.st_mode & 0222)) return false;
    return !(mode & R_OK) || (info.st_mode & 0444);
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
    if (status.type() == fs::file_type::not_found) return ERROR_FILE_NOT_FOUND;
    // Only a regular file is opened: opening a FIFO would wait for a writer that may never come.
    if (!fs::is_regular_file(status) || !permits(file, R_OK)) return ERROR_ACCESS_DENIED;
    std::ifstream in(file, std::ios::binary);
    std::uintmax_t size = fs::file_size(file, error);
    if (!in || error) return ERROR_ACCESS_DENIED;
    if (size > kMaxStoreBytes) return ERROR_BADDB;
    std::string content(size, '\0');
    content.resize(static_cast<std::size_t>(in.read(content.data(), static_cast<std::streamsize>(size)).gcount()));
    if (in.bad()) return ERROR_ACCESS_DENIED;
    return parseStore(content, vendor, program, store) ? ERROR_SUCCESS : ERROR_BADDB;
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t put = write(fd, content.data(), content.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(put));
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
        std::string found = entry.path().filename().string();
        if (found == name + ".tmp" || (found.starts_with(prefix) && found.size() == prefix.size() + 6)) fs::remove(entry.path(), ignored);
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

// ---- A program's store, held under the lock of its directory ----

// The store of vendor\program, read under an exclusive lock on its directory that is held until the object goes, so
// that what is changed in content and saved is never mixed with another instance's save. With create, a store that
// is missing is made, empty.
struct LockedStore {
    LockedStore(const std::string& vendor, const std::string& program, bool create = false);
    ~LockedStore() {
        if (lock >= 0) close(lock);  // which lets the lock go
    }
    LockedStore(const LockedStore&) = delete;
    LockedStore& operator=(const LockedStore&) = delete;

    LSTATUS save() { return writable(file) ? writeAtomically(file, formatStore(content, vendor, program)) : ERROR_ACCESS_DENIED; }
    LSTATUS startAfresh();

    std::string vendor, program;
    std::string path;  // the store file as the user knows it
    std::string file;  // where it is read and written: the target of a symbolic link
    int lock = -1;
    LSTATUS status = ERROR_SUCCESS;
    Store content;
};

LockedStore::LockedStore(const std::string& vendor, const std::string& program, bool create)
    : vendor(vendor), program(program), path(storeFile(vendor, program)), file(resolveLink(path)) {
    lock = open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) {
        status = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return;
    }
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    status = readStore(file, vendor, program, content);
    if (status == ERROR_FILE_NOT_FOUND && create) status = save();
    if (status == ERROR_ACCESS_DENIED) tell(path + " cannot be read: the settings start afresh and are not saved");
    if (status == ERROR_BADDB) status = startAfresh();
}

// A store that does not read as one: kept beside it and replaced by an empty one, so that the settings start afresh
// and are saved again.
LSTATUS LockedStore::startAfresh() {
    std::optional<std::string> kept = writable(file) ? keepAside(path, file) : std::nullopt;
    content.clear();
    if (kept && save() == ERROR_SUCCESS) {
        tell(path + " could not be read; it is kept as " + *kept + " and the settings start afresh");
        return ERROR_SUCCESS;
    }
    tell(path + " could not be read and cannot be set aside: the settings start afresh and are not saved");
    return ERROR_BADDB;
}

// ---- Keys ----

struct Key {
    std::vector<std::string> path;  // below HKEY_CURRENT_USER as stored: "Software", vendor, program, subkey
    REGSAM access = 0;  // what was asked for, less the writing rights a read-only store cannot grant
    bool readOnlyStore = false;
    // Values set through this key, written together when it is closed: a process killed part way
    // through its values, or two saving at once, never leaves some of one set beside some of another.
    Values pending;
    // The store as this key first read it. Every later read through the key answers from it, so
    // a program reading its values one by one while another instance saves sees one save whole.
    std::optional<Store> snapshot;
};

std::map<HKEY, Key> g_keys;
std::uintptr_t g_nextKey = 0x20000;

Key* findKey(HKEY key) {
    static Key currentUser{{}, KEY_ALL_ACCESS, false, {}, {}};
    if (key == HKEY_CURRENT_USER) return &currentUser;
    auto found = g_keys.find(key);
    return found == g_keys.end() ? nullptr : &found->second;
}

// The values of a program's key (made when missing, as its subkeys name it) or of one of its subkeys, in store.
Values* valuesOf(Store& store, const Key& key) {
    if (key.path.size() == 3) return &store[""];
    auto found = store.find(key.path[3]);
    return found == store.end() ? nullptr : &found->second;
}

// A subkey of a program: a section of its store.
LSTATUS openSection(const std::vector<std::string>& program, const std::string& name, bool create, std::string& actual, bool& made) {
    LockedStore store(program[1], program[2]);
    if (store.status != ERROR_SUCCESS) return store.status;
    if (auto found = store.content.find(name); found != store.content.end()) {
        actual = found->first;
        return ERROR_SUCCESS;
    }
    if (!create) return ERROR_FILE_NOT_FOUND;
    made = true;
    actual = name;
    store.content.try_emplace(name);
    return store.save();
}

// One step down from the key at path to its child called name, whose name as stored is actual. With create, a child
// that is missing is made, and made says so. Below HKEY_CURRENT_USER there is Software, a directory for each vendor,
// a store file for each program, and a section of that file for each of a program's subkeys.
LSTATUS openChild(const std::vector<std::string>& path, const std::string& name, bool create, std::string& actual, bool& made) {
    std::string config = configDirectory();
    if (config.empty()) return ERROR_ACCESS_DENIED;
    std::optional<std::string> entry;
    switch (path.size()) {
    case 0:
        if (!equalNoCase(name, "Software")) break;
        actual = "Software";  // always there, as on Windows, even before the directory exists
        return ERROR_SUCCESS;
    case 1:
        entry = findEntry(config, name);
        if (!entry && !create) return ERROR_FILE_NOT_FOUND;
        made = !entry;
        actual = entry.value_or(name);
        if (made && !makeDirectory(config + "/" + actual)) return ERROR_ACCESS_DENIED;
        return fs::is_directory(config + "/" + actual) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    case 2:
        entry = findEntry(config + "/" + path[1], name + kStoreSuffix);
        if (!entry && !create) return ERROR_FILE_NOT_FOUND;
        made = !entry;
        actual = entry ? entry->substr(0, entry->size() - std::strlen(kStoreSuffix)) : name;
        return LockedStore(path[1], actual, made).status;  // a damaged store is dealt with at once
    case 3:
        return openSection(path, name, create, actual, made);
    }
    made = create;  // no other key is kept: none beside Software, and none below a program's subkeys
    return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

// "A\B\C" as its names.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> names;
    for (std::size_t from = 0, slash = 0; !path.empty() && slash != path.npos; from = slash + 1) {
        slash = path.find('\\', from);
        names.emplace_back(path.substr(from, slash == path.npos ? slash : slash - from));
    }
    return names;
}

LSTATUS openOrCreate(HKEY base, const char* subKey, REGSAM access, PHKEY result, DWORD* disposition, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (create && !subKey) return ERROR_INVALID_PARAMETER;
    const Key* parent = findKey(base);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::vector<std::string> path = parent->path;
    bool made = false;
    for (const std::string& name : splitPath(subKey ? subKey : "")) {
        // A name that is no file name stands for no key: it could reach outside the configuration directory.
        if (!validName(name)) return create ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
        std::string actual;
        made = false;
        LSTATUS status = openChild(path, name, create, actual, made);
        if (status != ERROR_SUCCESS && made) tell("cannot create the settings key " + name + " in " + configDirectory() + ": the settings are not saved");
        if (status != ERROR_SUCCESS) return status;
        path.push_back(actual);
    }
    // A store that cannot be written gives keys that can only be read.
    bool readOnly = path.size() >= 3 && !writable(resolveLink(storeFile(path[1], path[2])));
    if (disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    g_nextKey += 4;
    *result = reinterpret_cast<HKEY>(g_nextKey);
    g_keys[*result] = Key{std::move(path), readOnly ? access & ~kWriteRights : access, readOnly, {}, {}};
    return ERROR_SUCCESS;
}

// The values set through a key, all in one change of its store.
LSTATUS writePending(const Key& key) {
    LockedStore store(key.path[1], key.path[2]);
    if (store.status != ERROR_SUCCESS) return store.status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : store.status;
    Values* values = valuesOf(store.content, key);
    if (!values) return ERROR_KEY_DELETED;
    for (const auto& [name, value] : key.pending) (*values)[name] = value;
    return store.save();
}

}  // namespace

void setConfigDirectory(std::string directory) { g_configOverride = std::move(directory); }

std::string configDirectory() {
    std::string dir = g_configOverride;
    // By the XDG base directory rules a relative $XDG_CONFIG_HOME is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (dir.empty() && xdg && xdg[0] == '/') dir = xdg;
    if (dir.empty()) {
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
        LockedStore store(k->path[1], k->path[2]);
        if (store.status != ERROR_SUCCESS) return store.status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : store.status;
        k->snapshot = std::move(store.content);
    }
    Values* values = valuesOf(*k->snapshot, *k);
    if (!values) return ERROR_KEY_DELETED;
    // What this key set and has not written yet comes first.
    std::string name = valueName ? valueName : "";
    const Value* value = find(k->pending, name);
    if (!value) value = find(*values, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    if (!dataSize) return ERROR_SUCCESS;
    DWORD room = *dataSize;
    *dataSize = static_cast<DWORD>(value->data.size());  // the caller learns the size in any case
    if (data && room < *dataSize) return ERROR_MORE_DATA;  // and too small a buffer stays as it was
    if (data) std::copy(value->data.begin(), value->data.end(), data);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    using namespace zarvo::standin::registry;
    std::string name = valueName ? valueName : "";
    if (reserved != 0 || (!data && dataSize > 0) || name.size() > 16383 || !printable(name) || dataSize > kMaxStoreBytes / 4) {
        return ERROR_INVALID_PARAMETER;
    }
    Key* k = findKey(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (k->path.size() < 3) return ERROR_ACCESS_DENIED;  // values are kept in a program's keys only
    if (!(k->access & KEY_SET_VALUE)) {
        if (k->readOnlyStore) tell(storeFile(k->path[1], k->path[2]) + " is read-only: the settings are not saved");
        return ERROR_ACCESS_DENIED;
    }
    k->pending[name] = Value{type, std::vector<BYTE>(data, data + dataSize)};
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    using namespace zarvo::standin::registry;
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    auto found = g_keys.find(key);
    if (found == g_keys.end()) return ERROR_INVALID_HANDLE;
    Key k = std::move(found->second);
    g_keys.erase(found);
    if (k.pending.empty()) return ERROR_SUCCESS;
    LSTATUS status = writePending(k);
    if (status != ERROR_SUCCESS) tell("cannot write " + storeFile(k.path[1], k.path[2]) + ": the settings are not saved");
    return status;
}

}  // extern "C"
