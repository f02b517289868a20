// The row kernels for processors with AVX2 and FMA: four pixels at a time.
#include "row_kernels.h"

namespace {
template <class Guard, bool Ends>
struct Span {
    __attribute__((target("avx2,fma"), noinline)) static void Run(const PairTerms& t, double y,
                                                                  double a, const GuardArgs& g,
                                                                  int from, int to,
                                                                  const double* xs,
                                                                  const GuardedRowOut& out) {
        WeighGuardedSpan<Guard, Ends>(t, y, a, g, from, to, xs, out.mark, out.q, out.xpx, out.xpy,
                                      out.wsum, out.accx, out.accy);
    }
};
}  // namespace

GuardedRow Avx2GuardedRow(PowerShortcut s) {
    return GuardedRowOfBuild<Span, true>(s);
}
