// The one place that decides which build of the row kernels runs.
#include "row_kernels.h"

#include <atomic>

#include "sample.h"

namespace {
std::atomic<int> forced{-1};  // a RowKernel, or -1 for the widest
}

bool RowKernelRuns(RowKernel k) {
    switch (k) {
        case RowKernel::Plain:
            return true;
        case RowKernel::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case RowKernel::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl") && RowKernelRuns(RowKernel::Avx2);
    }
    return false;
}

bool MarksLanes(RowKernel k) {
    return k == RowKernel::Avx512;
}

const char* RowKernelName(RowKernel k) {
    switch (k) {
        case RowKernel::Plain:
            return "plain";
        case RowKernel::Avx2:
            return "avx2";
        case RowKernel::Avx512:
            return "avx512";
    }
    return "?";
}

RowKernel ActiveRowKernel() {
    const int chosen = forced.load();
    if (chosen >= 0) return static_cast<RowKernel>(chosen);
    static const RowKernel widest = RowKernelRuns(RowKernel::Avx512) ? RowKernel::Avx512
                                    : RowKernelRuns(RowKernel::Avx2) ? RowKernel::Avx2
                                                                     : RowKernel::Plain;
    return widest;
}

void SetRowKernel(RowKernel k) {
    forced.store(static_cast<int>(k));
}

void ResetRowKernel() {
    forced.store(-1);
}

GuardedRow ChooseGuardedRow(double b, RowKernel k) {
    // The guards that need an FMA are chosen only where the processor has one; the
    // margins follow glibc's own choice of pow (pow_bound.h), not the kernel.
    const PowerShortcut s = ShortcutFor(b, k != RowKernel::Plain);
    switch (k) {
        case RowKernel::Plain:
            return PlainGuardedRow(s);
        case RowKernel::Avx2:
            return Avx2GuardedRow(s);
        case RowKernel::Avx512:
            return Avx512GuardedRow(s);
    }
    return nullptr;
}

SampleRow ChooseSampleRow(RowKernel k, const SourceRaster& src) {
    if (!OffsetsFit32(src)) return PlainSampleRow;
    switch (k) {
        case RowKernel::Plain:
            return PlainSampleRow;
        case RowKernel::Avx2:
            return Avx2SampleRow;
        case RowKernel::Avx512:
            return Avx512SampleRow;
    }
    return PlainSampleRow;
}
