/*
 * Checks that a large array starts zeroed, keeps what is written, aligns big blocks and hands its
 * storage over when moved.
 */
#include "large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LargeArray, StartsZeroedAndHoldsEveryValue) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    // The sizes run from a single element, where first and last coincide, to just below, exactly
    // at and well past 2 MiB.
    for (std::size_t bytes :
         {std::size_t{4}, 4096 * std::size_t{3}, 2 * MiB - 4, 2 * MiB, 5 * MiB + 12}) {
        LargeArray<std::uint32_t> a(bytes / 4);
        ASSERT_NE(a.data(), nullptr) << bytes;
        EXPECT_EQ(a[0], 0u) << bytes;
        EXPECT_EQ(a[a.size() - 1], 0u) << bytes;
        for (std::size_t i = 0; i < a.size(); i += 997) a[i] = static_cast<std::uint32_t>(i);
        a[a.size() - 1] = 7;
        // Stops short of the last element, which now holds 7 instead of its index.
        for (std::size_t i = 0; i + 1 < a.size(); i += 997) ASSERT_EQ(a[i], i) << bytes;
        EXPECT_EQ(a[a.size() - 1], 7u);
        // Huge pages start on a 2 MiB boundary.
        if (bytes >= 2 * MiB) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (2 * MiB), 0u);
        }
    }
}

TEST(LargeArray, MovesOwnership) {
    LargeArray<double> a(1 << 19);
    a[5] = 2.5;
    const double* storage = a.data();
    LargeArray<double> b(std::move(a));
    EXPECT_EQ(b.data(), storage);
    EXPECT_EQ(b[5], 2.5);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(LargeArray<int>(0).data(), nullptr);
    // About 2^62 doubles need more bytes than a 64-bit size can count, so the request must throw,
    // not wrap round.
    EXPECT_THROW(LargeArray<double>(~std::size_t{0} / 4), std::bad_alloc);
}

}  // namespace
