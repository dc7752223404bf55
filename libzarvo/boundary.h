// What every function of the C interface does at the boundary: outcomes into zarvo_error, no
// exception through, texts into the caller's fixed arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "zarvo/zarvo.h"

namespace zarvo::api {

// Describes the outcome in error, when there is one, and gives the status back.
zarvo_status outcome(zarvo_error* error, zarvo_status status, std::string_view message = {}, int systemError = 0) noexcept;

inline zarvo_status succeeded(zarvo_error* error) noexcept { return outcome(error, ZARVO_OK); }
inline zarvo_status badArgument(zarvo_error* error, std::string_view message) noexcept {
    return outcome(error, ZARVO_ERROR_ARGUMENT, message);
}

// Runs body and gives its status; an exception becomes a status of its own instead of leaving
// the library. Built without exceptions (the web page's module), a failed allocation ends the
// program instead, and there is nothing to catch.
template <typename Body>
zarvo_status guarded(zarvo_error* error, Body&& body) noexcept {
#if defined(__cpp_exceptions)
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return outcome(error, ZARVO_ERROR_NO_MEMORY, "out of memory");
    } catch (...) {
        return outcome(error, ZARVO_ERROR_INTERNAL, "an internal fault of the library");
    }
#else
    (void)error;
    return body();
#endif
}

// text, cut to fit, with a NUL after it into out, and its length beside it.
void putText(char* out, std::size_t size, std::size_t& length, std::string_view text) noexcept;
template <std::size_t N>
void putText(char (&out)[N], std::size_t& length, std::string_view text) noexcept {
    putText(out, N, length, text);
}

// "$1F", "$FFFFFF": values in messages as the programs show them.
std::string hexText(std::uint64_t value, int minDigits = 2);

// The name of value in a table of names indexed by the enumeration's numbers; NULL outside it.
template <std::size_t N>
const char* nameOf(const char* const (&names)[N], int value) {
    return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : nullptr;
}

// The first min(count, capacity) items of a list a caller receives, and the status that tells a
// capacity below count; what is a list of noun names the items in the message.
zarvo_status listOutcome(zarvo_error* error, std::size_t count, std::size_t capacity, std::string_view what);

}  // namespace zarvo::api
