#include "pow_bound.h"

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <gnu/libc-version.h>

// Weak, so that a statically linked program does not pull the dynamic loader's code in
// for it alone: there it is null, or, where other code brought it in, finds nothing, as
// such a program has no libm to look in; either way pow itself is called.
extern "C" void* dlvsym(void* handle, const char* symbol, const char* version)
    __attribute__((weak));
#endif

namespace {

// Inputs where glibc's FMA build and plain build of pow round differently, two for
// each of nine exponents: of each two, the FMA build rounds the first correctly and
// the plain build the second, so that a pow that rounds correctly is neither build.
// Found among 2 million inputs run through both builds of glibc 2.36 on x86-64 (the
// plain one under GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA), the exact powers
// worked out in 300-bit arithmetic; of those, the ones where the exact power lies
// farthest from the midpoint of the two answers.
constexpr PowAnswer Answers[] = {
    {0x1.35c453c05a404p-12, 2.0, 0x1.76d388beb3cf9p-24, 0x1.76d388beb3cfap-24},
    {0x1.ed778684c8c50p-8, 2.0, 0x1.db9ac9f4e1b45p-15, 0x1.db9ac9f4e1b46p-15},
    {0x1.c8c71b315dfefp-1, 0.5, 0x1.e399ee76add91p-1, 0x1.e399ee76add92p-1},
    {0x1.ba0a7fc0df9c2p-7, 0.5, 0x1.dbbc7c27a7d17p-4, 0x1.dbbc7c27a7d18p-4},
    {0x1.f7bc9e4c3b35fp-27, 1.5, 0x1.f3a7c3c9656ffp-40, 0x1.f3a7c3c965700p-40},
    {0x1.2503c5327b0e8p-17, 1.5, 0x1.bb55054ac6e8fp-26, 0x1.bb55054ac6e8ep-26},
    {0x1.acd8b026e4f27p-7, 0.7, 0x1.89b8094bf014bp-5, 0x1.89b8094bf014ap-5},
    {0x1.cdab59a244164p+19, 0.7, 0x1.dc39bee47ff53p+13, 0x1.dc39bee47ff52p+13},
    {0x1.a42b87da7a588p+18, -3.0, 0x1.cf34d9d02a3efp-57, 0x1.cf34d9d02a3eep-57},
    {0x1.10fe4252eb707p+13, -3.0, 0x1.a63737a882e33p-40, 0x1.a63737a882e32p-40},
    {0x1.9bf38682fa16ep+20, 2.5, 0x1.a475c1da2ae73p+51, 0x1.a475c1da2ae72p+51},
    {0x1.3974154221b1bp-18, 2.5, 0x1.a8b0cd870410dp-45, 0x1.a8b0cd870410ep-45},
    {0x1.9700f6bbc387dp+22, 0.3, 0x1.bdedc470373ffp+6, 0x1.bdedc47037400p+6},
    {0x1.8da4a36c63798p-10, 0.3, 0x1.242824d720cffp-3, 0x1.242824d720d00p-3},
    {0x1.1e851e6e81ec4p-16, 12.0, 0x1.ee86cc322c1e1p-191, 0x1.ee86cc322c1e2p-191},
    {0x1.2f473b4b30cd6p+27, 12.0, 0x1.e918fda12ce11p+326, 0x1.e918fda12ce12p+326},
    {0x1.e1d75b0734f31p+0, 400.0, 0x1.f3f13d3ed5233p+364, 0x1.f3f13d3ed5234p+364},
    {0x1.9fc90695627a8p+0, 400.0, 0x1.d674d1d92d7abp+279, 0x1.d674d1d92d7acp+279},
};

// Reads the "major.minor" that starts text (more may follow, as in "2.36.9000"); each
// number has one to six digits.
bool ReadVersion(const char* text, int& major, int& minor) {
    const auto number = [&text](int& value) {
        int digits = 0;
        for (value = 0; *text >= '0' && *text <= '9' && digits <= 6; ++text, ++digits)
            value = value * 10 + (*text - '0');
        return digits >= 1 && digits <= 6;
    };
    return number(major) && *text++ == '.' && number(minor);
}

}  // namespace

std::span<const PowAnswer> PowAnswers() {
    return Answers;
}

PowBuild IdentifyPow(double (*pow)(double, double), const char* glibcVersion) {
    int major, minor;
    if (glibcVersion == nullptr || !ReadVersion(glibcVersion, major, minor) ||
        (major < 2 || (major == 2 && minor < 28)))
        return PowBuild::Unknown;
    bool fma = true, plain = true;
    for (const PowAnswer& k : Answers) {
        const std::uint64_t w = std::bit_cast<std::uint64_t>(pow(k.q, k.b));
        fma = fma && w == std::bit_cast<std::uint64_t>(k.fma);
        plain = plain && w == std::bit_cast<std::uint64_t>(k.plain);
    }
    return fma ? PowBuild::Fma : plain ? PowBuild::Plain : PowBuild::Unknown;
}

PowBuild RunningPowBuild() {
    static const PowBuild build = [] {
#if defined(__GLIBC__)
        // The pow the engine calls, through a pointer the compiler cannot see through:
        // it would otherwise work the answers out itself, correctly rounded.
        double (*volatile pow)(double, double) = std::pow;
        return IdentifyPow(pow, gnu_get_libc_version());
#else
        return PowBuild::Unknown;
#endif
    }();
    return build;
}

const char* PowBuildName(PowBuild build) {
    switch (build) {
        case PowBuild::Fma:
            return "glibc's FMA build";
        case PowBuild::Plain:
            return "glibc's plain build";
        case PowBuild::Unknown:
            break;
    }
    return "unknown";
}

PowMargins MarginsFor(PowBuild build) {
    switch (build) {
        case PowBuild::Fma:
            return FmaBuildMargins;
        case PowBuild::Plain:
            return PlainBuildMargins;
        case PowBuild::Unknown:
            break;
    }
    return NoMargins;
}

namespace {
double LibraryPow(double q, double b) {
    return std::pow(q, b);
}

// Whether bare gives pow's very doubles: at the inputs that tell the builds apart and
// at a spread of others, exponents of every kind over bases from tiny to huge.
bool SameAsPow(PowFunction bare) {
    double (*volatile pow)(double, double) = std::pow;
    const auto same = [&](double q, double b) {
        return std::bit_cast<std::uint64_t>(bare(q, b)) == std::bit_cast<std::uint64_t>(pow(q, b));
    };
    for (const PowAnswer& k : Answers)
        if (!same(k.q, k.b)) return false;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (double b : {2.0, 1.5, 0.5, 0.7, -3.0, 12.0}) {
        for (int i = 0; i < 32; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // A base of 2^-40 .. 2^40 with random mantissa bits.
            const double q = std::ldexp(1.0 + double(state >> 12) * 0x1p-52, int(state % 81) - 40);
            if (!same(q, b)) return false;
        }
    }
    return true;
}
}  // namespace

PowFunction WeightPow() {
    static const PowFunction chosen = []() -> PowFunction {
#if defined(__GLIBC__) && defined(__x86_64__)
        // glibc's pow is a wrapper that sets errno around __pow_finite, which returns
        // the same double: the wrapper's test of the result costs a quarter of the
        // call. The name is kept for older programs under its version of 2.15.
        if (dlvsym != nullptr) {
            if (void* found = dlvsym(RTLD_DEFAULT, "__pow_finite", "GLIBC_2.15")) {
                const auto bare = reinterpret_cast<PowFunction>(found);
                if (SameAsPow(bare)) return bare;
            }
        }
#endif
        return LibraryPow;
    }();
    return chosen;
}

const char* WeightPowName() {
    return WeightPow() == LibraryPow ? "pow" : "__pow_finite";
}
