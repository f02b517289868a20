// The margins of the weight shortcuts follow the build of pow that runs (pow_bound.h).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

#include "pow_bound.h"

namespace {

bool SameMargins(const PowMargins& a, const PowMargins& b) {
    return a.any.inner == b.any.inner && a.any.atPowerOfTwo == b.any.atPowerOfTwo &&
           a.nearOne.inner == b.nearOne.inner && a.nearOne.atPowerOfTwo == b.nearOne.atPowerOfTwo;
}

// Whether GLIBC_TUNABLES hides AVX2 or FMA from glibc (glibc.cpu.hwcaps=-AVX2,...).
bool TunablesHideFma() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr(tunables, "glibc.cpu.hwcaps=") != nullptr &&
           (std::strstr(tunables, "-AVX2") != nullptr || std::strstr(tunables, "-FMA") != nullptr);
}

// Stand-ins for pow that give, at the inputs of PowAnswers, the FMA build's answers
// (Which 0), the plain build's (1), the FMA build's but one a unit off in the last
// place (2), or the correctly rounded ones, which are each build's at half of them
// (3); std::pow elsewhere.
template <int Which>
double StandIn(double q, double b) {
    const auto answers = PowAnswers();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const PowAnswer& k = answers[i];
        if (k.q != q || k.b != b) continue;
        switch (Which) {
            case 0:
                return k.fma;
            case 1:
                return k.plain;
            case 2:
                return i == 5 ? std::nextafter(k.fma, 0.0) : k.fma;
            default:
                return i % 2 == 0 ? k.fma : k.plain;
        }
    }
    return std::pow(q, b);
}

}  // namespace

TEST(PowBuild, AnswersTellTheBuildsApart) {
    const auto answers = PowAnswers();
    ASSERT_GE(answers.size(), 8u);
    for (const PowAnswer& k : answers) {
        EXPECT_NE(std::bit_cast<std::uint64_t>(k.fma), std::bit_cast<std::uint64_t>(k.plain))
            << std::hexfloat << k.q << " ^ " << k.b;
        // Neighbours, both near the exact power.
        EXPECT_EQ(std::fabs(k.fma - k.plain), std::fabs(std::nextafter(k.fma, k.plain) - k.fma));
        EXPECT_NEAR(std::log(k.fma), k.b * std::log(k.q), 1e-12) << k.q << " ^ " << k.b;
    }
}

TEST(PowBuild, IdentifiedByItsAnswers) {
    EXPECT_EQ(IdentifyPow(StandIn<0>, "2.36"), PowBuild::Fma);
    EXPECT_EQ(IdentifyPow(StandIn<1>, "2.36"), PowBuild::Plain);
    EXPECT_EQ(IdentifyPow(StandIn<2>, "2.36"), PowBuild::Unknown) << "one answer off";
    EXPECT_EQ(IdentifyPow(StandIn<3>, "2.36"), PowBuild::Unknown) << "correctly rounded";
}

TEST(PowBuild, GlibcBefore228OrNoVersionIsUnknown) {
    for (const char* version : {"2.28", "2.29", "2.36", "2.36.9000", "2.100", "3.0", "10.1"})
        EXPECT_EQ(IdentifyPow(StandIn<0>, version), PowBuild::Fma) << version;
    for (const char* version : {"2.27", "2.9", "1.99", "0.0", "", "2", "2.", ".28", "x2.36",
                                " 2.36", "-2.36", "glibc 2.36", "99999999999999999999.1"})
        EXPECT_EQ(IdentifyPow(StandIn<0>, version), PowBuild::Unknown) << '"' << version << '"';
    EXPECT_EQ(IdentifyPow(StandIn<0>, nullptr), PowBuild::Unknown);
}

TEST(PowBuild, UnknownPowGetsNoMargin) {
    EXPECT_TRUE(SameMargins(MarginsFor(PowBuild::Fma), FmaBuildMargins));
    EXPECT_TRUE(SameMargins(MarginsFor(PowBuild::Plain), PlainBuildMargins));
    EXPECT_TRUE(SameMargins(MarginsFor(PowBuild::Unknown), NoMargins));
    // Nothing lies within no margin, not even the candidate itself.
    EXPECT_FALSE(RoundsTo(1.5, 0.0, NoMargins.any));
    EXPECT_FALSE(RoundsTo(2.0, 0.0, NoMargins.nearOne));
}

// The pow this process calls is one of glibc's builds, told by the same test.
TEST(PowBuild, RunningPowIsIdentified) {
#if defined(__GLIBC__)
    EXPECT_NE(RunningPowBuild(), PowBuild::Unknown);
    double (*volatile pow)(double, double) = std::pow;
    EXPECT_EQ(RunningPowBuild(), IdentifyPow(pow, gnu_get_libc_version()));
#else
    EXPECT_EQ(RunningPowBuild(), PowBuild::Unknown);
#endif
    std::printf("pow: %s\n", PowBuildName(RunningPowBuild()));
}

// glibc (as Debian builds it, with a build of pow per instruction set) runs its FMA
// build where the processor has FMA and AVX2 and GLIBC_TUNABLES does not hide them,
// else the plain one (or, with FMA4, the FMA4 build, which this test leaves alone).
TEST(PowBuild, MarginsFollowTheBuildGlibcRuns) {
    if (__builtin_cpu_supports("fma4")) GTEST_SKIP() << "glibc may run its FMA4 build here";
    const bool fmaBuild =
        __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2") && !TunablesHideFma();
    const PowMargins m = ActivePowMargins();
    EXPECT_TRUE(SameMargins(m, fmaBuild ? FmaBuildMargins : PlainBuildMargins))
        << "margins " << m.any.inner << " / " << m.nearOne.inner << " with the "
        << (fmaBuild ? "FMA" : "plain") << " build of pow running";
}

// The same in a process whose glibc was told that the processor has neither AVX2
// nor FMA: glibc then runs its plain pow although the processor has FMA.
TEST(PowBuild, TunablesThatHideFmaFromGlibcGiveThePlainMargins) {
    if (__builtin_cpu_supports("fma4")) GTEST_SKIP() << "glibc may run its FMA4 build here";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(self.find('\''), std::string::npos) << self;
    const std::string command = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA '" + self +
                                "' --gtest_filter=PowBuild.MarginsFollowTheBuildGlibcRuns 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
    const int status = pclose(child);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The function the kernels ask for weights gives pow's very doubles: at inputs of
// every kind, those that overflow, underflow, are not numbers or have no real power
// among them; and on glibc for x86-64 it is the one without the errno wrapper.
TEST(WeightPow, GivesPowsDoubles) {
    const PowFunction weightPow = WeightPow();
    double (*volatile pow)(double, double) = std::pow;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const double inputs[][2] = {
        {0x1.35c453c05a404p-12, 2.0},
        {1e300, 2.0},
        {1e-300, 2.0},
        {0x1p-1074, 0.5},
        {0.0, 2.0},
        {0.0, -3.0},
        {-0.0, -3.0},
        {inf, 0.7},
        {nan, 2.0},
        {2.0, nan},
        {-8.0, 1.0 / 3.0},
        {-2.0, 3.0},
        {1.0, inf},
        {0.5, -1e300},
        {3.7, 1e-320},
        {123.456, -0.7},
    };
    for (const auto& in : inputs) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(weightPow(in[0], in[1])),
                  std::bit_cast<std::uint64_t>(pow(in[0], in[1])))
            << "pow(" << in[0] << ", " << in[1] << ")";
    }
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double q = std::ldexp(1.0 + double(state >> 12) * 0x1p-52, int(state % 121) - 60);
        const double b = i % 2 ? 2.0 : (double(state % 4000) - 2000) / 997;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(weightPow(q, b)),
                  std::bit_cast<std::uint64_t>(pow(q, b)))
            << "pow(" << q << ", " << b << ")";
    }
#if defined(__GLIBC__) && defined(__x86_64__)
    EXPECT_STREQ(WeightPowName(), "__pow_finite");
#endif
}
