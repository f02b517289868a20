// The row kernels for any x86-64 processor: no FMA, so only the guards that do
// without one.
#include "row_kernels.h"
#include "sample.h"

namespace {
template <class Guard, bool Ends>
struct PlainSpan {
    __attribute__((noinline)) static void Run(const PairTerms& t, double y, double a,
                                              const GuardArgs& g, int from, int to,
                                              const double* xs, const GuardedRowOut& out) {
        WeighGuardedSpan<Guard, Ends, false>(t, y, a, g, from, to, xs, out.mark, out.q, out.xpx,
                                             out.xpy, out.wsum, out.accx, out.accy);
    }
};
}  // namespace

GuardedRow PlainGuardedRow(PowerShortcut s) {
    return GuardedRowOfBuild<PlainSpan, false>(s);
}

void PlainSampleRow(const SourceRaster& src, const double* sx, const double* sy, int n,
                    std::uint32_t* out) {
    for (int x = 0; x < n; ++x) out[x] = SampleAt(src, sx[x], sy[x]);
}
