#include "weight_power.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "proposal.h"
#include "row_kernels.h"

namespace {

// Log-uniform positive doubles over 2^-lowExp .. 2^highExp, with a full random
// mantissa, and the values where guards are most likely to slip.
std::vector<double> Bases(unsigned seed, int count, int range) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> exponent(-range, range);
    std::uniform_int_distribution<std::uint64_t> mantissa(0, (1ull << 52) - 1);
    std::vector<double> q;
    q.reserve(count + 40);
    for (int i = 0; i < count; ++i)
        q.push_back(std::ldexp(std::bit_cast<double>(0x3FF0000000000000ull | mantissa(rng)),
                               exponent(rng)));
    const double inf = std::numeric_limits<double>::infinity();
    for (double special : {0.0,
                           -0.0,
                           1.0,
                           0.5,
                           2.0,
                           4.0,
                           0.25,
                           3.0,
                           -2.5,
                           -1.0,
                           1e-300,
                           1e300,
                           0x1p-46,
                           0x1p46,
                           0x1p-61,
                           0x1p61,
                           0x1p-92,
                           0x1p92,
                           0x1p-184,
                           0x1p184,
                           std::nextafter(1.0, 0.0),
                           std::nextafter(1.0, 2.0),
                           std::nextafter(4.0, 0.0),
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max()})
        q.push_back(special);
    return q;
}

struct GuardCase {
    const char* name;
    double b;
    double (*weigh)(double, const GuardArgs&);
    double (*candidate)(double);  // the plain formula the guard starts from
    int range;  // bases drawn from 2^-range .. 2^range; 0: a little beyond the guard's
    int count;
    double minAccepted;  // share of the drawn bases the guard must prove
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class PowerGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(PowerGuard, NeverClaimsAWeightThatPowDoesNotGive) {
    const GuardCase& c = GetParam();
    // Read at run time: with a constant exponent the compiler may fold pow away.
    volatile double exponent = c.b;
    const double b = exponent;
    const GuardArgs args = MakeGuardArgs(b, ActivePowMargins());
    // Bases near 1 are held to the wider margin, as the warp's pairs whose bases all
    // lie there.
    GuardArgs nearArgs = args;
    nearArgs.margin = args.nearMargin;
    const int range = c.range > 0 ? c.range : std::ilogb(args.high) + 4;
    const std::vector<double> bases = Bases(static_cast<unsigned>(c.b * 1000), c.count, range);
    int accepted = 0, powDiffers = 0;
    for (double q : bases) {
        const double expected = std::pow(q, b);
        const double w = c.weigh(q, Within(q, args.nearLow, args.nearHigh) ? nearArgs : args);
        if (!std::isnan(w)) {
            ++accepted;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(w), std::bit_cast<std::uint64_t>(expected))
                << c.name << ": q = " << std::hexfloat << q << ", pow gives " << expected
                << ", guard " << w;
        } else if (c.candidate(q) != expected && std::isfinite(expected)) {
            ++powDiffers;
        }
    }
    EXPECT_GT(accepted, c.minAccepted * bases.size()) << c.name << ": the guard proves most";
    if (c.b != 1 && c.b != 0) {
        EXPECT_GT(powDiffers, 0) << c.name << ": the sample holds bases where the plain "
                                 << "candidate is not pow's";
    }
    std::printf("%s: %d of %zu proved, %d candidates that pow rounds otherwise\n", c.name, accepted,
                bases.size(), powDiffers);
}

// The guards that need an FMA are held to pow here too: std::fma is exact on every
// processor, only slower without the instruction.
INSTANTIATE_TEST_SUITE_P(
    Table, PowerGuard,
    testing::Values(
        GuardCase{"square_fma", 2, SquareGuard<true>::Weigh, [](double q) { return q * q; }, 50,
                  2000000, 0.85},
        // Bases near 1, where the wider margin proves more (98 % under the FMA build's
        // margins, 97.6 % under the plain build's).
        GuardCase{"square_near_one", 2, SquareGuard<true>::Weigh, [](double q) { return q * q; }, 8,
                  2000000, 0.975},
        GuardCase{"square_split", 2, SquareGuard<false>::Weigh, [](double q) { return q * q; }, 50,
                  2000000, 0.85},
        GuardCase{"identity", 1, IdentityGuard::Weigh, [](double q) { return q; }, 100, 2000000,
                  0.9},
        GuardCase{"root", 0.5, RootGuard::Weigh, [](double q) { return std::sqrt(q); }, 190,
                  2000000, 0.9},
        GuardCase{"root_cube", 1.5, RootCubeGuard::Weigh, [](double q) { return q * std::sqrt(q); },
                  64, 2000000, 0.9},
        GuardCase{"any_0_7", 0.7, AnyPowerGuard::Weigh,
                  [](double q) { return std::exp(0.7 * std::log(q)); }, 0, 2000000, 0.9},
        GuardCase{"any_2", 2, AnyPowerGuard::Weigh, [](double q) { return q * q; }, 0, 1000000,
                  0.85},
        GuardCase{"any_2_5", 2.5, AnyPowerGuard::Weigh,
                  [](double q) { return q * q * std::sqrt(q); }, 0, 1000000, 0.85},
        GuardCase{"any_minus_3", -3, AnyPowerGuard::Weigh, [](double q) { return 1 / (q * q * q); },
                  0, 1000000, 0.8},
        GuardCase{"any_0_3", 0.3, AnyPowerGuard::Weigh,
                  [](double q) { return std::exp(0.3 * std::log(q)); }, 0, 1000000, 0.85},
        GuardCase{"any_12", 12, AnyPowerGuard::Weigh,
                  [](double q) { return std::exp(12 * std::log(q)); }, 0, 1000000, 0.5},
        GuardCase{"any_0", 0, AnyPowerGuard::Weigh, [](double) { return 1.0; }, 0, 200000, 0.9}),
    [](const testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// The range near 1 holds |b ln q| below 24, the bound of the wider margin, and is
// not needlessly narrow.
TEST(PowerGuard, RangeNearOneKeepsTheBound) {
    for (double b : {2.0, 1.5, 0.5, 0.7, -3.0, 12.0, 0.01, 0.0}) {
        const GuardArgs g = MakeGuardArgs(b, ActivePowMargins());
        EXPECT_LT(std::fabs(b * std::log(g.nearHigh)), 24) << "b = " << b;
        EXPECT_LT(std::fabs(b * std::log(g.nearLow)), 24) << "b = " << b;
        if (b != 0 && g.nearHigh < g.high) {
            EXPECT_GT(std::fabs(b * std::log(2 * g.nearHigh)), 23) << "b = " << b;
        }
        EXPECT_GE(g.nearLow, g.low);
        EXPECT_LE(g.nearHigh, g.high);
    }
}

// w[i] holds what the scalar guard of shortcut s gives for bases[i], bit for bit.
void ExpectScalarGuard(PowerShortcut s, const GuardArgs& args, const std::vector<double>& bases,
                       const std::vector<double>& w) {
    for (std::size_t i = 0; i < bases.size(); ++i) {
        const double q = bases[i];
        const double expected = WithGuard<true>(
            s, [&]<class Guard>(Guard*) { return Guard::Weigh(q, args); }, 0.0);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(w[i]), std::bit_cast<std::uint64_t>(expected))
            << "b = " << args.b << ", q = " << std::hexfloat << q;
    }
}

// The AVX-512 build weighs eight bases at once with its own code for each guard; it
// must give the scalar guard's bits, marks included, for every base.
TEST(PowerGuard, EightAtOnceIsTheScalarGuard) {
    if (!RowKernelRuns(RowKernel::Avx512)) GTEST_SKIP() << "no AVX-512 here";
    for (double b : {2.0, 1.0, 0.5, 1.5, 0.7, 0.3, 2.5, -3.0, 12.0, 0.0, 400.0, -0.01}) {
        const PowerShortcut s = ShortcutFor(b, true);
        for (const GuardArgs& args :
             {MakeGuardArgs(b, FmaBuildMargins), MakeGuardArgs(b, PlainBuildMargins)}) {
            std::vector<double> bases = Bases(static_cast<unsigned>(b * 77 + 1000), 100000,
                                              std::min(std::ilogb(args.high) + 4, 200));
            // Every table entry and both ends of the exponent's reduction.
            for (int i = 0; i < 4096; ++i)
                bases.push_back(std::ldexp(1.0 + i / 4096.0, i % 13 - 6));
            std::vector<double> w(bases.size());
            Avx512WeighGuard(s, bases.data(), static_cast<int>(bases.size()), args, w.data());
            ExpectScalarGuard(s, args, bases, w);
        }
    }
}

// The AVX2 build weighs four bases at once with its own code for the guard of any
// exponent; it must give the scalar guard's bits, marks included.
TEST(PowerGuard, FourAtOnceIsTheScalarGuard) {
    if (!RowKernelRuns(RowKernel::Avx2)) GTEST_SKIP() << "no AVX2 here";
    for (double b : {0.7, 0.3, 2.5, -3.0, 12.0, 0.0, 400.0, -0.01}) {
        const GuardArgs args = MakeGuardArgs(b, ActivePowMargins());
        std::vector<double> bases = Bases(static_cast<unsigned>(b * 31 + 500), 100001,
                                          std::min(std::ilogb(args.high) + 4, 200));
        for (int i = 0; i < 4096; ++i) bases.push_back(std::ldexp(1.0 + i / 4096.0, i % 13 - 6));
        std::vector<double> w(bases.size());
        Avx2WeighAnyPower(bases.data(), static_cast<int>(bases.size()), args, w.data());
        for (std::size_t i = 0; i < bases.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(w[i]),
                      std::bit_cast<std::uint64_t>(AnyPowerGuard::Weigh(bases[i], args)))
                << "b = " << b << ", q = " << std::hexfloat << bases[i];
        }
    }
}

// The AVX2 tiles weigh four bases at once with their own code for the other guards;
// each must give the scalar guard's bits, marks included, under both builds' margins.
TEST(PowerGuard, TilesWeighAsTheScalarGuards) {
    if (!RowKernelRuns(RowKernel::Avx2)) GTEST_SKIP() << "no AVX2 here";
    for (double b : {2.0, 1.0, 0.5, 1.5}) {
        const PowerShortcut s = ShortcutFor(b, true);
        for (const GuardArgs& args :
             {MakeGuardArgs(b, FmaBuildMargins), MakeGuardArgs(b, PlainBuildMargins)}) {
            std::vector<double> bases = Bases(static_cast<unsigned>(b * 53 + 7), 100001, 200);
            for (int i = 0; i < 4096; ++i)
                bases.push_back(std::ldexp(1.0 + i / 4096.0, i % 13 - 6));
            std::vector<double> w(bases.size());
            ASSERT_TRUE(
                Avx2WeighGuard(s, bases.data(), static_cast<int>(bases.size()), args, w.data()));
            ExpectScalarGuard(s, args, bases, w);
        }
    }
}

TEST(ForEachMark, VisitsExactlyTheNaNsInOrder) {
    std::mt19937 rng(4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {
        nan, -nan, std::bit_cast<double>(QuotientMarkBits), std::bit_cast<double>(~0ull),
        0.0, 1.5,  std::numeric_limits<double>::infinity()};
    for (int width : {1, 7, 8, 9, 63, 64, 65, 130, 451}) {
        std::vector<double> w(width + 8, nan);  // NaNs past the row must not be visited
        std::vector<int> expected, visited;
        for (int x = 0; x < width; ++x) {
            w[x] = values[rng() % 7];
            if (std::isnan(w[x])) expected.push_back(x);
        }
        ForEachMark(w.data(), width, [&](int x) { visited.push_back(x); });
        EXPECT_EQ(visited, expected) << width << " pixels";
    }
}

TEST(PowerGuard, SquareErrorIsTheSameWithAndWithoutFma) {
    for (double q : Bases(99, 200000, 50)) {
        const double hi = q * q;
        if (!std::isfinite(hi) || hi == 0 || !std::isfinite(q)) continue;
        ASSERT_EQ(SquareErrorSplit(q, hi), std::fma(q, q, -hi)) << std::hexfloat << q;
    }
}

TEST(PowerGuard, ShortcutsOnlyForTheirExponents) {
    const struct {
        double b;
        bool fma;
        PowerShortcut expected;
    } cases[] = {
        {2.0, false, PowerShortcut::Square},
        {2.0, true, PowerShortcut::Square},
        {1.0, false, PowerShortcut::Identity},
        {0.5, true, PowerShortcut::Root},
        {0.5, false, PowerShortcut::None},
        {1.5, true, PowerShortcut::RootCube},
        {1.5, false, PowerShortcut::None},
        {2.0000000000000004, true, PowerShortcut::Any},
        {0.7, true, PowerShortcut::Any},
        {0.7, false, PowerShortcut::None},
        {-2.0, true, PowerShortcut::Any},
        {std::numeric_limits<double>::infinity(), true, PowerShortcut::None},
        {std::numeric_limits<double>::quiet_NaN(), true, PowerShortcut::None},
    };
    for (const auto& c : cases) {
        for (PowBuild pow : {PowBuild::Fma, PowBuild::Plain}) {
            EXPECT_EQ(ShortcutFor(c.b, c.fma, pow), c.expected)
                << c.b << (c.fma ? " fma, " : ", ") << PowBuildName(pow);
        }
        // A pow the bound is not known for gets no shortcut at all.
        EXPECT_EQ(ShortcutFor(c.b, c.fma, PowBuild::Unknown), PowerShortcut::None) << c.b;
    }
}

}  // namespace

namespace {

TEST(KernelShortcuts, ReciprocalQuotientOnlyWhenProvenCorrectlyRounded) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> value(-2000, 2000), length(1e-3, 1500);
    std::uniform_int_distribution<int> scale(-60, 60);
    int proven = 0, total = 0;
    for (int i = 0; i < 2000000; ++i) {
        const double v = std::ldexp(value(rng), scale(rng));
        const double len = i % 7 == 0 ? std::trunc(length(rng)) + 1 : length(rng);
        bool ok;
        const double y = QuotientByReciprocal(v, len, 1 / len, ok);
        ++total;
        if (ok) {
            ++proven;
            ASSERT_EQ(y, v / len) << std::hexfloat << v << " / " << len;
        }
    }
    for (double v : {0.0, -0.0, 1e-310, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        bool ok;
        QuotientByReciprocal(v, 3, 1.0 / 3, ok);
        EXPECT_FALSE(ok) << v;
    }
    EXPECT_GT(proven, total * 0.99);
}

TEST(KernelShortcuts, BesideRunHoldsExactlyThePixelsBesideTheLine) {
    // Every pixel of the run has 0 <= u <= 1 and every other pixel has not, computed
    // the way Propose computes u.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-100, 600);
    std::vector<double> xs(450);
    for (int x = 0; x < 450; ++x) xs[x] = x;
    for (int i = 0; i < 3000; ++i) {
        PairTerms t{};
        t.ppx = i % 5 == 0 ? std::trunc(coord(rng)) : coord(rng);
        t.ppy = coord(rng);
        // Vertical lines, nearly vertical ones (u's ends far beyond the row) and the
        // others.
        t.dpx = i % 9 == 0 ? 0.0 : i % 7 == 0 ? 1e-9 * coord(rng) : coord(rng) - t.ppx;
        t.dpy = coord(rng) - t.ppy;
        t.invSq = 1 / (t.dpx * t.dpx + t.dpy * t.dpy);
        const double y = i % 520;
        int first, last;
        BesideRun(t, y, xs.data(), 450, first, last);
        ASSERT_LE(0, first);
        ASSERT_LE(first, last);
        ASSERT_LE(last, 450);
        for (int x = 0; x < 450; ++x) {
            const double u = AlongLine(t, x, y);
            const bool beside = !(u < 0) && !(u > 1);
            ASSERT_EQ(beside, x >= first && x < last) << "line " << i << ", x " << x;
        }
    }
}

}  // namespace

namespace {

// Every base the kernels compute for a pair lies within the bounds PairGuard gives
// it (where it gives any), and within the range near 1 where it grants the wider
// margin: the AVX-512 build leaves out its range test on that promise. Each pixel is
// computed both ways a kernel may compute it (with the ends measured, and as beside
// the line), over every pixel of the rectangle. Target lines whose |D'|^2 is
// subnormal or 0 have a computed length far from the true one: (2.7e-162, 0) gives
// 1/|D'| 1.21 times too large, and bases below a lower bound built on far; ends far
// away make products overflow.
TEST(KernelShortcuts, PairBoundsHoldForEveryBaseTheKernelsCompute) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        Vector2D p, q;
        bool bounded;  // the bounds must be given (an ordinary line)
    } lines[] = {
        {{3.5, 7.25}, {30, 12}, true},
        {{12, 40}, {12, 41}, true},
        {{0, 0}, {1e-150, 0}, true},  // short, but |D'|^2 is normal
        // |D'|^2 subnormal: the computed length is off by up to a factor 1.22.
        {{0, 0}, {2.7e-162, 0}, false},
        {{0, 0}, {0, 2.7e-162}, false},
        {{0, 0}, {1.9e-162, 1.9e-162}, false},
        {{0, 0}, {1.55e-162, 2.7e-162}, false},  // 1.40 times
        {{1e-160, 0}, {1e-160 + 2.7e-162, 1e-162}, false},
        {{0, 0}, {2.1e-162, 1e-320}, false},
        // |D'|^2 is 0: 1 / |D'| is infinite.
        {{0, 0}, {1e-170, 0}, false},
        {{0, 0}, {tiny, 0}, false},
        {{0, 0}, {1e-170, -1e-170}, false},
        // Far away, or so long that products overflow.
        {{-1e300, 0}, {-1e300, 1e10}, false},
        {{0, 0}, {1e154, 1e154}, false},
        {{1e200, 3}, {-1e200, 9}, false},
    };
    const Vector2D sp{5, 5}, sq{20, 8};
    int checked = 0;
    for (const auto& line : lines) {
        for (double p : {0.5, 30.0}) {
            const PairTerms t =
                MakeTerms({FeatureLine(0, ViewId::None, sp, sq, 0, PenSolid),
                           FeatureLine(0, ViewId::None, line.p, line.q, 0, PenSolid)},
                          p);
            for (double b : {2.0, 0.7}) {
                const GuardArgs g = MakeGuardArgs(b, FmaBuildMargins);
                for (double a : {0.001, 1.0, 1e-300}) {
                    for (const auto& [columns, rows] : {std::pair{8, 100}, std::pair{16, 3}}) {
                        const GuardArgs pair = PairGuard(t, a, columns, rows, g);
                        const bool known = !std::isnan(pair.baseLow);
                        if (line.bounded && a == 0.001) {
                            EXPECT_TRUE(known) << "an ordinary line keeps its bounds: " << line.q.x;
                        }
                        const bool near = pair.margin.inner == g.nearMargin.inner;
                        if (!known) {
                            EXPECT_FALSE(near);
                            continue;
                        }
                        for (int y = 0; y < rows; ++y) {
                            for (int x = 0; x < columns; ++x) {
                                bool proven;
                                for (const double dist :
                                     {ProposeInKernel<true>(t, x, y, proven).dist,
                                      ProposeInKernel<false>(t, x, y, proven).dist}) {
                                    const double q = t.lenPow / (a + dist);
                                    ++checked;
                                    ASSERT_TRUE(q >= pair.baseLow && q <= pair.baseHigh)
                                        << std::hexfloat << "line (" << line.p.x << ", " << line.p.y
                                        << ") - (" << line.q.x << ", " << line.q.y << "), a = " << a
                                        << ", p = " << p << ", pixel (" << x << ", " << y
                                        << "): base " << q << " outside " << pair.baseLow << " .. "
                                        << pair.baseHigh;
                                    if (near) {
                                        ASSERT_TRUE(q > g.nearLow && q < g.nearHigh);
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 50000);
}

}  // namespace
