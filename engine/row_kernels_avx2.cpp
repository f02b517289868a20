// The row kernels for processors with AVX2 and FMA: four pixels at a time.
#include "row_kernels.h"

namespace {
template <class Guard, bool Ends>
struct Span {
    __attribute__((target("avx2,fma"), noinline)) static void Run(
        const PairTerms& t, double y, double a, const GuardArgs& g, int from, int to,
        const double* __restrict xs, double* __restrict mark, double* __restrict wsum,
        double* __restrict accx, double* __restrict accy) {
        WeighGuardedSpan<Guard, Ends>(t, y, a, g, from, to, xs, mark, wsum, accx, accy);
    }
};
}  // namespace

GuardedRow Avx2GuardedRow(PowerShortcut s) {
    return GuardedRowOfBuild<Span, true>(s);
}
