#pragma once
// Colours 0x00BBGGRR in 32-bit lanes, for the vector builds of the bilinear read
// only (row_kernels_avx2.cpp, row_kernels_avx512.cpp).

#include <immintrin.h>

// The shifts of the three channels, in the order BlendColor blends them.
inline constexpr int ChannelShifts[3] = {16, 8, 0};

// The channel at shift of each of eight colours, and the reverse: a channel's
// values (0 .. 255 kept) put back at shift.
__attribute__((target("avx2"))) inline __m256i ChannelOf(__m256i c, int shift) {
    return _mm256_and_si256(_mm256_srl_epi32(c, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) inline __m256i PutChannel(__m256i value, int shift) {
    return _mm256_sll_epi32(_mm256_and_si256(value, _mm256_set1_epi32(0xFF)),
                            _mm_cvtsi32_si128(shift));
}
