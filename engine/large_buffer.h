#pragma once
// Storage for picture-sized buffers. A buffer of 256 KiB or more is mapped in whole 2 MiB
// pages on their boundary and offered to the kernel for huge pages, so that filling a
// 24-megapixel picture costs some fifty page faults instead of tens of thousands, and a
// small picture one. Smaller buffers come from the heap. Either way the storage starts
// zeroed.

#include <cstddef>
#include <new>
#include <utility>

// Zeroed storage of bytes bytes (nullptr when there is none to be had), and its release
// with the same size.
void* AllocateLarge(std::size_t bytes) noexcept;
void ReleaseLarge(void* block, std::size_t bytes) noexcept;

// count zeroed values of a trivial type T, owned; throws std::bad_alloc as a vector does.
template <typename T>
class LargeArray {
public:
    LargeArray() = default;
    explicit LargeArray(std::size_t count) : count_(count) {
        if (count == 0) return;
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        data_ = static_cast<T*>(AllocateLarge(count * sizeof(T)));
        if (!data_) throw std::bad_alloc();
    }
    LargeArray(LargeArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    LargeArray& operator=(LargeArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() {
        if (data_) ReleaseLarge(data_, count_ * sizeof(T));
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return count_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t count_ = 0;
};
