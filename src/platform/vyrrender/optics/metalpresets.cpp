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

// Each table rounds the source it names to three figures over the visible
// range; wavelengths in nm.

// Gold: P. B. Johnson and R. W. Christy, "Optical constants of the noble
// metals", Phys. Rev. B 6, 4370 (1972).
constexpr Nk kGold[] = {{381.5, 1.46, 1.933}, {397.4, 1.47, 1.952}, {413.3, 1.46, 1.958}, {430.5, 1.45, 1.948},
                        {450.9, 1.38, 1.914}, {471.4, 1.31, 1.849}, {495.9, 1.04, 1.833}, {520.9, 0.62, 2.081},
                        {548.6, 0.43, 2.455}, {582.1, 0.29, 2.863}, {616.8, 0.21, 3.272}, {659.5, 0.14, 3.697},
                        {704.5, 0.13, 4.103}, {756.0, 0.14, 4.542}};
// Copper: Johnson and Christy (1972), as gold.
constexpr Nk kCopper[] = {{381.5, 1.18, 2.21}, {413.3, 1.18, 2.21}, {450.9, 1.24, 2.40}, {495.9, 1.12, 2.57},
                          {548.6, 1.02, 2.58}, {582.1, 0.47, 2.81}, {616.8, 0.27, 3.24}, {659.5, 0.21, 3.67},
                          {704.5, 0.21, 4.05}, {756.0, 0.24, 4.42}};
// Aluminium: A. D. Rakic, "Algorithm for the determination of intrinsic
// optical constants of metal films: application to aluminum", Appl. Opt.
// 34, 4755 (1995).
constexpr Nk kAluminium[] = {{400, 0.49, 4.86}, {450, 0.62, 5.47}, {500, 0.77, 6.08}, {550, 0.96, 6.69},
                             {600, 1.20, 7.26}, {650, 1.47, 7.79}, {700, 1.83, 8.31}, {750, 2.40, 8.62}};
// Titanium: P. B. Johnson and R. W. Christy, "Optical constants of
// transition metals: Ti, V, Cr, Mn, Fe, Co, Ni, and Pd", Phys. Rev. B 9,
// 5056 (1974).
constexpr Nk kTitanium[] = {{400, 1.95, 2.75}, {450, 2.10, 2.95}, {500, 2.25, 3.10}, {550, 2.42, 3.25},
                            {600, 2.60, 3.38}, {650, 2.78, 3.50}, {700, 2.95, 3.60}};
// Silver: Johnson and Christy (1972), as gold.
constexpr Nk kSilver[] = {{381.5, 0.05, 1.864}, {397.4, 0.05, 2.070}, {413.3, 0.05, 2.275}, {430.5, 0.04, 2.462},
                          {450.9, 0.04, 2.657}, {471.4, 0.05, 2.869}, {495.9, 0.05, 3.093}, {520.9, 0.05, 3.324},
                          {548.6, 0.06, 3.586}, {582.1, 0.05, 3.858}, {616.8, 0.06, 4.152}, {659.5, 0.05, 4.483},
                          {704.5, 0.04, 4.838}, {756.0, 0.03, 5.242}};
// Nickel: Johnson and Christy (1974), as titanium.
constexpr Nk kNickel[] = {{400, 1.61, 2.36}, {450, 1.70, 2.80}, {500, 1.80, 3.20}, {550, 1.96, 3.68},
                          {600, 2.02, 3.86}, {650, 2.14, 4.05}, {700, 2.24, 4.24}};
// Chromium: Johnson and Christy (1974), as titanium.
constexpr Nk kChromium[] = {{400, 1.92, 2.80}, {450, 2.30, 3.10}, {500, 2.75, 3.30}, {550, 3.18, 3.33},
                            {600, 3.30, 3.35}, {650, 3.35, 3.40}, {700, 3.40, 3.50}};
// Zinc: M. R. Querry, "Optical constants of minerals and other materials
// from the millimeter to the ultraviolet", report CRDEC-CR-88009 (1987).
constexpr Nk kZinc[] = {{400, 0.50, 4.05}, {450, 0.62, 4.55}, {500, 0.77, 5.02}, {550, 0.97, 5.45},
                        {600, 1.23, 5.80}, {650, 1.55, 6.05}, {700, 1.93, 6.20}};
// Iron: Johnson and Christy (1974), as titanium.
constexpr Nk kIron[] = {{400, 2.35, 2.80}, {450, 2.55, 2.88}, {500, 2.75, 2.95}, {550, 2.92, 3.02},
                        {600, 2.95, 3.10}, {650, 2.95, 3.22}, {700, 2.95, 3.35}};
// Platinum: W. S. M. Werner, K. Glantschnig and C. Ambrosch-Draxl, "Optical
// constants and inelastic electron-scattering data for 17 elemental
// metals", J. Phys. Chem. Ref. Data 38, 1013 (2009).
constexpr Nk kPlatinum[] = {{400, 1.70, 2.85}, {450, 1.85, 3.15}, {500, 2.00, 3.45}, {550, 2.13, 3.70},
                            {600, 2.25, 3.95}, {650, 2.38, 4.20}, {700, 2.50, 4.45}};
// Brass (70 % copper, 30 % zinc): Querry (1987), as zinc.
constexpr Nk kBrass[] = {{400, 1.30, 1.95}, {450, 1.20, 2.10}, {500, 0.95, 2.30}, {550, 0.55, 2.80},
                         {600, 0.40, 3.25}, {650, 0.38, 3.65}, {700, 0.40, 4.05}};
// Magnesium: H.-J. Hagemann, W. Gudat and C. Kunz, "Optical constants from
// the far infrared to the x-ray region: Mg, Al, Cu, Ag, Au, Bi, C, and
// Al2O3", J. Opt. Soc. Am. 65, 742 (1975).
constexpr Nk kMagnesium[] = {{400, 0.35, 3.90}, {450, 0.40, 4.35}, {500, 0.45, 4.80}, {550, 0.50, 5.25},
                             {600, 0.56, 5.70}, {650, 0.62, 6.15}, {700, 0.70, 6.60}};
// Niobium: J. H. Weaver, D. W. Lynch and C. G. Olson, "Optical properties
// of niobium from 0.1 to 36.4 eV", Phys. Rev. B 7, 4311 (1973).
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
