// In-memory byte sources and sinks for driving the CLI's stream handling inside a test.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cli/converter.h"

namespace zarvo::cli::fakes {

// Keeps what is written; with failAt, fails every write once that many bytes were taken. Write
// number stopAt (when not 0) asks for a stop and is cut short by it, as by a signal.
class StringSink final : public ByteSink {
public:
    explicit StringSink(std::optional<std::size_t> failAt = std::nullopt, std::size_t stopAt = 0)
        : failAt_(failAt), stopAt_(stopAt) {}
    long write(const char* bytes, std::size_t n) override {
        if (++writes == stopAt_) {
            requestStop(SIGTERM);
            errno = EINTR;
            return -1;
        }
        if (failAt_) {
            n = std::min(n, *failAt_ - std::min(*failAt_, written.size()));
            if (n == 0) {
                errno = ENOSPC;
                return -1;
            }
        }
        written.append(bytes, n);
        return static_cast<long>(n);
    }
    std::string written;
    std::size_t writes = 0;

private:
    std::optional<std::size_t> failAt_;
    std::size_t stopAt_;
};

// Gives the bytes in reads of at most readSize, then the end, or a failure when failWith is set.
// Read number stopAt (when not 0) asks for a stop and is cut short by it, as by a signal that
// comes while input is awaited.
class StringSource final : public ByteSource {
public:
    explicit StringSource(std::string_view bytes, std::size_t readSize = std::string_view::npos, int failWith = 0,
                          std::size_t stopAt = 0)
        : rest_(bytes), readSize_(readSize), failWith_(failWith), stopAt_(stopAt) {}
    long read(char* buffer, std::size_t n) override {
        if (++reads == stopAt_) {
            requestStop(SIGINT);
            errno = EINTR;
            return -1;
        }
        if (rest_.empty() && failWith_ != 0) {
            errno = failWith_;
            return -1;
        }
        const std::size_t count = std::min({n, rest_.size(), readSize_});
        std::memcpy(buffer, rest_.data(), count);
        rest_.remove_prefix(count);
        return static_cast<long>(count);
    }
    std::size_t left() const { return rest_.size(); }
    std::size_t reads = 0;

private:
    std::string_view rest_;
    std::size_t readSize_;
    int failWith_;
    std::size_t stopAt_;
};

}  // namespace zarvo::cli::fakes
