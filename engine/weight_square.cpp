#include "weight_square.h"

#include <vector>

bool SquareShortcutApplies(double b) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return b == 2.0;
#else
    (void)b;
    return false;
#endif
}

bool SquareWithFma() {
    static const bool fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return fma;
}

void ResolveMarkedSquares(const double* t, double b, int width, double* w) {
    // Marks are rare and scattered: gather them first so that the scan does not
    // mispredict a branch at each one.
    thread_local std::vector<int> marked;
    marked.resize(width);
    int n = 0;
    for (int x = 0; x < width; ++x) {
        marked[n] = x;
        n += std::isnan(w[x]) ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) w[marked[i]] = std::pow(t[marked[i]], b);
}

namespace {
__attribute__((target("avx2,fma"))) void MarkSquaresFma(const double* __restrict t, int width,
                                                        double* __restrict w) {
    for (int x = 0; x < width; ++x) w[x] = SquareOrMark<true>(t[x]);
}
void MarkSquares(const double* __restrict t, int width, double* __restrict w) {
    for (int x = 0; x < width; ++x) w[x] = SquareOrMark<false>(t[x]);
}
}  // namespace

void SquareRow(const double* t, double b, int width, double* w) {
    if (SquareWithFma())
        MarkSquaresFma(t, width, w);
    else
        MarkSquares(t, width, w);
    ResolveMarkedSquares(t, b, width, w);
}
