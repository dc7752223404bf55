// What the C library would bring into the page's module, a fraction of its size: the heap, and
// memory copies as the single instructions of WebAssembly's bulk memory. And the end of the
// command line's converter on an internal fault, without the C library's formatted output (a
// third of the module) for a message that no one would see.
//
// Each call the page makes frees everything it allocated before it returns (texts of a report,
// the batch's output buffer), so the heap is a stack that starts over whenever nothing is live;
// a general-purpose allocator would be a fifth of the module.
#include <cstddef>
#include <cstdint>

#include "cli/converter.h"

namespace {

// Blocks are aligned as malloc's are on wasm32 (for long double), and each begins after a word
// that holds its size.
constexpr std::size_t kAlignment = 16;
constexpr std::size_t kPageSize = 65536;

extern "C" unsigned char __heap_base;  // where the linker leaves the rest of memory free

std::uintptr_t top = 0;  // the first free byte
std::size_t live = 0;    // blocks allocated and not freed

std::uintptr_t heapBase() {
    return (reinterpret_cast<std::uintptr_t>(&__heap_base) + kAlignment - 1) & ~(kAlignment - 1);
}

std::size_t& sizeOf(void* block) { return *(static_cast<std::size_t*>(block) - 1); }

// Room up to end, growing memory as needed.
bool reach(std::uintptr_t end) {
    const std::uintptr_t have = __builtin_wasm_memory_size(0) * kPageSize;
    if (end <= have) return true;
    return __builtin_wasm_memory_grow(0, (end - have + kPageSize - 1) / kPageSize) != SIZE_MAX;
}

void* allocate(std::size_t n, std::size_t alignment) {
    if (top == 0) top = heapBase();
    if (n > SIZE_MAX / 2 || alignment > kPageSize) return nullptr;
    const std::uintptr_t block = (top + sizeof(std::size_t) + alignment - 1) & ~(alignment - 1);
    const std::uintptr_t end = (block + n + kAlignment - 1) & ~(kAlignment - 1);
    if (end < block || !reach(end)) return nullptr;
    top = end;
    ++live;
    void* p = reinterpret_cast<void*>(block);
    sizeOf(p) = n;
    return p;
}

bool isLast(void* block) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    return ((at + sizeOf(block) + kAlignment - 1) & ~(kAlignment - 1)) == top;
}

}  // namespace

extern "C" {

void* malloc(std::size_t n) { return allocate(n, kAlignment); }

void free(void* block) {
    if (block == nullptr) return;
    if (--live == 0) {
        top = heapBase();
    } else if (isLast(block)) {
        top = reinterpret_cast<std::uintptr_t>(block) - sizeof(std::size_t);
    }
}

void* calloc(std::size_t count, std::size_t n) {
    if (n != 0 && count > SIZE_MAX / n) return nullptr;
    void* block = malloc(count * n);
    if (block != nullptr) __builtin_memset(block, 0, count * n);
    return block;
}

void* realloc(void* block, std::size_t n) {
    if (block == nullptr) return malloc(n);
    if (isLast(block)) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t end = (at + n + kAlignment - 1) & ~(kAlignment - 1);
        if (end < at || !reach(end)) return nullptr;
        top = end;
        sizeOf(block) = n;
        return block;
    }
    void* moved = malloc(n);
    if (moved == nullptr) return nullptr;
    const std::size_t old = sizeOf(block);
    __builtin_memcpy(moved, block, old < n ? old : n);
    free(block);
    return moved;
}

void* aligned_alloc(std::size_t alignment, std::size_t n) {
    return allocate(n, alignment < kAlignment ? kAlignment : alignment);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* block = aligned_alloc(alignment, n);
    if (block == nullptr) return 12;  // ENOMEM
    *out = block;
    return 0;
}

// With bulk memory each of these is one instruction of the engine's own.
void* memcpy(void* to, const void* from, std::size_t n) {
    __builtin_memcpy(to, from, n);
    return to;
}
void* memmove(void* to, const void* from, std::size_t n) {
    __builtin_memmove(to, from, n);
    return to;
}
void* memset(void* to, int byte, std::size_t n) {
    __builtin_memset(to, byte, n);
    return to;
}

}  // extern "C"

// A page has no standard error: a trap, which the page reports as the failure of the call.
void zarvo::cli::outputFault(const char*, ...) { __builtin_trap(); }
