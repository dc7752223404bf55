// Whole files read into memory and written in one piece, for patches and the images they apply to;
// paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::cli {

// Nothing a SNES image or a patch for one comes near; a larger file is refused unread.
inline constexpr std::uint64_t kMaxWholeFileSize = std::uint64_t{512} << 20;

// Reads all of path into bytes (a pipe too, to its end). An empty text, or why not: the
// system's reason, or that the file is larger than kMaxWholeFileSize.
std::string readWholeFile(const char* path, std::vector<std::uint8_t>& bytes);

// Whether path is a file that is empty or starts with magic; nothing when it is no regular
// file that can be read (missing, a directory), so that the write says what is wrong.
std::optional<bool> fileIsEmptyOrStartsWith(const char* path, std::string_view magic);

// Writes bytes to a new file beside path, then puts it in path's place with the permissions
// the file there had, so that a failed write leaves what was at path as it was. A link is
// followed to the file it names; a device or a pipe is written as it is. An empty text, or
// why not.
std::string replaceFile(const char* path, std::string_view bytes);
inline std::string replaceFile(const char* path, const std::vector<std::uint8_t>& bytes) {
    return replaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zarvo::cli
