/*
 * Turns a graph of image operations into a program of linked kernels. Operations are visited in
 * order, and a kernel is made for one after its inputs have theirs; the program owns the kernels,
 * which point at each other without owning. Kernels are looked up by operation id, so an operation
 * used twice is built once. A null kernel anywhere ends the build with a null program.
 */
#include "kscene/fuse/cpubuilder.h"

#include <sstream>
#include <vector>

#include "kscene/fuse/cpubloom.h"
#include "kscene/fuse/cpukernels.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr::fuse {

namespace {

std::string printed(const Op &op)
{
    std::ostringstream s;
    s << op;
    return s.str();
}

} // namespace

CpuBuilder::CpuBuilder(CpuProgramState *state) : m_state(state)
{
    m_state->imageSize(m_width, m_height);
    m_state->region(m_region[0], m_region[1], m_region[2], m_region[3]);
}

std::unique_ptr<Program> CpuBuilder::build(const Graph &graph)
{
    return buildCpu(graph);
}

// Each call starts a new program and hands it over at the end, so a builder can be used again.
// After a failure the partial program stays in the member until the next build replaces it.
std::unique_ptr<CpuProgram> CpuBuilder::buildCpu(const Graph &graph)
{
    m_program = std::make_unique<CpuProgram>(m_state);
    // Read again because the size or region may have changed since the constructor ran.
    m_state->imageSize(m_width, m_height);
    m_state->region(m_region[0], m_region[1], m_region[2], m_region[3]);
    std::vector<Op *> order;
    orderOperations(&graph, order);
    for (Op *op : order) {
        if (!kernelFor(*op)) {
            vyr_critical("Failed building kernel for %s\n", printed(*op).c_str());
            return nullptr;
        }
        // An empty name marks an operation that merely feeds others and needs no output.
        const std::string name = graph.outputName(op->id);
        if (!name.empty())
            m_program->addOutput(name, op->id);
    }
    if (!m_program->isComplete())
        return nullptr;
    // A member is not moved implicitly on return, so the move is spelled out; it leaves m_program
    // null.
    return std::move(m_program);
}

// Calls itself through makeKernel for the inputs, so a chain is built from its source upwards even
// if an input was not visited before. The graph must have no cycles, or this would not end.
CpuKernel *CpuBuilder::kernelFor(const Op &op)
{
    if (CpuKernel *existing = m_program->kernel(op.id))
        return existing;
    std::unique_ptr<CpuKernel> made = makeKernel(op);
    // Taken before the move below empties the owner.
    CpuKernel *raw = made.get();
    m_program->addKernel(op.id, std::move(made));
    return raw;
}

std::unique_ptr<CpuKernel> CpuBuilder::makeKernel(const Op &op)
{
    Op *inputs[2] = {nullptr, nullptr};
    const int inputCount = inputsOf(op, inputs);
    // Stays null for sources and for inputs that failed. The make functions answer a null input
    // with null, which passes the failure up to buildCpu.
    CpuKernel *input = inputCount > 0 && inputs[0] ? kernelFor(*inputs[0]) : nullptr;
    switch (op.kind) {
    case OpKind::ImageSource: {
        const auto &source = static_cast<const ImageSource &>(op);
        const std::string name = source.name.value_or(std::string());
        if (source.isBlockLayer) {
            const BlockLayer layer = m_state->findLayer(name);
            if (!layer.isValid()) {
                vyr_critical("Incorrect input layer for block\n");
                return nullptr;
            }
            return std::make_unique<LayerSourceKernel>(m_state, layer);
        }
        ImageFile image = m_state->image(name);
        if (!image) {
            vyr_critical("Failed to load image '%s' for use with image styles\n", name.c_str());
            return nullptr;
        }
        // Takes over the image handle and copies size and region, so later changes to the builder
        // do not reach the kernel.
        return std::make_unique<FileImageKernel>(std::move(image), m_width, m_height, m_region);
    }
    case OpKind::LiftGammaGain:
        return makeLiftGammaGainKernel(input, static_cast<const LiftGammaGain &>(op));
    case OpKind::RationalCubic:
        return makeRationalCubicKernel(input, static_cast<const RationalCubic &>(op));
    case OpKind::Curves:
        return makeCurvesKernel(input, static_cast<const Curves &>(op));
    case OpKind::Vibrance:
        return makeVibranceKernel(input, static_cast<const Vibrance &>(op));
    case OpKind::Vignette:
        return makeVignetteKernel(input, static_cast<const Vignette &>(op));
    case OpKind::ColorTransform:
        return makeColorTransformKernel(input, static_cast<const ColorTransform &>(op));
    case OpKind::Bloom: {
        // The bloom and chromatic kernels are constructed directly and do not test their input, so
        // it is checked here.
        if (!input)
            return nullptr;
        const auto &bloom = static_cast<const Bloom &>(op);
        auto kernel = std::make_unique<BloomKernel>(input, bloom.radius, bloom.strength);
        // Limits that setThreshold rejects leave the bloom without a threshold.
        kernel->setThreshold(bloom.L0, bloom.L1);
        return kernel;
    }
    case OpKind::Chromatic: {
        if (!input)
            return nullptr;
        const auto &c = static_cast<const Chromatic &>(op);
        return std::make_unique<ChromaticKernel>(input, c.red, c.green, c.blue);
    }
    case OpKind::AlphaOverColor: {
        const auto &over = static_cast<const AlphaOverColor &>(op);
        float4 color;
        for (int i = 0; i < 4; ++i)
            color[i] = over.bottom()[i];
        // A null bottom makes the kernel blend over the constant colour.
        return makeAlphaOverKernel(input, nullptr, color, over.opacity());
    }
    case OpKind::AlphaOver: {
        const auto &over = static_cast<const AlphaOver &>(op);
        CpuKernel *bottom = inputs[1] ? kernelFor(*inputs[1]) : nullptr;
        // Must stop here: passed on, the null would be taken as a request for a constant colour
        // and hide the failure.
        if (!bottom)
            return nullptr;
        // The colour is a filler, unused when there is a bottom kernel.
        return makeAlphaOverKernel(input, bottom, float4::splat(0.0f), over.opacity);
    }
    case OpKind::FilmGrain:
    case OpKind::LookUp:
    case OpKind::Histogram:
    case OpKind::Display:
        // The warning names the operation, and the null then fails the whole build.
        vyr_warning("Unsupported operator%s\n", printed(op).c_str());
        return nullptr;
    }
    return nullptr;
}

} // namespace vyr::fuse
