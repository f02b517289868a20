// The row kernels for processors with AVX2 and FMA: four pixels at a time.
#include "row_kernels.h"

namespace {
template <class Guard, bool Ends>
__attribute__((target("avx2,fma"), noinline)) void Span(
    const PairTerms& t, double y, double a, const GuardArgs& g, int from, int to,
    const double* __restrict xs, double* __restrict mark, double* __restrict wsum,
    double* __restrict accx, double* __restrict accy) {
    WeighGuardedSpan<Guard, Ends>(t, y, a, g, from, to, xs, mark, wsum, accx, accy);
}

template <class Guard>
constexpr GuardedRow WeighRow = WeighGuardedRowBySpans<Span<Guard, true>, Span<Guard, false>>;
}  // namespace

GuardedRow Avx2GuardedRow(PowerShortcut s) {
    switch (s) {
        case PowerShortcut::Square:
            return WeighRow<SquareGuard<true>>;
        case PowerShortcut::Identity:
            return WeighRow<IdentityGuard>;
        case PowerShortcut::Root:
            return WeighRow<RootGuard>;
        case PowerShortcut::RootCube:
            return WeighRow<RootCubeGuard>;
        case PowerShortcut::Any:
            return WeighRow<AnyPowerGuard>;
        case PowerShortcut::None:
            break;
    }
    return nullptr;
}
