#include "vyrrender/optics/metalpresets.h"

#include <iterator>

namespace vyr {

namespace {

struct Nk {
    double wavelength, n, k;  // nm
};

struct Metal {
    const char *name;
    const Nk *samples;
    int count;
};

// Each table gives its source's own rows over the visible range, or every
// other row where the source steps by 10 nm; wavelengths in nm.

// Gold: P. B. Johnson and R. W. Christy, "Optical constants of the noble
// metals", Phys. Rev. B 6, 4370 (1972).
constexpr Nk kGold[] = {{354.2, 1.50, 1.866}, {367.9, 1.48, 1.895}, {381.5, 1.46, 1.933}, {397.4, 1.47, 1.952},
                        {413.3, 1.46, 1.958}, {430.5, 1.45, 1.948}, {450.9, 1.38, 1.914}, {471.4, 1.31, 1.849},
                        {495.9, 1.04, 1.833}, {520.9, 0.62, 2.081}, {548.6, 0.43, 2.455}, {582.1, 0.29, 2.863},
                        {616.8, 0.21, 3.272}, {659.5, 0.14, 3.697}, {704.5, 0.13, 4.103}, {756, 0.14, 4.542},
                        {821.1, 0.16, 5.083}};
// Copper: Johnson and Christy (1972), as gold.
constexpr Nk kCopper[] = {{354.2, 1.37, 1.916}, {367.9, 1.36, 1.975}, {381.5, 1.33, 2.045}, {397.4, 1.32, 2.116},
                          {413.3, 1.28, 2.207}, {430.5, 1.25, 2.305}, {450.9, 1.24, 2.397}, {471.4, 1.25, 2.483},
                          {495.9, 1.22, 2.564}, {520.9, 1.18, 2.608}, {548.6, 1.02, 2.577}, {582.1, 0.70, 2.704},
                          {616.8, 0.30, 3.205}, {659.5, 0.22, 3.747}, {704.5, 0.21, 4.205}, {756, 0.24, 4.665},
                          {821.1, 0.26, 5.180}};
// Aluminium: K. M. McPeak et al., "Plasmonic films can easily be better:
// rules and recipes", ACS Photonics 2, 326 (2015).
constexpr Nk kAluminium[] = {{360, 0.300, 3.776}, {380, 0.336, 4.003}, {400, 0.375, 4.226}, {420, 0.418, 4.447},
                             {440, 0.464, 4.669}, {460, 0.515, 4.888}, {480, 0.568, 5.106}, {500, 0.626, 5.320},
                             {520, 0.688, 5.536}, {540, 0.754, 5.746}, {560, 0.829, 5.958}, {580, 0.909, 6.165},
                             {600, 0.992, 6.369}, {620, 1.088, 6.567}, {640, 1.190, 6.759}, {660, 1.304, 6.942},
                             {680, 1.426, 7.116}, {700, 1.560, 7.274}, {720, 1.707, 7.414}, {740, 1.872, 7.528},
                             {760, 2.054, 7.599}, {780, 2.232, 7.604}, {800, 2.374, 7.523}};
// Titanium: P. B. Johnson and R. W. Christy, "Optical constants of
// transition metals: Ti, V, Cr, Mn, Fe, Co, Ni, and Pd", Phys. Rev. B 9,
// 5056 (1974).
constexpr Nk kTitanium[] = {{354, 1.82, 2.87}, {368, 1.90, 2.90}, {381, 1.99, 2.93}, {397, 2.08, 2.95},
                            {413, 2.14, 2.98}, {431, 2.21, 3.01}, {451, 2.27, 3.04}, {471, 2.32, 3.10},
                            {496, 2.36, 3.19}, {521, 2.44, 3.30}, {549, 2.54, 3.43}, {582, 2.60, 3.58},
                            {617, 2.67, 3.72}, {659, 2.76, 3.84}, {704, 2.86, 3.96}, {756, 3.00, 4.01},
                            {821, 3.21, 4.01}};
// Silver: Johnson and Christy (1972), as gold.
constexpr Nk kSilver[] = {{354.2, 0.10, 1.419}, {367.9, 0.07, 1.657}, {381.5, 0.05, 1.864}, {397.4, 0.05, 2.070},
                          {413.3, 0.05, 2.275}, {430.5, 0.04, 2.462}, {450.9, 0.04, 2.657}, {471.4, 0.05, 2.869},
                          {495.9, 0.05, 3.093}, {520.9, 0.05, 3.324}, {548.6, 0.06, 3.586}, {582.1, 0.05, 3.858},
                          {616.8, 0.06, 4.152}, {659.5, 0.05, 4.483}, {704.5, 0.04, 4.838}, {756, 0.03, 5.242},
                          {821.1, 0.04, 5.727}};
// Nickel: Johnson and Christy (1974), as titanium.
constexpr Nk kNickel[] = {{354, 1.74, 2.32}, {368, 1.70, 2.40}, {381, 1.72, 2.48}, {397, 1.72, 2.57},
                          {413, 1.70, 2.69}, {431, 1.71, 2.82}, {451, 1.73, 2.95}, {471, 1.78, 3.09},
                          {496, 1.82, 3.25}, {521, 1.85, 3.42}, {549, 1.92, 3.61}, {582, 1.96, 3.80},
                          {617, 1.99, 4.02}, {659, 1.99, 4.26}, {704, 2.06, 4.50}, {756, 2.13, 4.73},
                          {821, 2.26, 4.97}};
// Chromium: Johnson and Christy (1974), as titanium.
constexpr Nk kChromium[] = {{354, 1.84, 2.64}, {368, 1.87, 2.69}, {381, 1.92, 2.74}, {397, 2.00, 2.83},
                            {413, 2.08, 2.93}, {431, 2.19, 3.04}, {451, 2.33, 3.14}, {471, 2.51, 3.24},
                            {496, 2.75, 3.30}, {521, 2.94, 3.33}, {549, 3.18, 3.33}, {582, 3.22, 3.30},
                            {617, 3.17, 3.30}, {659, 3.09, 3.34}, {704, 3.05, 3.39}, {756, 3.08, 3.42},
                            {821, 3.20, 3.48}};
// Zinc: M. R. Querry, "Optical constants of minerals and other materials
// from the millimeter to the ultraviolet", report CRDEC-CR-88009 (1987).
// Not checked against the report.
constexpr Nk kZinc[] = {{400, 0.50, 4.05}, {450, 0.62, 4.55}, {500, 0.77, 5.02}, {550, 0.97, 5.45}, {600, 1.23, 5.80},
                        {650, 1.55, 6.05}, {700, 1.93, 6.20}};
// Iron: Johnson and Christy (1974), as titanium.
constexpr Nk kIron[] = {{354, 1.93, 2.35}, {368, 2.02, 2.43}, {381, 2.12, 2.50}, {397, 2.24, 2.58}, {413, 2.35, 2.65},
                        {431, 2.48, 2.71}, {451, 2.59, 2.77}, {471, 2.67, 2.82}, {496, 2.74, 2.88}, {521, 2.86, 2.91},
                        {549, 2.95, 2.93}, {582, 2.94, 2.99}, {617, 2.88, 3.05}, {659, 2.92, 3.10}, {704, 2.86, 3.19},
                        {756, 2.87, 3.28}, {821, 2.94, 3.39}};
// Platinum: W. S. M. Werner, K. Glantschnig and C. Ambrosch-Draxl, "Optical
// constants and inelastic electron-scattering data for 17 elemental
// metals", J. Phys. Chem. Ref. Data 38, 1013 (2009). Not checked against
// the paper.
constexpr Nk kPlatinum[] = {{400, 1.70, 2.85}, {450, 1.85, 3.15}, {500, 2.00, 3.45}, {550, 2.13, 3.70},
                            {600, 2.25, 3.95}, {650, 2.38, 4.20}, {700, 2.50, 4.45}};
// Brass (70 % copper, 30 % zinc): M. R. Querry, "Optical constants",
// report CRDC-CR-85034 (1985).
constexpr Nk kBrass[] = {{360, 1.503, 1.815}, {380, 1.487, 1.818}, {400, 1.445, 1.805}, {420, 1.350, 1.786},
                         {440, 1.191, 1.797}, {460, 0.994, 1.883}, {480, 0.816, 2.046}, {500, 0.686, 2.250},
                         {520, 0.602, 2.464}, {540, 0.549, 2.668}, {560, 0.505, 2.860}, {580, 0.468, 3.059},
                         {600, 0.450, 3.253}, {620, 0.449, 3.434}, {640, 0.444, 3.609}, {660, 0.445, 3.778},
                         {680, 0.444, 3.943}, {700, 0.446, 4.106}, {720, 0.450, 4.266}, {740, 0.455, 4.424},
                         {760, 0.458, 4.579}, {780, 0.464, 4.737}, {800, 0.473, 4.890}};
// Magnesium: H.-J. Hagemann, W. Gudat and C. Kunz, "Optical constants from
// the far infrared to the x-ray region: Mg, Al, Cu, Ag, Au, Bi, C, and
// Al2O3", J. Opt. Soc. Am. 65, 742 (1975). Not checked against the paper.
constexpr Nk kMagnesium[] = {{400, 0.35, 3.90}, {450, 0.40, 4.35}, {500, 0.45, 4.80}, {550, 0.50, 5.25},
                             {600, 0.56, 5.70}, {650, 0.62, 6.15}, {700, 0.70, 6.60}};
// Niobium: J. H. Weaver, D. W. Lynch and C. G. Olson, "Optical properties
// of niobium from 0.1 to 36.4 eV", Phys. Rev. B 7, 4311 (1973). Not checked
// against the paper.
constexpr Nk kNiobium[] = {{400, 2.05, 2.60}, {450, 2.20, 2.75}, {500, 2.35, 2.90}, {550, 2.45, 3.05},
                           {600, 2.55, 3.20}, {650, 2.65, 3.35}, {700, 2.75, 3.50}};

template <size_t N>
constexpr Metal metal(const char *name, const Nk (&samples)[N])
{
    return {name, samples, int(N)};
}

// In the metal node's numbering, from 1.
constexpr Metal kMetals[kMetalPresetCount] = {
    metal("Gold", kGold),           metal("Copper", kCopper),       metal("Aluminum", kAluminium),
    metal("Titanium", kTitanium),   metal("Silver", kSilver),       metal("Nickel", kNickel),
    metal("Chromium", kChromium),   metal("Zinc", kZinc),           metal("Iron", kIron),
    metal("Platinum", kPlatinum),   metal("Brass (70/30)", kBrass), metal("Magnesium", kMagnesium),
    metal("Niobium", kNiobium),
};

} // namespace

SpectralSamples metalPreset(int preset)
{
    if (preset < 1 || preset > kMetalPresetCount)
        return {};
    const Metal &m = kMetals[preset - 1];
    SpectralSamples out;
    out.reserve(size_t(m.count));
    for (int i = 0; i < m.count; ++i)
        out.push_back({m.samples[i].n, m.samples[i].k, m.samples[i].wavelength});
    return out;
}

const char *metalPresetName(int preset)
{
    return preset >= 1 && preset <= kMetalPresetCount ? kMetals[preset - 1].name : nullptr;
}

} // namespace vyr
