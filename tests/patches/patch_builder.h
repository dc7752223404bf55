// Patches written byte by byte in the tests: IPS records, UPS hunks and BPS actions, with their CRC32s.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "patches/crc32.h"

namespace zarvo::patches::patchtest {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, std::string_view text) {
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}
inline void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }
inline void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
inline Bytes withoutLast(Bytes b, std::size_t n) {
    b.erase(b.end() - static_cast<std::ptrdiff_t>(n), b.end());
    return b;
}
inline Bytes joined(Bytes a, const Bytes& b) {
    append(a, b);
    return a;
}

// The UPS/BPS number: seven bits a byte, the last byte marked by bit 7, each further byte
// counting from where the shorter numbers end.
inline Bytes encodeNumber(std::uint64_t value) {
    Bytes out;
    for (;;) {
        const std::uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return out;
        }
        out.push_back(low);
        --value;
    }
}

inline void appendLittleEndian32(Bytes& out, std::uint32_t v) {
    append(out, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(v >> 24)});
}

class IpsBuilder {
public:
    IpsBuilder() { append(bytes_, "PATCH"); }
    IpsBuilder& record(std::uint32_t offset, const Bytes& data) {
        offset24(offset);
        append(bytes_, {static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size())});
        append(bytes_, data);
        return *this;
    }
    IpsBuilder& run(std::uint32_t offset, std::uint16_t count, std::uint8_t value) {
        offset24(offset);
        append(bytes_, {0, 0, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count), value});
        return *this;
    }
    IpsBuilder& raw(const Bytes& data) {
        append(bytes_, data);
        return *this;
    }
    Bytes end() const {
        Bytes out = bytes_;
        append(out, "EOF");
        return out;
    }
    Bytes endTruncatingTo(std::uint32_t size) const {
        Bytes out = end();
        append(out, {static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
        return out;
    }

private:
    void offset24(std::uint32_t o) {
        append(bytes_, {static_cast<std::uint8_t>(o >> 16), static_cast<std::uint8_t>(o >> 8), static_cast<std::uint8_t>(o)});
    }
    Bytes bytes_;
};

// The three CRC32s of UPS and BPS: source, target, then the patch's own over all before it.
inline Bytes withFooter(Bytes body, const Bytes& source, const Bytes& target) {
    appendLittleEndian32(body, crc32(source));
    appendLittleEndian32(body, crc32(target));
    appendLittleEndian32(body, crc32(body));
    return body;
}

// Hunks given as they are (skip, then the XOR bytes without their closing 00).
struct UpsHunk {
    std::uint64_t skip;
    Bytes xorBytes;
};
inline Bytes upsBody(std::uint64_t sourceSize, std::uint64_t targetSize, const std::vector<UpsHunk>& hunks) {
    Bytes out;
    append(out, "UPS1");
    append(out, encodeNumber(sourceSize));
    append(out, encodeNumber(targetSize));
    for (const UpsHunk& h : hunks) {
        append(out, encodeNumber(h.skip));
        append(out, h.xorBytes);
        out.push_back(0);
    }
    return out;
}

// A UPS patch from source to target, one hunk for each run of differing bytes.
inline Bytes makeUps(const Bytes& source, const Bytes& target) {
    std::vector<UpsHunk> hunks;
    std::uint64_t position = 0;  // where the last hunk left the cursor
    const std::size_t size = target.size();
    auto at = [&](const Bytes& b, std::size_t i) -> std::uint8_t { return i < b.size() ? b[i] : 0; };
    for (std::size_t i = 0; i < size;) {
        if (at(source, i) == at(target, i)) {
            ++i;
            continue;
        }
        UpsHunk h{i - position, {}};
        while (i < size && at(source, i) != at(target, i)) h.xorBytes.push_back(at(source, i) ^ at(target, i)), ++i;
        position = i + 1;
        hunks.push_back(h);
    }
    return withFooter(upsBody(source.size(), target.size(), hunks), source, target);
}

// BPS actions, written one after another.
class BpsBuilder {
public:
    BpsBuilder(std::uint64_t sourceSize, std::uint64_t targetSize, std::string_view metadata = "") {
        append(bytes_, "BPS1");
        append(bytes_, encodeNumber(sourceSize));
        append(bytes_, encodeNumber(targetSize));
        append(bytes_, encodeNumber(metadata.size()));
        append(bytes_, metadata);
    }
    BpsBuilder& sourceRead(std::uint64_t length) { return action(0, length); }
    BpsBuilder& targetRead(const Bytes& literal) {
        action(1, literal.size());
        append(bytes_, literal);
        return *this;
    }
    BpsBuilder& sourceCopy(std::uint64_t length, std::int64_t relative) { return action(2, length).offset(relative); }
    BpsBuilder& targetCopy(std::uint64_t length, std::int64_t relative) { return action(3, length).offset(relative); }
    BpsBuilder& raw(const Bytes& data) {
        append(bytes_, data);
        return *this;
    }
    Bytes body() const { return bytes_; }
    Bytes finish(const Bytes& source, const Bytes& target) const { return withFooter(bytes_, source, target); }

private:
    BpsBuilder& action(std::uint64_t kind, std::uint64_t length) {
        append(bytes_, encodeNumber(((length - 1) << 2) | kind));
        return *this;
    }
    BpsBuilder& offset(std::int64_t relative) {
        const std::uint64_t magnitude = relative < 0 ? static_cast<std::uint64_t>(-relative) : static_cast<std::uint64_t>(relative);
        append(bytes_, encodeNumber(magnitude << 1 | (relative < 0 ? 1 : 0)));
        return *this;
    }
    Bytes bytes_;
};

// Bytes that differ from their neighbours, so that a byte out of place shows.
inline Bytes countingBytes(std::size_t size, std::uint8_t start = 0) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(start + i * 7);
    return out;
}

}  // namespace zarvo::patches::patchtest
