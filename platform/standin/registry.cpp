// The registry calls of ADVAPI32, kept in the per-user configuration directory (layout in registry.h).
// A store that cannot be read or parsed is never written over: its keys fail to open, as a damaged hive would.
#include "registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "winsys.h"

namespace zarvo::standin::registry {

namespace {

std::string g_configOverride;

constexpr const char* kStoreSuffix = ".conf";
constexpr std::size_t kMaxStoreBytes = 1 << 20;  // far beyond what the program writes; anything bigger is not ours
constexpr std::size_t kMaxNameLength = 255;

bool equalNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// ---- The store file: one program key and its subkeys ----

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Section {
    std::vector<std::string> path;  // below the program key; empty for the program key itself
    std::vector<Value> values;
};

struct Store {
    std::vector<Section> sections;

    Section* find(const std::vector<std::string>& path) {
        for (Section& section : sections) {
            if (section.path.size() != path.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < path.size() && same; ++i) same = equalNoCase(section.path[i], path[i]);
            if (same) return &section;
        }
        return nullptr;
    }

    Section& ensure(const std::vector<std::string>& path) {
        for (std::size_t length = 0; length < path.size(); ++length) {
            std::vector<std::string> parent(path.begin(), path.begin() + length);
            if (!find(parent)) sections.push_back({parent, {}});
        }
        if (Section* existing = find(path)) return *existing;
        sections.push_back({path, {}});
        return sections.back();
    }
};

bool printable(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    }
    return true;
}

std::string quote(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') result += '\\';
        result += c;
    }
    return result + "\"";
}

// Reads "..." at text[pos]; false when it is not a well-formed quoted string.
bool unquote(const std::string& text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
        if (c == '\\') {
            if (++pos >= text.size() || (text[pos] != '\\' && text[pos] != '"')) return false;
            c = text[pos];
        }
        out += c;
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseHexBytes(const std::string& text, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    for (std::size_t pos = 0;; pos += 3) {
        if (pos + 2 > text.size() || hexDigit(text[pos]) < 0 || hexDigit(text[pos + 1]) < 0) return false;
        bytes.push_back(static_cast<BYTE>(hexDigit(text[pos]) * 16 + hexDigit(text[pos + 1])));
        if (pos + 2 == text.size()) return true;
        if (text[pos + 2] != ',') return false;
    }
}

bool parseValue(const std::string& line, Value& value) {
    std::size_t pos = 0;
    if (line[0] == '@') {
        value.name.clear();
        pos = 1;
    } else if (!unquote(line, pos, value.name) || value.name.empty()) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    std::string data = line.substr(pos + 1);
    if (data.rfind("dword:", 0) == 0) {
        std::string digits = data.substr(6);
        if (digits.size() != 8) return false;
        DWORD number = 0;
        for (char c : digits) {
            if (hexDigit(c) < 0) return false;
            number = number * 16 + static_cast<DWORD>(hexDigit(c));
        }
        value.type = REG_DWORD;
        value.data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
        return true;
    }
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        std::string text;
        if (!unquote(data, at, text) || at != data.size()) return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);  // the terminator is part of the stored bytes
        return true;
    }
    std::size_t colon = data.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = data.substr(0, colon);
    if (kind == "hex") {
        value.type = REG_BINARY;
    } else if (kind.size() > 5 && kind.rfind("hex(", 0) == 0 && kind.back() == ')') {
        std::string digits = kind.substr(4, kind.size() - 5);
        if (digits.size() > 8) return false;
        DWORD type = 0;
        for (char c : digits) {
            if (hexDigit(c) < 0) return false;
            type = type * 16 + static_cast<DWORD>(hexDigit(c));
        }
        value.type = type;
    } else {
        return false;
    }
    return parseHexBytes(data.substr(colon + 1), value.data);
}

std::string keyPrefix(const std::string& vendor, const std::string& program) {
    return "HKEY_CURRENT_USER\\Software\\" + vendor + "\\" + program;
}

// False for anything the writer would not have written: the file is then left alone.
bool parseStore(const std::string& content, const std::string& vendor, const std::string& program, Store& store) {
    store = Store{};
    // Every line the writer puts down ends with a newline; without it the file was cut short.
    if (content.empty() || content.back() != '\n') return false;
    Section* current = nullptr;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.back() != ']') return false;
            std::string path = line.substr(1, line.size() - 2);
            std::vector<std::string> parts;
            for (std::size_t from = 0;;) {
                std::size_t slash = path.find('\\', from);
                parts.push_back(path.substr(from, slash - from));
                if (slash == std::string::npos) break;
                from = slash + 1;
            }
            if (parts.size() < 4 || !equalNoCase(parts[0], "HKEY_CURRENT_USER") || !equalNoCase(parts[1], "Software") ||
                !equalNoCase(parts[2], vendor) || !equalNoCase(parts[3], program)) {
                return false;
            }
            std::vector<std::string> below(parts.begin() + 4, parts.end());
            for (const std::string& part : below) {
                if (part.empty() || part.size() > kMaxNameLength) return false;
            }
            if (store.find(below)) return false;  // a key listed twice
            store.sections.push_back({below, {}});
            current = &store.sections.back();
            continue;
        }
        Value value;
        if (!current || !parseValue(line, value)) return false;
        for (const Value& existing : current->values) {
            if (equalNoCase(existing.name, value.name)) return false;
        }
        current->values.push_back(std::move(value));
    }
    // The file itself is the program key; sections name their parents implicitly.
    std::vector<Section> sections = std::move(store.sections);
    store.sections.clear();
    store.ensure({});
    for (Section& section : sections) store.ensure(section.path).values = std::move(section.values);
    return true;
}

std::string formatStore(const Store& store, const std::string& vendor, const std::string& program) {
    std::string out = "; HKEY_CURRENT_USER\\Software\\" + vendor + "\\" + program +
                      " and its subkeys. Every value keeps its registry type and size.\n";
    for (const Section& section : store.sections) {
        std::string path = keyPrefix(vendor, program);
        for (const std::string& part : section.path) path += "\\" + part;
        out += "\n[" + path + "]\n";
        for (const Value& value : section.values) {
            out += value.name.empty() ? std::string("@") : quote(value.name);
            out += '=';
            const std::vector<BYTE>& d = value.data;
            std::string text(d.begin(), d.end());
            if (value.type == REG_DWORD && d.size() == 4) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", d[0] | d[1] << 8 | d[2] << 16 | static_cast<DWORD>(d[3]) << 24);
                out += digits;
            } else if (value.type == REG_SZ && !d.empty() && d.back() == 0 && printable(text.substr(0, text.size() - 1))) {
                out += quote(text.substr(0, text.size() - 1));
            } else {
                char kind[24];
                if (value.type == REG_BINARY) std::snprintf(kind, sizeof kind, "hex:");
                else std::snprintf(kind, sizeof kind, "hex(%x):", value.type);
                out += kind;
                for (std::size_t i = 0; i < d.size(); ++i) {
                    char byte[4];
                    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", d[i]);
                    out += byte;
                }
            }
            out += '\n';
        }
    }
    return out;
}

// ---- Files and directories ----

LSTATUS errorFor(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    default:
        return ERROR_CANTWRITE;
    }
}

// The permission bits count even for root, as a key's access rights count for an administrator.
bool permits(const std::string& path, int mode) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), mode) != 0) return false;
    if ((mode & W_OK) && !(info.st_mode & 0222)) return false;
    if ((mode & R_OK) && !(info.st_mode & 0444)) return false;
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of dir whose name matches, ignoring case as the registry does; the exact spelling wins.
std::optional<std::string> findEntry(const std::string& dir, const std::string& name) {
    if (exists(dir + "/" + name)) return name;
    DIR* listing = opendir(dir.c_str());
    if (!listing) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = readdir(listing)) {
        if (equalNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return found;
}

bool makeDirectories(const std::string& path) {
    if (path.empty() || isDirectory(path)) return true;
    std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Reads a store file; FILE_NOT_FOUND when there is none.
LSTATUS readStore(const std::string& file, const std::string& vendor, const std::string& program, Store& store) {
    struct stat info;
    if (stat(file.c_str(), &info) != 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    if (!S_ISREG(info.st_mode) || !permits(file, R_OK)) return ERROR_ACCESS_DENIED;
    if (static_cast<std::size_t>(info.st_size) > kMaxStoreBytes) return ERROR_BADDB;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ERROR_ACCESS_DENIED;
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return ERROR_CANTREAD;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > kMaxStoreBytes) {
            close(fd);
            return ERROR_BADDB;
        }
    }
    close(fd);
    return parseStore(content, vendor, program, store) ? ERROR_SUCCESS : ERROR_BADDB;
}

// A store behind a symbolic link (a dotfile kept elsewhere) is written where the link points.
std::string resolveLink(const std::string& file) {
    struct stat info;
    if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    char resolved[PATH_MAX];
    return realpath(file.c_str(), resolved) ? std::string(resolved) : file;
}

LSTATUS writeAtomically(const std::string& file, const std::string& content) {
    std::size_t slash = file.find_last_of('/');
    std::string dir = file.substr(0, slash), name = file.substr(slash + 1);
    // One fixed temporary name: only the lock holder writes it, and a crash leaves at most this one behind.
    std::string temporary = dir + "/." + name + ".tmp";
    mode_t mode = 0600;
    struct stat info;
    if (stat(file.c_str(), &info) == 0) mode = info.st_mode & 07777;
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errorFor(errno);
    fchmod(fd, mode);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < content.size()) {
        ssize_t put = write(fd, content.data() + written, content.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ok = false;
        else written += static_cast<std::size_t>(put);
    }
    ok = ok && fsync(fd) == 0;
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

// Read, change and write one store under an exclusive lock on its directory, so that two instances
// never lose each other's changes. change() gives an error to leave the file as it is.
LSTATUS updateStore(const std::string& storePath, const std::string& vendor, const std::string& program, bool mayCreate,
                    const std::function<LSTATUS(Store&)>& change) {
    std::string file = resolveLink(storePath);
    std::string dir = file.substr(0, file.find_last_of('/'));
    int lockFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd < 0) return errorFor(errno);
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    Store store;
    LSTATUS status = readStore(file, vendor, program, store);
    if (status == ERROR_FILE_NOT_FOUND && mayCreate) {
        store.ensure({});
        status = ERROR_SUCCESS;
    }
    if (status == ERROR_SUCCESS && exists(file) && !permits(file, W_OK)) status = ERROR_ACCESS_DENIED;
    if (status == ERROR_SUCCESS && !permits(dir, W_OK | X_OK)) status = ERROR_ACCESS_DENIED;
    if (status == ERROR_SUCCESS) status = change(store);
    if (status == ERROR_SUCCESS) status = writeAtomically(file, formatStore(store, vendor, program));
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return status;
}

// ---- Keys ----

struct Key {
    std::vector<std::string> path;  // below HKEY_CURRENT_USER as stored: "Software", vendor, program, subkeys
    REGSAM access = 0;
    // Values set through this key, written together when it is closed: a process killed part way
    // through its values, or two saving at once, never leaves some of one set beside some of another.
    std::vector<Value> pending;
    // The store as this key first read it. Every later read through the key answers from it, so
    // a program reading its values one by one while another instance saves sees one save whole.
    std::optional<Store> snapshot;
};

std::map<HKEY, std::unique_ptr<Key>> g_keys;
std::uintptr_t g_nextKey = 0x20000;

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

std::string vendorDir(const std::vector<std::string>& path) { return configDirectory() + "/" + path[1]; }
std::string storePathOf(const std::vector<std::string>& path) { return vendorDir(path) + "/" + path[2] + kStoreSuffix; }
std::vector<std::string> sectionOf(const std::vector<std::string>& path) { return {path.begin() + 3, path.end()}; }

bool validName(const std::string& name, bool fileName) {
    if (name.empty() || name.size() > kMaxNameLength || !printable(name) || name.find('\\') != std::string::npos) return false;
    return !fileName || (name.find('/') == std::string::npos && name != "." && name != "..");
}

// The key's name as stored, in parent; FILE_NOT_FOUND when there is none.
LSTATUS openChild(const std::vector<std::string>& parent, const std::string& name, std::string& actual) {
    std::string config = configDirectory();
    if (config.empty()) return ERROR_ACCESS_DENIED;
    switch (parent.size()) {
    case 0:
        if (!equalNoCase(name, "Software")) return ERROR_FILE_NOT_FOUND;
        actual = "Software";  // always there, as on Windows, even before the directory exists
        return ERROR_SUCCESS;
    case 1: {
        std::optional<std::string> entry = findEntry(config, name);
        if (!entry) return ERROR_FILE_NOT_FOUND;
        if (!isDirectory(config + "/" + *entry)) return ERROR_ACCESS_DENIED;
        actual = *entry;
        return ERROR_SUCCESS;
    }
    case 2: {
        std::string dir = vendorDir(parent);
        std::optional<std::string> entry = findEntry(dir, name + kStoreSuffix);
        if (!entry) return ERROR_FILE_NOT_FOUND;
        actual = entry->substr(0, entry->size() - std::strlen(kStoreSuffix));
        Store store;
        return readStore(dir + "/" + *entry, parent[1], actual, store);
    }
    default: {
        Store store;
        if (LSTATUS status = readStore(storePathOf(parent), parent[1], parent[2], store); status != ERROR_SUCCESS) {
            return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
        }
        std::vector<std::string> path = sectionOf(parent);
        path.push_back(name);
        Section* section = store.find(path);
        if (!section) return ERROR_FILE_NOT_FOUND;
        actual = section->path.back();
        return ERROR_SUCCESS;
    }
    }
}

LSTATUS createChild(const std::vector<std::string>& parent, const std::string& name, std::string& actual) {
    if (!validName(name, parent.size() < 3)) return ERROR_INVALID_PARAMETER;
    switch (parent.size()) {
    case 0:
        return ERROR_ACCESS_DENIED;  // below HKEY_CURRENT_USER only Software is kept
    case 1: {
        std::string config = configDirectory();
        if (!makeDirectories(config)) return errorFor(errno);
        if (mkdir((config + "/" + name).c_str(), 0700) != 0 && errno != EEXIST) return errorFor(errno);
        return openChild(parent, name, actual);
    }
    case 2: {
        std::string file = vendorDir(parent) + "/" + name + kStoreSuffix;
        LSTATUS status = updateStore(file, parent[1], name, true, [](Store&) { return ERROR_SUCCESS; });
        if (status != ERROR_SUCCESS) return status;
        return openChild(parent, name, actual);
    }
    default: {
        std::vector<std::string> path = sectionOf(parent);
        path.push_back(name);
        LSTATUS status = updateStore(storePathOf(parent), parent[1], parent[2], false, [&](Store& store) {
            store.ensure(path);
            return ERROR_SUCCESS;
        });
        if (status == ERROR_FILE_NOT_FOUND) return ERROR_KEY_DELETED;
        if (status != ERROR_SUCCESS) return status;
        return openChild(parent, name, actual);
    }
    }
}

// Whether the key's values could be written now: the store reads, may be written, and still holds the key.
LSTATUS checkWritable(const std::vector<std::string>& path) {
    std::string file = resolveLink(storePathOf(path));
    Store store;
    LSTATUS status = readStore(file, path[1], path[2], store);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_KEY_DELETED;
    if (status != ERROR_SUCCESS) return status;
    if (!permits(file, W_OK) || !permits(file.substr(0, file.find_last_of('/')), W_OK | X_OK)) return ERROR_ACCESS_DENIED;
    return store.find(sectionOf(path)) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

void putValue(std::vector<Value>& values, Value value) {
    for (auto& existing : values) {
        if (equalNoCase(existing.name, value.name)) {
            existing.type = value.type;
            existing.data = std::move(value.data);
            return;
        }
    }
    values.push_back(std::move(value));
}

// Writes the values set through a key, all in one change of the store.
LSTATUS writePending(const Key& k) {
    if (k.pending.empty()) return ERROR_SUCCESS;
    std::vector<std::string> path = sectionOf(k.path);
    LSTATUS status = updateStore(storePathOf(k.path), k.path[1], k.path[2], false, [&](Store& store) -> LSTATUS {
        Section* section = store.find(path);
        if (!section) return ERROR_KEY_DELETED;
        for (const Value& value : k.pending) putValue(section->values, value);
        return ERROR_SUCCESS;
    });
    return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
}

// Whether a key may be opened with these rights: writing needs the directory and the file to be writable.
LSTATUS checkAccess(const std::vector<std::string>& path, REGSAM access) {
    if (!(access & kWriteRights) || path.empty()) return ERROR_SUCCESS;
    if (path.size() == 1) {
        std::string dir = configDirectory();
        while (!dir.empty() && !exists(dir)) dir = dir.substr(0, dir.find_last_of('/'));  // it would be created
        return !dir.empty() && permits(dir, W_OK | X_OK) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    if (!permits(vendorDir(path), W_OK | X_OK)) return ERROR_ACCESS_DENIED;
    if (path.size() >= 3) {
        std::string file = resolveLink(storePathOf(path));
        if (!permits(file, W_OK) || !permits(file.substr(0, file.find_last_of('/')), W_OK | X_OK)) return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

bool splitPath(const char* subKey, std::vector<std::string>& parts) {
    parts.clear();
    if (!subKey || !*subKey) return true;
    std::string path = subKey;
    for (std::size_t from = 0;;) {
        std::size_t slash = path.find('\\', from);
        std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part.empty()) return false;
        parts.push_back(part);
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

Key* findKey(HKEY key) {
    static Key currentUser{{}, KEY_ALL_ACCESS, {}, {}};
    if (key == HKEY_CURRENT_USER) return &currentUser;
    auto found = g_keys.find(key);
    return found == g_keys.end() ? nullptr : found->second.get();
}

HKEY newKey(std::vector<std::string> path, REGSAM access) {
    g_nextKey += 4;
    HKEY handle = reinterpret_cast<HKEY>(g_nextKey);
    g_keys.emplace(handle, std::make_unique<Key>(Key{std::move(path), access, {}, {}}));
    return handle;
}

LSTATUS openOrCreate(HKEY base, const char* subKey, REGSAM access, PHKEY result, DWORD* disposition, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const Key* parent = findKey(base);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if ((create && !subKey) || !splitPath(subKey, parts)) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> path = parent->path;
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
    if (LSTATUS status = checkAccess(path, access); status != ERROR_SUCCESS) return status;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newKey(std::move(path), access);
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
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::string();
    std::string dir = home;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/.config";
}

std::string storeFile(const std::string& vendor, const std::string& program) {
    return configDirectory() + "/" + vendor + "/" + program + kStoreSuffix;
}

void closeAllKeys() { g_keys.clear(); }

}  // namespace zarvo::standin::registry

using zarvo::standin::registry::Section;
using zarvo::standin::registry::Store;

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
    if (k->path.size() < 3) return ERROR_FILE_NOT_FOUND;  // no values are kept above a program's key
    if (!k->snapshot) {
        Store store;
        LSTATUS status = readStore(storePathOf(k->path), k->path[1], k->path[2], store);
        if (status == ERROR_FILE_NOT_FOUND) return ERROR_KEY_DELETED;
        if (status != ERROR_SUCCESS) return status;
        k->snapshot = std::move(store);
    }
    Section* section = k->snapshot->find(sectionOf(k->path));
    if (!section) return ERROR_KEY_DELETED;
    std::string name = valueName ? valueName : "";
    // What this key set and has not written yet comes first.
    std::vector<Value> values = k->pending;
    for (const Value& stored : section->values) {
        bool shadowed = false;
        for (const Value& value : k->pending) shadowed = shadowed || equalNoCase(value.name, stored.name);
        if (!shadowed) values.push_back(stored);
    }
    for (const auto& value : values) {
        if (!equalNoCase(value.name, name)) continue;
        if (type) *type = value.type;
        if (!dataSize) return ERROR_SUCCESS;
        DWORD size = static_cast<DWORD>(value.data.size());
        if (data && *dataSize < size) {
            // The buffer stays as it was; the caller learns the size it would need.
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (data && size > 0) std::memcpy(data, value.data.data(), size);
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    using namespace zarvo::standin::registry;
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    if (!data && dataSize > 0) return ERROR_NOACCESS;
    if (key == HKEY_CURRENT_USER) return ERROR_ACCESS_DENIED;  // no values are kept above a program's key
    auto found = g_keys.find(key);
    if (found == g_keys.end()) return ERROR_INVALID_HANDLE;
    Key* k = found->second.get();
    if (!(k->access & KEY_SET_VALUE) || k->path.size() < 3) return ERROR_ACCESS_DENIED;
    std::string name = valueName ? valueName : "";
    if (name.size() > 16383 || !printable(name)) return ERROR_INVALID_PARAMETER;
    if (dataSize > kMaxStoreBytes / 4) return ERROR_INVALID_PARAMETER;
    if (LSTATUS status = checkWritable(k->path); status != ERROR_SUCCESS) return status;
    putValue(k->pending, {name, type, std::vector<BYTE>(data, data + dataSize)});
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    using namespace zarvo::standin::registry;
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    auto found = g_keys.find(key);
    if (found == g_keys.end()) return ERROR_INVALID_HANDLE;
    LSTATUS status = writePending(*found->second);
    g_keys.erase(found);
    return status;
}

}  // extern "C"
