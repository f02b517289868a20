// The row kernels for any x86-64 processor: no FMA, so only the guards that do
// without one.
#include "row_kernels.h"

namespace {
template <class Guard>
void WeighRow(const PairTerms& t, double y, double a, GuardArgs g, int width,
              const double* __restrict xs, double* __restrict mark, double* __restrict wsum,
              double* __restrict accx, double* __restrict accy) {
    WeighGuardedRowBody<Guard>(t, y, a, g, width, xs, mark, wsum, accx, accy);
}
}  // namespace

GuardedRow PlainGuardedRow(PowerShortcut s) {
    switch (s) {
        case PowerShortcut::Square:
            return WeighRow<SquareGuard<false>>;
        case PowerShortcut::Identity:
            return WeighRow<IdentityGuard>;
        default:
            return nullptr;
    }
}
