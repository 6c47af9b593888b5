/*
 * Turns the parameters of metal, thin-film and multi-layer shaders into tables the path tracer can
 * look up. A shader's constants become a layer stack, a base with films over it, and the stack's
 * reflectance spectrum is turned into RGB at each cosine of a table. Multi-layer build-ups go
 * through an installed reader, held in one shared atomic pointer, so it has to be set before such
 * shaders are converted. The same stacks also give the index and Abbe number of a clear substrate,
 * and a separate table splits white light into wavelength bands.
 */
#include "vyrrender/render/vyrspectralsurface.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>

#include "vyrrender/optics/metalpresets.h"
#include "vyrrender/optics/samplelist.h"
#include "vyrrender/optics/spectrumcolor.h"
#include "vyrrender/render/vyrshadervalues.h"
#include "vyrrender/shaders/vyrrtrtshader.h"

using namespace vyr_values;

namespace {

// A custom index: consecutive (wavelength, n, k), as the metal node writes
// them; a wrong count or no usable sample gives none.
vyr::SpectralSamples spectralIorOf(const vyrShader *shader)
{
    // The type must match exactly, an array of floats; any other type comes back with null data
    // and counts as no custom index.
    const vyrArray_value values = arrayOf(shader, "spectral_ior", VYR_TYPE_FLOAT | VYR_TYPE_ARRAY);
    if (!values.data || values.count < 3)
        return {};
    const auto *f = static_cast<const float *>(values.data);
    return vyr::samplesFromTriples(std::vector<float>(f, f + values.count));
}

// Preset -1 selects the custom index and a missing parameter reads as 1. A custom index of two
// floats is too short, comes back empty and so ends as preset 1.
vyr::SpectralSamples metalOf(const vyrShader *shader)
{
    const int preset = intOf(shader, "preset", 1);
    vyr::SpectralSamples samples = preset == -1 ? spectralIorOf(shader) : vyr::metalPreset(preset);
    // An unknown preset or an empty custom index: gold, the first preset.
    return samples.empty() ? vyr::metalPreset(1) : samples;
}

// The atomic covers the pointer alone, not the reader's lifetime: a reader being replaced must
// outlive the conversions that have already loaded it.
std::atomic<const vyrMultilayer_reader *> g_multilayerReader{nullptr};

}  // namespace

void vyr_set_multilayer_reader(const vyrMultilayer_reader *reader) { g_multilayerReader.store(reader); }

const vyrMultilayer_reader *vyr_multilayer_reader() { return g_multilayerReader.load(); }

vyrMultilayer_state vyr_multilayer_stack(const vyrShader *shader, vyr::LayerStackPtr *stack)
{
    // Loaded once, so that deciphering and parsing use the same reader even if another is
    // installed in between.
    const vyrMultilayer_reader *reader = vyr_multilayer_reader();
    if (!reader || !vyr_shader_is(shader, "vyr_multilayer_thinfilm"))
        return vyrMultilayer_state::None;
    std::string text = stringOf(shader, "specification");
    const std::string data = stringOf(shader, "data");
    // A locked build-up is only in its enciphered copy.
    if (!data.empty()) {
        switch (reader->decipher(data, text)) {
        case vyrMultilayer_reader::Unlock::Read:
            break;
        case vyrMultilayer_reader::Unlock::NoKey:
            return vyrMultilayer_state::Locked;
        case vyrMultilayer_reader::Unlock::Failed:
            return vyrMultilayer_state::Unreadable;
        }
    }
    // This also catches a locked build-up that deciphers to nothing: it counts as None, not as
    // Unreadable.
    if (text.empty())
        return vyrMultilayer_state::None;
    vyr::LayerStackPtr read = reader->stack(text, !data.empty());
    // The text of a locked one is not kept longer than needed.
    std::fill(text.begin(), text.end(), '\0');
    // A stack without a base is refused here, so callers that get Read can rely on a non-null
    // stack with base samples.
    if (!read || read->base.empty())
        return vyrMultilayer_state::Unreadable;
    // Written on success only; with any other state the caller's pointer keeps what it held.
    if (stack)
        *stack = std::move(read);
    return vyrMultilayer_state::Read;
}

std::shared_ptr<const vyr::pt::ReflectanceTable> vyr_reflectance_table(const vyr::LayerStack &stack, double nOuter)
{
    auto table = std::make_shared<vyr::pt::ReflectanceTable>();
    // Entry i stands for the cosine i / (kSize - 1): the first is grazing, the last looks straight
    // along the normal. A lookup has to assume the same even spacing.
    for (int i = 0; i < vyr::pt::ReflectanceTable::kSize; ++i) {
        // Grazing incidence itself reflects all; a hair above it stays finite.
        const double c = std::max(1e-4, double(i) / double(vyr::pt::ReflectanceTable::kSize - 1));
        // Each channel clipped alone: a colour in the gamut keeps its value
        // where scaling all three to the largest would darken it.
        const std::array<double, 3> rgb = vyr::spectrumToLinearRgb(stack.reflectanceSpectrum(c, nOuter));
        // The finite test comes first because clamp would pass a NaN through. So 1.2 becomes 1,
        // -0.05 becomes 0 and NaN becomes 0.
        auto clean = [](double v) { return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.f; };
        table->rgb[size_t(i)] = vyr::pt::Vec3(clean(rgb[0]), clean(rgb[1]), clean(rgb[2]));
    }
    return table;
}

std::shared_ptr<const vyr::pt::ReflectanceTable> vyr_spectral_reflectance(const vyrShader *shader)
{
    vyr::LayerStack stack;
    double nOuter = 1.0;
    if (vyr_shader_is(shader, "vyr_metal_coated")) {
        stack.base = vyr::sortedSamples(metalOf(shader));
        // With "coated" off or missing no layer is added, and the metal reflects bare.
        if (intOf(shader, "coated", 0)) {
            vyr::StackLayer film;
            vyr::constantSamples(film.samples, std::clamp(floatOf(shader, "film_ior", 1.5f), 1.f, 10.f),
                                 std::clamp(floatOf(shader, "film_extinction", 0.f), 0.f, 10.f));
            film.thickness = std::clamp(floatOf(shader, "film_thickness", 300.f), 0.f, 10000.f);
            stack.layers.push_back(film);
        }
    } else if (vyr_shader_is(shader, "vyr_thinfilm")) {
        // A film in air: air on both sides of it.
        vyr::constantSamples(stack.base, 1.0, 0.0);
        vyr::StackLayer film;
        vyr::constantSamples(film.samples, std::clamp(floatOf(shader, "ior", 1.4f), 1.f, 4.f), 0.0);
        film.thickness = std::clamp(floatOf(shader, "thickness", 500.f), 0.f, 5000.f);
        stack.layers.push_back(film);
    } else if (vyr_shader_is(shader, "vyr_multilayer_thinfilm")) {
        vyr::LayerStackPtr read;
        if (vyr_multilayer_stack(shader, &read) != vyrMultilayer_state::Read)
            return nullptr;
        // Copied, since the stack read is held through a shared pointer and the code below works
        // on a local one.
        stack = *read;
        // The film is seen from the medium outside it.
        nOuter = std::clamp(floatOf(shader, "ior_out", 1.f), 1.f, 4.f);
    } else {
        return nullptr;
    }
    if (stack.base.empty())
        return nullptr;
    return vyr_reflectance_table(stack, nOuter);
}

bool vyr_clear_substrate_of(const vyr::LayerStack &stack, bool dispersion, vyrFilm_substrate &out)
{
    if (!vyr::hasNonAbsorbingSample(stack.base))
        return false;
    auto n = [&](double nm) { return vyr::interpolateIndex(stack.base, nm).real(); };
    const double d = n(587.6), f = n(486.1), c = n(656.3);
    if (!std::isfinite(d) || !(d >= 1.0))
        return false;
    // Only the stored index is capped at 4; the Abbe number below is worked out from the uncapped
    // one.
    out.index = float(std::min(d, 4.0));
    out.abbe = 0.f;
    // The threshold keeps the division away from zero and from indices that rise with the
    // wavelength. With 1.5168 at d, 1.5224 at f and 1.5143 at c, the result is 0.5168 / 0.0081,
    // about 64.
    if (dispersion && std::isfinite(f) && std::isfinite(c) && f - c > 1e-6)
        out.abbe = float(std::clamp((d - 1.0) / (f - c), 1.0, 200.0));
    return true;
}

bool vyr_film_clear_substrate(const vyrShader *shader, vyrFilm_substrate &out)
{
    vyr::LayerStackPtr stack;
    // The order matters: the stack is dereferenced only after Read, the one state that fills it.
    return vyr_multilayer_stack(shader, &stack) == vyrMultilayer_state::Read &&
           vyr_clear_substrate_of(*stack, intOf(shader, "dispersion", 0) != 0, out);
}

std::shared_ptr<const vyr::pt::WavelengthTable> vyr_wavelength_table()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // later calls share the finished table.
    static const std::shared_ptr<const vyr::pt::WavelengthTable> made = [] {
        using Table = vyr::pt::WavelengthTable;
        auto t = std::make_shared<Table>();
        constexpr int kPerBand = vyr::kMultiLayerSpectrumSize / Table::kSize;
        static_assert(kPerBand * Table::kSize == vyr::kMultiLayerSpectrumSize, "whole bands");
        vyr::pt::Vec3 sum(0.f);
        for (int band = 0; band < Table::kSize; ++band) {
            vyr::MultiLayerSpectrum s{};
            for (int i = 0; i < kPerBand; ++i)
                s[size_t(band * kPerBand + i)] = 1.f;
            const std::array<double, 3> rgb = vyr::spectrumToLinearRgb(s);
            // Out of the gamut a band's colour has negative parts; without
            // them the shares still sum to white once scaled below.
            const vyr::pt::Vec3 share(float(std::max(0.0, rgb[0])), float(std::max(0.0, rgb[1])),
                                      float(std::max(0.0, rgb[2])));
            t->share[size_t(band)] = share;
            t->nm[size_t(band)] = vyr::spectralGridNm(band * kPerBand + kPerBand / 2);
            sum += share;
        }
        float total = 0.f;
        // Each channel is divided by its own sum, so that over all bands red, green and blue each
        // add up to 1 and a path split over the bands stays white. The total is therefore about 3.
        for (vyr::pt::Vec3 &share : t->share) {
            share = vyr::pt::Vec3(share.x / sum.x, share.y / sum.y, share.z / sum.z);
            total += share.x + share.y + share.z;
        }
        float running = 0.f;
        for (int band = 0; band < Table::kSize; ++band) {
            const vyr::pt::Vec3 &share = t->share[size_t(band)];
            // A band is as likely as its part of the total: a share of (0.1, 0.2, 0.3) with a
            // total of 3 adds 0.2.
            running += (share.x + share.y + share.z) / total;
            t->cdf[size_t(band)] = running;
        }
        // Rounding can leave the running sum just under 1; pinned, the last entry still covers a
        // random number close to 1.
        t->cdf[Table::kSize - 1] = 1.f;
        return std::shared_ptr<const Table>(std::move(t));
    }();
    return made;
}
