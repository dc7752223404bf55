// The command-line converter's label files: reading, converting and writing them, and
// reporting each line that cannot be carried over.
#include "cli/label_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/run.h"
#include "cli/text.h"
#include "labels/label_index.h"

namespace zarvo::cli {

namespace {

bool isStandardInput(const char* path) { return std::strcmp(path, "-") == 0; }
std::string shownPath(const char* path) { return isStandardInput(path) ? "(standard input)" : terminalSafe(path); }

void reportFailure(const char* path, const std::string& text) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, shownPath(path).c_str(), text.c_str());
}

// All of a file, or of standard input for "-"; errno's reason on a failure.
bool readAll(const char* path, std::string& bytes, int& error) {
    const bool standardInput = isStandardInput(path);
    const int fd = standardInput ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            ok = false;
            break;
        }
    }
    if (!standardInput) ::close(fd);
    return ok;
}

bool writeAll(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n == 0 ? EIO : errno;
            return false;
        }
    }
    return true;
}

// The file replaced as a whole: written beside it under a temporary name, then renamed over
// it, so that a failed write (a full disk) leaves the old file as it was. Devices and pipes
// are written as they are. A link is followed to the file it names.
bool replaceFile(const char* path, std::string_view bytes, int& error) {
    struct stat st {};
    const bool exists = ::stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return false;
        }
        const bool written = writeAll(fd, bytes, error);
        ::close(fd);
        return written;
    }
    std::string target = path;
    if (exists) {
        if (char* real = ::realpath(path, nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = errno;
        return false;
    }
    mode_t mode = 0;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode) == 0;
    if (!ok) error = errno;
    if (ok) ok = writeAll(fd, bytes, error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Reads the files in order into labels; each file's labels carry its index. False after a
// failure, which is reported.
bool readLabelFiles(const std::vector<const char*>& paths, std::vector<labels::Label>& read,
                    std::vector<labels::Problem>& problems) {
    for (std::uint32_t i = 0; i < paths.size(); ++i) {
        std::string bytes;
        int error = 0;
        if (!readAll(paths[i], bytes, error)) {
            reportFailure(paths[i], std::string("cannot read the label file: ") + std::strerror(error));
            return false;
        }
        if (!labels::readLabelFile(bytes, std::nullopt, isStandardInput(paths[i]) ? "" : paths[i], i, read, problems)) {
            reportFailure(paths[i], labels::kUnknownFormatText);
            return false;
        }
    }
    return true;
}

// "FILE:LINE: reason" for each problem, in the order of the files and lines.
void reportProblems(const std::vector<const char*>& paths, std::vector<labels::Problem>& problems) {
    labels::sortProblems(problems);
    for (const labels::Problem& p : problems) {
        std::string line = shownPath(paths[p.source]) + ":" + std::to_string(p.line) + ": " + terminalSafe(p.reason);
        if (p.firstLine != 0)
            line += " (first at " + shownPath(paths[p.firstSource]) + ":" + std::to_string(p.firstLine) + ")";
        line += '\n';
        std::fputs(line.c_str(), stderr);
    }
}

}  // namespace

int convertLabelFiles(const LabelFileOptions& options, const MapOptions& map) {
    std::vector<labels::Label> read;
    std::vector<labels::Problem> problems;
    if (!readLabelFiles(options.inputs, read, problems)) return kExitFailure;

    labels::Target target = options.target;
    target.format = *options.output;
    std::string text;
    labels::writeLabels(read, labels::AddressMap(map), target, text, problems);
    reportProblems(options.inputs, problems);

    int error = 0;
    if (options.outputPath) {
        if (!replaceFile(options.outputPath, text, error)) {
            reportFailure(options.outputPath, std::string("cannot write the label file: ") + std::strerror(error));
            return kExitFailure;
        }
    } else if (!writeAll(STDOUT_FILENO, text, error)) {
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, std::strerror(error));
        return kExitFailure;
    }
    return problems.empty() ? 0 : kExitFailure;
}

namespace {

// The labels of the --label files by place, in the map the results convert in.
class IndexNamer final : public LabelNamer {
public:
    IndexNamer(const std::vector<labels::Label>& read, const MapOptions& map, std::vector<labels::Problem>& problems)
        : index_(read, labels::AddressMap(map), problems), copierHeader_(map.copierHeader) {}

    bool find(const MappingOutcome& outcome, std::string_view& name, std::uint32_t& distance) const override {
        const auto found = index_.find(outcome, copierHeader_);
        if (!found) return false;
        name = found->name;
        distance = found->distance;
        return true;
    }

private:
    labels::LabelIndex index_;
    bool copierHeader_;
};

}  // namespace

std::unique_ptr<LabelNamer> loadLabelNamer(const std::vector<const char*>& paths, const MapOptions& map,
                                           bool& linesReported) {
    std::vector<labels::Label> read;
    std::vector<labels::Problem> problems;
    if (!readLabelFiles(paths, read, problems)) return nullptr;
    auto namer = std::make_unique<IndexNamer>(read, map, problems);
    reportProblems(paths, problems);
    linesReported = !problems.empty();
    return namer;
}

}  // namespace zarvo::cli
