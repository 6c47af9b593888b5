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

// Gold: K. M. McPeak et al., "Plasmonic films can easily be better:
// rules and recipes", ACS Photonics 2, 326 (2015), template-stripped
// evaporated film.
constexpr Nk kGold[] = {{350, 1.7637, 1.8707}, {370, 1.6892, 1.9221}, {390, 1.6725, 1.9665}, {410, 1.6539, 1.9752},
                        {430, 1.6123, 1.9595}, {450, 1.5383, 1.9107}, {470, 1.3863, 1.8277}, {490, 1.0644, 1.7679},
                        {510, 0.6616, 1.9645}, {530, 0.438, 2.295}, {550, 0.3239, 2.5972}, {570, 0.2541, 2.8719},
                        {590, 0.2071, 3.1213}, {610, 0.1727, 3.3568}, {630, 0.1464, 3.5776}, {650, 0.1255, 3.7923},
                        {670, 0.1111, 3.9995}, {690, 0.1015, 4.205}, {710, 0.0978, 4.4038}, {730, 0.0969, 4.5958},
                        {750, 0.0985, 4.7811}, {770, 0.1017, 4.9589}, {790, 0.1031, 5.1481}};
// Copper: P. B. Johnson and R. W. Christy, "Optical constants of the noble
// metals", Phys. Rev. B 6, 4370 (1972).
constexpr Nk kCopper[] = {{354.2, 1.37, 1.916}, {367.9, 1.36, 1.975}, {381.5, 1.33, 2.045}, {397.4, 1.32, 2.116},
                          {413.3, 1.28, 2.207}, {430.5, 1.25, 2.305}, {450.9, 1.24, 2.397}, {471.4, 1.25, 2.483},
                          {495.9, 1.22, 2.564}, {520.9, 1.18, 2.608}, {548.6, 1.02, 2.577}, {582.1, 0.70, 2.704},
                          {616.8, 0.30, 3.205}, {659.5, 0.22, 3.747}, {704.5, 0.21, 4.205}, {756, 0.24, 4.665},
                          {821.1, 0.26, 5.180}};
// Aluminium: McPeak et al. (2015), as gold.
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
// Silver: A. D. Rakic, A. B. Djurisic, J. M. Elazar and M. L. Majewski,
// "Optical properties of metallic films for vertical-cavity optoelectronic
// devices", Appl. Opt. 37, 5271 (1998): their Lorentz-Drude fit of the
// measurements they gather, every other row of its tabulation.
constexpr Nk kSilver[] = {{353.2, 0.259, 1.203}, {367.4, 0.2071, 1.4217}, {382.1, 0.1779, 1.6176},
                          {397.5, 0.1601, 1.799}, {413.4, 0.1487, 1.9714}, {430, 0.1414, 2.1384},
                          {447.2, 0.1367, 2.3025}, {465.2, 0.1339, 2.4654}, {483.8, 0.1324, 2.6285},
                          {503.2, 0.1321, 2.7927}, {523.4, 0.1326, 2.9588}, {544.4, 0.1338, 3.1276},
                          {566.2, 0.1356, 3.2996}, {588.9, 0.138, 3.4755}, {612.5, 0.1409, 3.6556},
                          {637.1, 0.1443, 3.8404}, {662.6, 0.1482, 4.0303}, {689.2, 0.1525, 4.2258},
                          {716.8, 0.1573, 4.4272}, {745.6, 0.1625, 4.6349}, {775.5, 0.1683, 4.8494},
                          {806.6, 0.1746, 5.071}};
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
// Zinc: W. S. M. Werner, K. Glantschnig and C. Ambrosch-Draxl, "Optical
// constants and inelastic electron-scattering data for 17 elemental
// metals", J. Phys. Chem. Ref. Data 38, 1013 (2009), their measured rows.
constexpr Nk kZinc[] = {{354.2, 0.524, 2.9907}, {381.5, 0.5508, 3.2986}, {413.3, 0.6029, 3.6376},
                        {450.9, 0.6794, 4.0209}, {495.9, 0.7858, 4.4636}, {551, 0.9322, 4.985},
                        {619.9, 1.1356, 5.6116}, {708.5, 1.4247, 6.3811}, {826.6, 1.8489, 7.3486}};
// Iron: Johnson and Christy (1974), as titanium.
constexpr Nk kIron[] = {{354, 1.93, 2.35}, {368, 2.02, 2.43}, {381, 2.12, 2.50}, {397, 2.24, 2.58}, {413, 2.35, 2.65},
                        {431, 2.48, 2.71}, {451, 2.59, 2.77}, {471, 2.67, 2.82}, {496, 2.74, 2.88}, {521, 2.86, 2.91},
                        {549, 2.95, 2.93}, {582, 2.94, 2.99}, {617, 2.88, 3.05}, {659, 2.92, 3.10}, {704, 2.86, 3.19},
                        {756, 2.87, 3.28}, {821, 2.94, 3.39}};
// Platinum: Rakic et al. (1998), as silver, a row about every 25 nm.
constexpr Nk kPlatinum[] = {{350, 1.588, 2.5355}, {374.1, 1.6536, 2.6938}, {399.8, 1.7237, 2.8515},
                            {425.7, 1.791, 3.0019}, {449.7, 1.8503, 3.1379}, {475, 1.9106, 3.2804},
                            {499.8, 1.969, 3.4201}, {525.9, 2.0312, 3.5676}, {549.1, 2.0885, 3.6984},
                            {575.5, 2.1569, 3.8471}, {598.5, 2.2195, 3.9751}, {624.8, 2.2948, 4.1192},
                            {649.8, 2.3692, 4.2524}, {675.7, 2.4494, 4.3869}, {700, 2.5263, 4.5083},
                            {725.1, 2.6072, 4.6298}, {748.1, 2.6822, 4.7373}, {775, 2.7696, 4.8578},
                            {799.6, 2.8494, 4.9642}};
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
// Al2O3", J. Opt. Soc. Am. 65, 742 (1975); its visible rows are these four.
constexpr Nk kMagnesium[] = {{310, 0.132, 2.63}, {413.3, 0.184, 3.66}, {619.9, 0.382, 5.74}, {826.6, 0.791, 7.96}};
// Niobium: J. H. Weaver, D. W. Lynch and C. G. Olson, "Optical properties
// of niobium from 0.1 to 36.4 eV", Phys. Rev. B 7, 4311 (1973), the points
// of its figure.
constexpr Nk kNiobium[] = {{353.9, 2.563, 2.368}, {364.3, 2.544, 2.413}, {384.5, 2.528, 2.517}, {405, 2.528, 2.634},
                           {417.6, 2.541, 2.703}, {429.2, 2.569, 2.751}, {441.5, 2.608, 2.795}, {466.1, 2.692, 2.861},
                           {488.2, 2.768, 2.891}, {517.8, 2.856, 2.894}, {538.6, 2.905, 2.879}, {553.2, 2.925, 2.869},
                           {570, 2.933, 2.861}, {639.1, 2.879, 2.843}, {676, 2.811, 2.856}, {702.9, 2.7, 2.93},
                           {777.9, 2.478, 3.081}, {798.8, 2.338, 3.237}};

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
