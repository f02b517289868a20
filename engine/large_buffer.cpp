#include "large_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

// From a quarter of a megabyte on, one huge page, zeroed by the kernel in one fault,
// costs less than the many small pages it replaces: on a virtual machine the first touch
// of a small page can cost 10 microseconds and more.
bool Mapped(std::size_t bytes) {
    return bytes >= (std::size_t{256} << 10);
}

std::size_t MappedLength(std::size_t bytes) {
    return (bytes + HugePage - 1) / HugePage * HugePage;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) noexcept {
    if (!Mapped(bytes)) return std::calloc(1, bytes == 0 ? 1 : bytes);
    const std::size_t length = MappedLength(bytes);
    if (length < bytes || length + HugePage < length) return nullptr;
    // A huge page must start on its boundary: map one page more and trim both ends.
    void* raw = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(std::uintptr_t{HugePage} - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::size_t tail = (start + length + HugePage) - (aligned + length);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    // Only advice: where the kernel has no huge pages to give, small ones serve.
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void ReleaseLarge(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (!Mapped(bytes)) {
        std::free(block);
        return;
    }
    ::munmap(block, MappedLength(bytes));
}
