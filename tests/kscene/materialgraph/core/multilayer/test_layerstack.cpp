// The thin-film optics: sample lists, the coherent and incoherent models
// against closed forms and an independent field calculation, and colour.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <vector>

#include "vyrrender/optics/layerstack.h"
#include "vyrrender/optics/spectrumcolor.h"
#include "vyrrender/optics/transfermatrix.h"

using vyr::LayerStack;
using vyr::SpectralSamples;
using Complex = std::complex<double>;

namespace {

constexpr double kPi = 3.141592653589793;

// A single sample acts as a constant index at any wavelength, because interpolation holds the end
// values outside the list; the 500 nm is therefore arbitrary.
SpectralSamples constant(Complex n)
{
    return {{n.real(), n.imag(), 500.0}};
}

// Outermost layer first, as a specification lists them.
struct Film {
    // A positive imaginary part is extinction; zero means a lossless film.
    Complex n;
    // In the unit of the wavelength, nanometres throughout these tests.
    double thickness;
};

// LayerStack keeps the layer touching the base at index 0, the reverse of the argument order, so
// the films are walked backwards: {coat, film} becomes layers[0] = film and layers[1] = coat.
LayerStack stackOf(Complex base, const std::vector<Film> &filmsOutermostFirst)
{
    LayerStack stack;
    stack.base = constant(base);
    for (auto f = filmsOutermostFirst.rbegin(); f != filmsOutermostFirst.rend(); ++f)
        stack.layers.push_back({constant(f->n), f->thickness});
    return stack;
}

// Normal incidence from the outer medium, solved by the boundary conditions
// on forward and backward waves rather than by characteristic matrices; the
// energy each absorbing film takes is integrated from the field inside it.
struct FieldSolution {
    double r = 0.0;
    double t = 0.0;
    double absorbed = 0.0;
};

// Assumes a unit wave leaving into the base and nothing coming back, works outwards to find which
// incident wave causes that, and divides by it at the end. The base index is real, so the
// transmitted power is well defined.
FieldSolution solveFields(double wavelength, double nOuter, const std::vector<Film> &films, double nBase)
{
    const double k0 = 2.0 * kPi / wavelength;
    std::vector<Complex> n{Complex(nOuter)};
    // The outer medium gets thickness 0, so its phase is zero and a[0], b[0] are the waves right
    // at the first interface.
    std::vector<double> d{0.0};
    for (const Film &f : films) {
        n.push_back(f.n);
        d.push_back(f.thickness);
    }
    n.push_back(Complex(nBase));
    // a: wave towards the base, b: away from it, both at the top of each medium.
    std::vector<Complex> a(n.size()), b(n.size());
    a.back() = 1.0;
    b.back() = 0.0;
    // Counts down from the last film to the outer medium; testing before the decrement keeps the
    // unsigned index from wrapping.
    for (size_t j = n.size() - 1; j-- > 0;) {
        // At normal incidence the electric field a + b and the magnetic field n * (a - b) are both
        // continuous across the interface; these two lines express that in terms of medium j.
        const Complex sum = a[j + 1] + b[j + 1];
        const Complex diff = n[j + 1] / n[j] * (a[j + 1] - b[j + 1]);
        // With a positive extinction the real part of this phase is negative, so the wave towards
        // the base decays with depth. Going back from the bottom of the film to its top therefore
        // needs exp(-phase) for a and exp(phase) for b.
        const Complex phase = Complex(0.0, 1.0) * k0 * n[j] * d[j];
        a[j] = (sum + diff) / 2.0 * std::exp(-phase);
        b[j] = (sum - diff) / 2.0 * std::exp(phase);
    }
    FieldSolution s;
    // Power in a lossless medium goes as the index times the squared amplitude. Reflection needs
    // no index factor because both waves are in the same medium, while transmission does.
    const double incident = nOuter * std::norm(a[0]);
    s.r = std::norm(b[0] / a[0]);
    s.t = nBase * std::norm(a.back()) / incident;
    // Covers the films only; the outer medium and the base are left out.
    for (size_t j = 1; j + 1 < n.size(); ++j) {
        if (n[j].imag() == 0.0 || d[j] == 0.0)
            continue;
        // Must stay even: the integral uses Simpson's rule, which works on pairs of intervals.
        constexpr int kSteps = 2000;
        const double h = d[j] / kSteps;
        double integral = 0.0;
        for (int i = 0; i <= kSteps; ++i) {
            const double z = h * i;
            const Complex kz = Complex(0.0, 1.0) * k0 * n[j] * z;
            const double e2 = std::norm(a[j] * std::exp(kz) + b[j] * std::exp(-kz));
            // Simpson weights 1, 4, 2, 4, ..., 4, 1, completed by the factor h / 3 after the loop.
            integral += e2 * ((i == 0 || i == kSteps) ? 1.0 : (i % 2 ? 4.0 : 2.0));
        }
        integral *= h / 3.0;
        // A single wave travelling in the film carries n |E|^2 and loses the fraction 2 k0 k of it
        // per unit depth, which gives the density 2 k0 n k |E|^2. Dividing by the incident power
        // makes it comparable with r and t.
        s.absorbed += 2.0 * k0 * n[j].real() * n[j].imag() * integral / incident;
    }
    return s;
}

TEST(ThinFilm, BareBaseAtNormalIncidence)
{
    const LayerStack stack = stackOf(1.5, {});
    // One interface reflects ((1 - 1.5) / (1 + 1.5))^2 = 0.04 from either side, so light from the
    // base and light from outside must give the same pair.
    for (const vyr::StackResponse &rt : {stack.forwardResponse(550, 1, 1), stack.reverseResponse(550, 1, 1)}) {
        EXPECT_NEAR(rt.r, 0.04, 1e-7);
        EXPECT_NEAR(rt.t, 0.96, 1e-7);
    }
    EXPECT_NEAR(stack.incoherentReflectance(550, 1, 1), 0.04, 1e-12);
}

TEST(ThinFilm, QuarterWaveLayerCancelsTheReflection)
{
    // The film index is the square root of the base index, so both interfaces reflect the same
    // amplitude: (1 - 1.2) / 2.2 and (1.2 - 1.44) / 2.64 are both -1/11. A quarter wave of 114.58
    // nm, crossed twice, puts them half a wave apart and they cancel.
    const LayerStack stack = stackOf(1.44, {{1.2, 550.0 / (4.0 * 1.2)}});
    EXPECT_LT(stack.reflectanceAt(550, 1, 1), 1e-6);
    EXPECT_NEAR(stack.reverseResponse(550, 1, 1).t, 1.0, 1e-6);
    // Away from its design wavelength the coating reflects again.
    EXPECT_GT(stack.reflectanceAt(400, 1, 1), 1e-4);
}

// A table of stacks drawn from a fixed seed: one to six films of index 1.2
// to 2.6 (with extinction up to maxK on every film but each third stack's)
// on a base of the same range, and a visible wavelength.
struct RandomStack {
    // Outermost first, as stackOf and solveFields both expect, so one table can feed either.
    std::vector<Film> films;
    double base;
    double wavelength;
};

std::vector<RandomStack> randomStacks(unsigned seed, int count, double maxK)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> index(1.2, 2.6), extinction(0.0, maxK), thickness(1.0, 400.0),
        wavelength(370.0, 780.0);
    std::vector<RandomStack> stacks;
    for (int trial = 0; trial < count; ++trial) {
        RandomStack s;
        // Cycles through one to six films, so thin and thick stacks are both covered however few
        // trials run.
        s.films.resize(size_t(1 + trial % 6));
        for (Film &f : s.films)
            f = {Complex(index(random), trial % 3 ? extinction(random) : 0.0), thickness(random)};
        s.base = index(random);
        s.wavelength = wavelength(random);
        stacks.push_back(s);
    }
    return stacks;
}

TEST(ThinFilm, LosslessStacksConserveEnergyAtEveryAngle)
{
    // The angles have their own generator, so drawing them does not alter the table of stacks.
    std::mt19937 angles(46);
    std::uniform_real_distribution<double> cosine(0.55, 1.0);
    int trial = 0;
    for (const RandomStack &s : randomStacks(46, 40, 0.0)) {
        ++trial;
        // Air outside and denser films: no angle here passes a critical one.
        const double nOuter = 1.0;
        const double base = s.base;
        const LayerStack stack = stackOf(base, s.films);
        const double lambda = s.wavelength;
        const double cos0 = cosine(angles);
        const vyr::StackResponse in = stack.reverseResponse(lambda, cos0, nOuter);
        // Snell's law gives the angle in the base: the sine shrinks by nOuter / base. For cos0 =
        // 0.6 and a base of 1.5, the sine 0.8 becomes 0.533 and the cosine 0.846.
        EXPECT_NEAR(in.r + in.t, 1.0, 1e-5) << trial;
        // The same films seen from the base, at the matching angle there.
        const double cosBase = std::sqrt(1.0 - (1.0 - cos0 * cos0) * (nOuter / base) * (nOuter / base));
        const vyr::StackResponse out = stack.forwardResponse(lambda, cosBase, nOuter);
        EXPECT_NEAR(out.r + out.t, 1.0, 1e-5) << trial;
        // Transmitted power is the same in both directions for matching angles, which ties
        // forwardResponse to reverseResponse beyond each one's own energy balance.
        EXPECT_NEAR(out.t, in.t, 1e-5) << trial;
    }
}

TEST(ThinFilm, AbsorbingStacksBalanceReflectionTransmissionAndAbsorption)
{
    int trial = 0;
    for (const RandomStack &s : randomStacks(12, 30, 1.5)) {
        ++trial;
        // Two different methods meet here: the characteristic matrices give r and t, the field
        // solution gives r, t and the absorbed share. Adding that share to the matrix result must
        // account for all the incident light.
        const FieldSolution expected = solveFields(s.wavelength, 1.0, s.films, s.base);
        const vyr::StackResponse got = stackOf(s.base, s.films).reverseResponse(s.wavelength, 1.0, 1.0);
        EXPECT_NEAR(got.r, expected.r, 1e-6) << trial;
        EXPECT_NEAR(got.t, expected.t, 1e-6) << trial;
        EXPECT_GE(expected.absorbed, 0.0) << trial;
        EXPECT_NEAR(got.r + got.t + expected.absorbed, 1.0, 1e-5) << trial;
    }
}

TEST(ThinFilm, OneAbsorbingFilmTakesEnergy)
{
    const vyr::StackResponse rt = stackOf(1.5, {{Complex(1.5, 0.5), 100}}).reverseResponse(550, 1, 1);
    // At least a tenth of the light has to stay in the film, far more than rounding could explain.
    EXPECT_LT(rt.r + rt.t, 0.9f);
}

TEST(ThinFilm, TotalInternalReflection)
{
    // From glass (1.5) onto air (1.0) at 60 degrees.
    const LayerStack stack = stackOf(1.0, {});
    // The sine at 60 degrees is 0.866, and 1.5 * 0.866 = 1.30 exceeds 1, so no wave can propagate
    // in the air and all the light returns.
    const vyr::StackResponse rt = stack.reverseResponse(550, 0.5, 1.5);
    EXPECT_NEAR(rt.r, 1.0, 1e-6);
    EXPECT_EQ(rt.t, 0.0f);
    EXPECT_EQ(stack.incoherentReflectance(550, 0.5, 1.5), 1.0);
}

TEST(ThinFilm, ALayerOfNoThicknessChangesNothing)
{
    const LayerStack bare = stackOf(1.5, {{2.0, 120}});
    // Zero-thickness layers are added on both sides of the real film. One of them has extinction,
    // which must not absorb anything without a path length.
    const LayerStack padded = stackOf(1.5, {{1.8, 0.0}, {2.0, 120}, {Complex(1.3, 0.2), 0.0}});
    for (double cos0 : {1.0, 0.7}) {
        EXPECT_NEAR(padded.reflectanceAt(600, cos0, 1), bare.reflectanceAt(600, cos0, 1), 1e-12);
        EXPECT_NEAR(padded.reverseResponse(600, cos0, 1).t, bare.reverseResponse(600, cos0, 1).t, 1e-6);
    }
}

TEST(ThinFilm, AbsorbingBases)
{
    const LayerStack metal = stackOf(Complex(1.5, 0.5), {});
    // Light cannot arrive from deep inside an absorbing base, so the forward direction reports
    // zero for both parts instead of a reflectance.
    EXPECT_EQ(metal.forwardResponse(550, 1, 1).r, 0.0f);
    EXPECT_EQ(metal.forwardResponse(550, 1, 1).t, 0.0f);
    // The extinction adds to the index contrast: 0.5 / 6.5 = 0.077 instead of 0.04 for a plain
    // 1.5.
    EXPECT_GT(metal.reverseResponse(550, 1, 1).r, 0.04f);
    EXPECT_EQ(metal.reverseResponse(550, 1, 1).t, 0.0f);

    // The two directions treat a tiny extinction differently: the forward response is already
    // zero, while the reverse one still transmits as if the base were clear.
    const LayerStack faint = stackOf(Complex(1.5, 1e-6), {});
    EXPECT_EQ(faint.forwardResponse(550, 1, 1).t, 0.0f);
    EXPECT_NEAR(faint.reverseResponse(550, 1, 1).t, 0.96f, 1e-5);
}

TEST(ThinFilm, IncoherentModelOfOneCoating)
{
    // Two interfaces without interference: R1 + (1 - R1)^2 R2 / (1 - R1 R2).
    const LayerStack coated = stackOf(1.5, {{2.0, 77}});
    // About 0.1111 at the front and 0.0204 at the base, which combine to roughly 0.1273. The
    // thickness of 77 does not enter, since the model has no phase.
    const double r1 = std::pow((1.0 - 2.0) / 3.0, 2), r2 = std::pow((2.0 - 1.5) / 3.5, 2);
    EXPECT_NEAR(coated.incoherentReflectance(500, 1, 1), r1 + (1 - r1) * (1 - r1) * r2 / (1 - r1 * r2), 1e-12);
    // An absorbing coating is treated as opaque: only its front surface reflects, and nothing
    // returns from the base.
    EXPECT_NEAR(stackOf(1.5, {{Complex(2.0, 0.1), 77}}).incoherentReflectance(500, 1, 1),
                std::norm((1.0 - Complex(2.0, 0.1)) / (1.0 + Complex(2.0, 0.1))), 1e-12);
    // The model covers at most one coating; with two it answers 0, which must not be read as a
    // perfectly dark surface.
    EXPECT_EQ(stackOf(1.5, {{2.0, 77}, {1.4, 50}}).incoherentReflectance(500, 1, 1), 0.0);
}

TEST(SampleLists, InterpolationHoldsTheEnds)
{
    const SpectralSamples list = {{1.0, 0.0, 400}, {2.0, 1.0, 500}, {4.0, 1.0, 600}};
    EXPECT_EQ(vyr::interpolateIndex(list, 300), Complex(1.0, 0.0));
    EXPECT_EQ(vyr::interpolateIndex(list, 700), Complex(4.0, 1.0));
    // n and k are interpolated together: 450 is halfway, giving 1.5 and 0.5. At 575 the weight is
    // 0.75, so n = 2 + 0.75 * 2 = 3.5.
    EXPECT_EQ(vyr::interpolateIndex(list, 450), Complex(1.5, 0.5));
    EXPECT_EQ(vyr::interpolateIndex(list, 575), Complex(3.5, 1.0));
    // A wavelength that is not a number gives the first sample, so no NaN spreads into the optics.
    EXPECT_EQ(vyr::interpolateIndex(list, std::nan("")), Complex(1.0, 0.0));
    EXPECT_EQ(vyr::interpolateIndex({{1.7, 0.1, 550}}, 380), Complex(1.7, 0.1));
}

TEST(SampleLists, SortingDropsWhatCannotBeSorted)
{
    const double nan = std::nan("");
    // The n values 1 to 7 serve as tags. Samples 2, 4 and 6 go for a NaN, negative or infinite
    // wavelength and 5 for its NaN extinction, leaving 3, 7 and 1 in order of wavelength.
    const SpectralSamples sorted = vyr::sortedSamples(
        {{1, 0, 600}, {2, 0, nan}, {3, 0, 400}, {4, 0, -5}, {5, nan, 500}, {6, 0, INFINITY}, {7, 0, 500}});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].n, 3);
    EXPECT_EQ(sorted[1].n, 7);
    EXPECT_EQ(sorted[2].n, 1);

    // Each triple is wavelength, n, k; the trailing 999 has no partners and is dropped. The values
    // are exact in binary, so they can be compared without a tolerance.
    const SpectralSamples triples = vyr::samplesFromTriples({700, 1.5f, 0.25f, 400, 1.25f, 0.0f, 999});
    ASSERT_EQ(triples.size(), 2u);
    EXPECT_EQ(triples[0].wavelength, 400);
    EXPECT_EQ(triples[0].n, 1.25);
    EXPECT_EQ(triples[1].k, 0.25);

    SpectralSamples list = triples;
    // Collapses the list to one sample that keeps the first wavelength, 400, and takes the new n
    // and k.
    vyr::constantSamples(list, 1.33, 0.01);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].wavelength, 400);
    // One sample with zero extinction is enough, here the one at 400 nm.
    EXPECT_TRUE(vyr::hasNonAbsorbingSample(triples));
    EXPECT_FALSE(vyr::hasNonAbsorbingSample(list));
}

TEST(SampleLists, CauchyDielectrics)
{
    // An Abbe number of 0 means no dispersion, so the index stays level. From 370 to 780 nm in
    // steps of 10 makes 42 samples.
    const SpectralSamples flat = vyr::cauchySamples(1.5, 0);
    ASSERT_EQ(flat.size(), 42u);
    EXPECT_EQ(flat.front().wavelength, 370);
    EXPECT_EQ(flat.back().wavelength, 780);
    for (const vyr::SpectralSample &s : flat)
        EXPECT_FLOAT_EQ(float(s.n), 1.5f);

    const SpectralSamples glass = vyr::cauchySamples(1.5, 50);
    for (size_t i = 1; i < glass.size(); ++i)
        EXPECT_LT(glass[i].n, glass[i - 1].n);
    // n = A + B / lambda^2 through the 580 and 590 nm samples, at the d line.
    const double l1 = 580, l2 = 590;
    // Sample 21 lies at 370 + 210 = 580 nm and sample 22 at 590 nm, so the two bracket the d line.
    const double b = (glass[21].n - glass[22].n) / (1 / (l1 * l1) - 1 / (l2 * l2));
    const double a = glass[21].n - b / (l1 * l1);
    EXPECT_NEAR(a + b / (589.3 * 589.3), 1.5, 1e-6);
}

TEST(Colour, WhiteUnderD65)
{
    vyr::MultiLayerSpectrum ones;
    ones.fill(1.0f);
    const std::array<double, 3> xyz = vyr::spectrumToXyz(ones);
    EXPECT_NEAR(xyz[0], 0.9502, 5e-5);
    // Y is normalised to 1 for a spectrum of ones, so it is held to a tighter bound than X and Z.
    EXPECT_DOUBLE_EQ(xyz[1], 1.0);
    EXPECT_NEAR(xyz[2], 1.0882, 5e-5);
    const std::array<float, 3> single = vyr::spectrumToXyzSingle(ones);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(single[c], xyz[c], 1e-5);
    const std::array<float, 3> equalEnergy = vyr::spectrumToXyzEqualEnergy(ones);
    EXPECT_NEAR(equalEnergy[1], 1.0f, 1e-6);

    const vyrColor rgb = vyr::spectrumToRgb(ones);
    EXPECT_NEAR(rgb.r, 0.9992, 5e-5);
    EXPECT_FLOAT_EQ(rgb.g, 1.0f);
    EXPECT_NEAR(rgb.b, 0.9992, 5e-5);

    // Totally reflecting: glass onto air past the critical angle.
    const vyrColor mirror = stackOf(1.0, {}).reflectedColor(0.5, 1.5);
    EXPECT_NEAR(mirror.r, rgb.r, 1e-5);
    EXPECT_NEAR(mirror.g, rgb.g, 1e-5);
    EXPECT_NEAR(mirror.b, rgb.b, 1e-5);
}

TEST(Colour, OutOfGamutSpectraAreLiftedThenScaled)
{
    // A narrow green band: R and B come out negative before the lift.
    vyr::MultiLayerSpectrum green{};
    for (int i = 16; i < 20; ++i)
        green[size_t(i)] = 1.0f;
    const vyrColor rgb = vyr::spectrumToRgb(green);
    EXPECT_GE(std::min({rgb.r, rgb.g, rgb.b}), 0.0f);
    EXPECT_LE(std::max({rgb.r, rgb.g, rgb.b}), 1.0f);
    // The lift brings the lowest channel to exactly zero, and scaling then keeps it there while
    // limiting the highest to 1.
    EXPECT_EQ(std::min({rgb.r, rgb.g, rgb.b}), 0.0f);
    EXPECT_EQ(rgb.g, std::max({rgb.r, rgb.g, rgb.b}));

    // A black spectrum has no maximum to divide by; the result must be plain zeros rather than
    // NaN.
    const vyrColor black = vyr::spectrumToRgb(vyr::MultiLayerSpectrum{});
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
}

TEST(TransferMatrix, DiagnosticText)
{
    std::ostringstream out;
    // The four elements come out row by row, two per line.
    vyr::writeMatrix(out, {Complex(1, 0), Complex(0, -2.5), Complex(0.5, 0), Complex(1, 0)});
    EXPECT_EQ(out.str(), "(1,0) (0,-2.5)\n(0.5,0) (1,0)\n");
}

} // namespace
