// The named values on POSIX systems: the section [HKEY_CURRENT_USER\Software\<vendor>\<program>\<key>] of
// $XDG_CONFIG_HOME/<vendor>/<program>.conf (default ~/.config), in the text form of value_file.h.
//
// The file is read once, when the key is opened, and what was written goes in together when it is closed: read
// again and replaced whole under an exclusive lock on its directory, through a new file renamed over it, so that
// another instance never sees half a save and two saving at once never mix. A store behind a symbolic link is read
// and written where the link points. A file that cannot be read as a store at all is renamed aside as
// <file>.damaged (.damaged.1, ...) and the settings start afresh; a read-only one is read and left alone. As the
// program itself says nothing about its settings, each such event is told once on standard error.
#include "settings/value_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "settings/value_file.h"

namespace zarvo::valuestore {

namespace {

constexpr std::size_t kMaxStoreBytes = 1 << 20;  // far beyond what the program writes; anything bigger is not a store

void tell(const std::string& message) {
    static std::set<std::string> told;
    if (told.insert(message).second) std::fprintf(stderr, "zarvo-address: %s\n", message.c_str());
}

// $XDG_CONFIG_HOME when it is an absolute path (the base directory rules ignore a relative one), else ~/.config.
std::string configDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string dir = xdg && xdg[0] == '/' ? xdg : "";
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

// A name that becomes part of a path: one file name's worth of printable characters, and no path of its own.
bool validName(std::string_view name) {
    bool printable = true;
    for (unsigned char c : name) printable = printable && c >= 0x20 && c <= 0x7E && c != '/' && c != '\\';
    return printable && !name.empty() && name.size() <= NAME_MAX - 16 && name != "." && name != "..";
}

std::string directoryOf(const std::string& file) { return file.substr(0, file.find_last_of('/')); }

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The permission bits count even for root, as a key's access rights count for an administrator.
bool permits(const std::string& path, int mode) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), mode) != 0) return false;
    return (!(mode & W_OK) || (info.st_mode & 0222)) && (!(mode & R_OK) || (info.st_mode & 0444));
}

// A store can be written when its directory can, and the file, if there is one.
bool writable(const std::string& file) { return permits(directoryOf(file), W_OK | X_OK) && (!exists(file) || permits(file, W_OK)); }

// Makes dir and the directories above it that are missing, each private to the user as their other settings are.
bool makeDirectory(const std::string& dir) {
    if (exists(dir)) return true;
    std::string above = directoryOf(dir);
    bool room = exists(above) ? permits(above, W_OK | X_OK) : !above.empty() && makeDirectory(above);
    return room && (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
}

// A store behind a symbolic link (a dotfile kept elsewhere) is read and written where the link points.
std::string resolveLink(const std::string& file) {
    struct stat info;
    char target[PATH_MAX];
    if (lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || !realpath(file.c_str(), target)) return file;
    return target;
}

// The lock that keeps instances from reading and replacing the store at the same time; held while it lives.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~DirectoryLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

enum class Reading { Read, Missing, Unreadable, Damaged };

// The store's text, read through one descriptor that is checked before anything is read: opened without waiting
// (a FIFO put in its place would wait for a writer), and only a regular file is read.
Reading readStore(const std::string& file, const std::string& programKey, std::string& content) {
    content.clear();
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Reading::Missing : Reading::Unreadable;
    struct stat info;
    Reading result = Reading::Read;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & 0444)) result = Reading::Unreadable;
    else if (static_cast<std::uint64_t>(info.st_size) > kMaxStoreBytes) result = Reading::Damaged;
    char buffer[16384];
    while (result == Reading::Read && content.size() <= kMaxStoreBytes) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result = Reading::Unreadable;
        if (got <= 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (result == Reading::Read && (content.size() > kMaxStoreBytes || !valuefile::readable(content, programKey))) result = Reading::Damaged;
    return result;
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t put = ::write(fd, content.data(), content.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Clears what stands at the temporary names beside the store: under the directory lock no one else is writing, so
// it is left over from a crash (.conf.new-XXXXXX, and the one fixed name earlier builds used).
void clearLeftovers(const std::string& file) {
    std::string dir = directoryOf(file), prefix = "." + file.substr(dir.size() + 1);
    unlink((dir + "/" + prefix + ".tmp").c_str());
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name.starts_with(prefix + ".new-") && name.size() == prefix.size() + 11) unlink((dir + "/" + name).c_str());
        }
        closedir(listing);
    }
}

// Replaces file with content through a new file of a name of its own beside it, renamed over it, so that a reader
// sees the old store or the new one and nothing planted at a temporary name is ever written through. The new file
// keeps the owner and mode of the one it replaces, or nothing is replaced.
bool writeAtomically(const std::string& file, const std::string& content) {
    clearLeftovers(file);
    std::string dir = directoryOf(file);
    std::string temporary = dir + "/." + file.substr(dir.size() + 1) + ".new-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);  // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) return false;
    struct stat old;
    bool ok = true;
    if (stat(file.c_str(), &old) == 0) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
        if (old.st_uid != geteuid() || old.st_gid != getegid()) ok = ok && fchown(fd, old.st_uid, old.st_gid) == 0;
    }
    ok = ok && writeAll(fd, content) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Renames a damaged store to <file>.damaged, or .damaged.1, .damaged.2 and so on: never over an earlier one (the
// directory lock keeps other instances from taking a name meanwhile). A link to the store stays as it is.
std::optional<std::string> setAside(const std::string& file) {
    if (!writable(file)) return std::nullopt;
    for (int n = 0; n < 1000; ++n) {
        std::string name = file + ".damaged" + (n ? "." + std::to_string(n) : "");
        if (exists(name)) continue;
        return rename(file.c_str(), name.c_str()) == 0 ? std::optional<std::string>(name) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

struct Store {
    std::string path;  // as the user knows it
    std::string file;  // where it is read and written: the target of a symbolic link
    std::string programKey, key;
    bool writable = false;
    valuefile::Values values;  // as the key was when it was opened
    valuefile::Writes writes;
};

namespace {

// Reads the store under its lock; a damaged one is set aside and read as empty. False when it cannot be read.
bool readLocked(Store& store, std::string& content) {
    Reading reading = readStore(store.file, store.programKey, content);
    if (reading == Reading::Unreadable) {
        tell(store.path + " cannot be read: the settings start afresh and are not saved");
        return false;
    }
    if (reading != Reading::Damaged) return true;
    std::optional<std::string> kept = setAside(store.file);
    content.clear();
    if (kept) tell(store.path + " could not be read; it is kept as " + *kept + " and the settings start afresh");
    else tell(store.path + " could not be read and cannot be set aside: the settings start afresh and are not saved");
    return kept.has_value();
}

}  // namespace

Store* open(const char* vendor, const char* program, const char* key) {
    std::string config = configDirectory();
    if (config.empty() || !validName(vendor) || !validName(program) || !validName(key)) return nullptr;
    auto store = std::make_unique<Store>();
    std::string dir = config + "/" + vendor;
    store->path = dir + "/" + program + ".conf";
    store->programKey = valuefile::programKey(vendor, program);
    store->key = store->programKey + "\\" + key;
    if (!makeDirectory(dir)) {
        tell("cannot create " + dir + ": the settings are not saved");
        return nullptr;
    }
    store->file = resolveLink(store->path);
    DirectoryLock lock(directoryOf(store->file));
    std::string content;
    if (!lock || !readLocked(*store, content)) return nullptr;
    int badLines = 0;
    store->values = valuefile::valuesOf(content, store->key, badLines);
    if (badLines > 0) tell(store->path + " holds lines that are not values; they are kept as they are");
    store->writable = writable(store->file);
    return store.release();
}

bool read(Store* store, const char* name, std::uint32_t& type, unsigned char* data, std::uint32_t& size) {
    auto written = std::find_if(store->writes.rbegin(), store->writes.rend(), [&](const auto& w) {
        return !valuefile::NoCase()(w.first, name) && !valuefile::NoCase()(name, w.first);
    });
    auto found = store->values.find(std::string_view(name));
    const valuefile::Value* value = written != store->writes.rend() ? &written->second : found != store->values.end() ? &found->second : nullptr;
    if (!value || value->data.size() > size) return false;
    type = value->type;
    size = static_cast<std::uint32_t>(value->data.size());
    std::copy(value->data.begin(), value->data.end(), data);
    return true;
}

void write(Store* store, const char* name, std::uint32_t type, const unsigned char* data, std::uint32_t size) {
    store->writes.emplace_back(name, valuefile::Value{type, std::vector<unsigned char>(data, data + size)});
}

void close(Store* opened) {
    std::unique_ptr<Store> store(opened);
    if (store->writes.empty()) return;
    if (!store->writable) {
        tell(store->path + " is read-only: the settings are not saved");
        return;
    }
    DirectoryLock lock(directoryOf(store->file));
    std::string content;
    if (!lock || !readLocked(*store, content)) return;
    content = valuefile::withValues(content, store->programKey, store->key, store->writes);
    if (!writeAtomically(store->file, content)) tell("cannot write " + store->path + ": the settings are not saved");
}

}  // namespace zarvo::valuestore
