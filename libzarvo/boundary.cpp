// The boundary of the C interface: outcomes and texts.
#include "libzarvo/boundary.h"

#include <cstring>

namespace zarvo::api {

// Fills the caller's error record and builds the message texts. Since size - 1 would wrap at 0,
// putText needs room for at least the NUL; with size 8, a text of 8 bytes keeps 7. A null error
// skips the record, but the status is still returned.
void putText(char* out, std::size_t size, std::size_t& length, std::string_view text) noexcept {
    length = text.size() < size ? text.size() : size - 1;
    if (length > 0) std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

zarvo_status outcome(zarvo_error* error, zarvo_status status, std::string_view message, int systemError) noexcept {
    if (error != nullptr) {
        error->status = status;
        error->system_error = systemError;
        putText(error->message, error->message_length, message);
    }
    return status;
}

zarvo_status listOutcome(zarvo_error* error, std::size_t count, std::size_t capacity, std::string_view what) {
    // Extra room is a success too, and an empty list succeeds even with capacity 0.
    if (capacity >= count) return succeeded(error);
    return outcome(error, ZARVO_ERROR_BUFFER_TOO_SMALL,
                   "room for " + std::to_string(capacity) + " " + std::string(what) + ", " + std::to_string(count) +
                       " needed");
}

std::string hexText(std::uint64_t value, int minDigits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    // Each digit goes in front, and zeros follow until minDigits is reached: 0 gives "$00" by
    // default.
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(digits.size()) < minDigits);
    return "$" + digits;
}

}  // namespace zarvo::api
