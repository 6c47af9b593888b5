// Feeds bytes to the multi-layer specification readers: the engine's stack
// builder and the editing model's builder never let an error out; a stack
// has a base and layers of positive thickness, each with sorted samples; a
// specification the model took in full is written back and read again to
// the same text; the glass a clear substrate makes has a usable index.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/multilayer/specification/kmultilayerbuilder.h"
#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"
#include "kscene/materialgraph/core/multilayer/specification/layerstackbuilder.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerspecification.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerwriter.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/render/vyrspectralsurface.h"

namespace {

void quiet(vyrMessageLevel, const char *, void *) {}

const bool kQuiet = (vyr_set_message_sink(quiet, nullptr), true);

bool sorted(const vyr::SpectralSamples &samples)
{
    if (samples.empty())
        return false;
    for (size_t i = 1; i < samples.size(); ++i)
        if (!(samples[i - 1].wavelength <= samples[i].wavelength))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (const vyr::LayerStackPtr stack = vyr::buildLayerStack(text)) {
        if (!sorted(stack->base))
            std::abort();
        for (const vyr::StackLayer &layer : stack->layers)
            if (!sorted(layer.samples) || !(layer.thickness > 0))
                std::abort();
        stack->reverseResponse(550.0, 0.8, 1.0);
        stack->incoherentReflectance(450.0, 1.0, 1.0);
        // The glass a clear substrate makes has an index the tracer takes.
        for (const bool dispersion : {false, true}) {
            vyrFilm_substrate glass;
            if (vyr_clear_substrate_of(*stack, dispersion, glass) &&
                (!(glass.index >= 1.f && glass.index <= 4.f) ||
                 !(glass.abbe == 0.f || (glass.abbe >= 1.f && glass.abbe <= 200.f)) || (!dispersion && glass.abbe != 0.f)))
                std::abort();
        }
    }
    vyr::multiLayerReferencedFiles(text);

    vyrMaterialGraph::KMultiLayerModel model;
    // A model left without materials writes null, which is no specification
    // to read back.
    if (vyrMaterialGraph::KMultiLayerBuilder(&model).read(QString::fromUtf8(text.data(), int(size))) &&
        !model.materialNames().isEmpty()) {
        const std::string written = vyrMaterialGraph::writeMultiLayerSpecification(model).dump();
        vyrMaterialGraph::KMultiLayerModel again;
        if (!vyrMaterialGraph::KMultiLayerBuilder(&again).read(QString::fromStdString(written)) ||
            vyrMaterialGraph::writeMultiLayerSpecification(again).dump() != written)
            std::abort();
    }
    return kQuiet ? 0 : 0;
}
