/*
 * Turns an image-processing graph into a list of GPU passes and runs them through a Painter.
 * NodeBuilder visits the operations in order, makes one or more nodes for most of them and links
 * them by input, and then the list folds runs of per-pixel passes into single programs. A run
 * walks the list front to back: each node reads its inputs' texture ids, draws, and leaves its own
 * id in output. The nodes share two counters: useCount is the number of input slots pointing at a
 * node, pendingUses the number still to be served in this run. An unnamed texture goes back to the
 * painter when its pendingUses reaches zero, while named results stay until the next run.
 */
#include "kscene/fuse/glnodes.h"

#include "vyrrender/core/vyrrender.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace vyr::fusegl {

namespace {

// The display step's switch to opaque alpha, named as is or with a chained
// step's prefix.
constexpr char kOpaque[] = "opaque";

// Matches the bare name or one that ends in "_opaque". For "s1_opaque" the last 6 of 9 characters
// match and the one before them is an underscore; "semiopaque" fails on that last test.
bool isOpaqueSwitch(const char *name)
{
    const size_t n = std::strlen(name), k = sizeof kOpaque - 1;
    return n >= k && std::strcmp(name + n - k, kOpaque) == 0 && (n == k || name[n - k - 1] == '_');
}

} // namespace

// Keeps useCount equal to the number of slots that point at a node, so a node wired to both slots
// of one consumer counts twice. Chaining and texture release rely on this count, so links must
// change through here.
void Node::setInput(int i, Node *node)
{
    if (m_inputs[i])
        --m_inputs[i]->useCount;
    m_inputs[i] = node;
    if (node)
        ++node->useCount;
}

// Uses up one of the input's pending uses, so a node must call this exactly once per slot in each
// execute(). A second call would bring the count to zero early and release a texture that a later
// pass still reads.
int Node::inputTexture(int i)
{
    Node *in = m_inputs[i];
    if (!in)
        return 0;
    --in->pendingUses;
    return in->output;
}

bool KernelNode::execute(Painter &painter)
{
    // Both slots are read before anything can fail, so the inputs' counts are settled whatever the
    // draw returns.
    const int a = inputTexture(0), b = inputTexture(1);
    // Drawn into the view, the pass writes the alpha the view's display of
    // a target would: opaque, the frame's coverage not being the view's.
    if (forScreen)
        for (Uniform &u : uniforms)
            if (u.type == UniformType::Bool && u.name && isOpaqueSwitch(u.name))
                u.b = painter.drawsToScreen();
    // The program comes first because bindTexture() is given a sampler name and no program. The
    // uniforms are sent on every run, which lets the switch above differ between runs.
    painter.useProgram(program, uniforms.data(), int(uniforms.size()));
    if (a)
        painter.bindTexture("texA", a);
    if (b)
        painter.bindTexture("texB", b);
    output = forScreen ? painter.drawForScreen() : painter.draw();
    return output != 0;
}

bool TextureNode::execute(Painter &painter)
{
    const TextureInfo info = painter.textureInfo(texture);
    output = info.id;
    // A texture with depth above 1 is a lookup table, not an image, and fails the node just as a
    // missing one does.
    return info.id != 0 && info.depth <= 1;
}

bool HistogramNode::execute(Painter &painter)
{
    const int a = inputTexture(0);
    // A new object for each run: a caller still holding the previous run's histogram does not see
    // its bins change.
    histogram = std::make_shared<Histogram>();
    vyr_value_bins_init(*histogram, 0.0, scale, bins);
    return painter.computeHistogram(a, perceptual, *histogram);
}

namespace {

// The programs that may take part in a chain. A pass whose program is not listed can neither start
// a chain nor be folded into one, so before adding a program check that its body meets the
// conditions of chainedShaderSource().
bool isPixelProgram(int program)
{
    switch (program) {
    case RationalCubicProgram:
    case CurvesProgram:
    case LiftGammaGainProgram:
    case VibranceProgram:
    case DisplayProgram:
    case ColorTransformProgram:
    case AlphaOverColorProgram:
        return true;
    default:
        return false;
    }
}

// Uniform names are literals the program keeps; a step's prefixed names
// live as long as the process, one copy each.
const char *stepName(size_t step, const char *name)
{
    // Uniforms keep bare char pointers, so the strings must stay put. A std::set does not move its
    // elements on insertion, and inserting a name already present returns the existing copy.
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    return names.insert("s" + std::to_string(step) + "_" + name).first->c_str();
}

// Treats a pass that is not chained yet as a chain of one step.
std::vector<int> stepsOf(const KernelNode &node)
{
    return node.steps.empty() ? std::vector<int>{node.program} : node.steps;
}

} // namespace

// Folds a pixel pass into the pass that consumes it, saving a draw and a target. The list is
// walked in order, so chains grow from the front: for A, B, C, first B takes over A as steps {A,
// B}, then C takes over B as {A, B, C}. The consumer is the node that survives, which keeps its
// result name, its forScreen flag and the pointers later nodes hold to it.
void NodeList::chainPixelPasses()
{
    if (!m_painter)
        return;
    std::vector<Node *> folded;
    for (auto &owned : m_nodes) {
        auto *next = dynamic_cast<KernelNode *>(owned.get());
        auto *first = next ? dynamic_cast<KernelNode *>(next->input(0)) : nullptr;
        // The earlier pass must have this one as its sole consumer and carry no result name, since
        // its own texture will no longer exist. A second input on either side rules the pair out,
        // as a chained body reads just texA.
        if (!first || next->input(1) || first->input(1) || first->useCount != 1 || !first->resultName.empty() ||
            !first->enabled || !next->enabled || !next->steps.empty() || !isPixelProgram(next->program))
            continue;
        if (first->steps.empty() && !isPixelProgram(first->program))
            continue;
        std::vector<int> steps = stepsOf(*first);
        const size_t own = steps.size();
        steps.push_back(next->program);
        const int chained = m_painter->chainedProgram(steps);
        // A refusal has to be noticed before the uniforms are moved below; up to here both nodes
        // are unchanged and can still run as separate passes.
        if (chained < 0)
            continue;
        std::vector<Uniform> uniforms;
        for (Uniform &u : first->uniforms) {
            // A first pass that is already a chain has prefixed names, and another prefix would
            // break them. With A and B already folded, own is 2, so C's uniforms become "s2_..."
            // beside the existing "s0_" and "s1_" ones.
            if (first->steps.empty())
                u.name = stepName(0, u.name);
            uniforms.push_back(std::move(u));
        }
        for (Uniform &u : next->uniforms) {
            u.name = stepName(own, u.name);
            uniforms.push_back(std::move(u));
        }
        next->uniforms = std::move(uniforms);
        next->steps = std::move(steps);
        next->program = chained;
        // The order matters: the survivor takes over the input before the folded pass lets go of
        // it, so the source node's useCount ends where it began.
        next->setInput(0, first->input(0));
        first->setInput(0, nullptr);
        folded.push_back(first);
    }
    // Removal waits until the loop is over, since erasing inside it would invalidate the
    // iteration. By now no remaining node points at a folded one.
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                                 [&](const std::unique_ptr<Node> &n) {
                                     return std::find(folded.begin(), folded.end(), n.get()) != folded.end();
                                 }),
                  m_nodes.end());
}

// The targets belong to the painter, so destroying the nodes alone would leave them marked as in
// use.
NodeList::~NodeList()
{
    releaseAll();
}

Node *NodeList::add(std::unique_ptr<Node> node)
{
    m_nodes.push_back(std::move(node));
    return m_nodes.back().get();
}

void NodeList::releaseAll()
{
    for (auto &node : m_nodes) {
        if (node->output && m_painter)
            m_painter->releaseTexture(node->output);
        // Zeroing the id keeps a second call from releasing the same texture again.
        node->output = 0;
    }
}

// Checks what a single forward walk needs: each input stands earlier in the list, and each node is
// either consumed or named. run() does not call this.
bool NodeList::isWellOrdered() const
{
    for (size_t n = 0; n < m_nodes.size(); ++n) {
        const Node &node = *m_nodes[n];
        if (node.resultName.empty() && node.useCount == 0)
            return false;
        for (int i = 0; i < 2; ++i) {
            if (!node.input(i))
                continue;
            bool earlier = false;
            for (size_t m = 0; m < n; ++m)
                earlier = earlier || m_nodes[m].get() == node.input(i);
            if (!earlier)
                return false;
        }
    }
    return true;
}

// Gives 0 for an unknown name, before the first run, and for a result whose node was disabled in
// the last run.
int NodeList::textureOf(const std::string &name) const
{
    auto it = m_textures.find(name);
    return it == m_textures.end() ? 0 : it->second;
}

std::shared_ptr<Histogram> NodeList::histogramOf(const std::string &name) const
{
    auto it = m_histograms.find(name);
    return it == m_histograms.end() ? nullptr : it->second;
}

// Finds nodes by result name, so unnamed passes cannot be switched. The change shows at the next
// run().
bool NodeList::setEnabled(const std::string &name, bool on)
{
    for (auto &node : m_nodes)
        if (node->resultName == name) {
            node->enabled = on;
            return true;
        }
    return false;
}

fuse::RgbaImagePtr NodeList::readOutput(const std::string &name)
{
    const int id = textureOf(name);
    return id && m_painter ? m_painter->readTexture(id) : nullptr;
}

// Enters each result name in both tables, so that run() has their keys. Fails when a node is
// neither named nor consumed, or when nothing is named at all.
bool NodeList::prepareTables()
{
    bool named = false;
    for (auto &node : m_nodes) {
        if (!node->resultName.empty()) {
            m_textures[node->resultName] = 0;
            m_histograms[node->resultName] = nullptr;
            named = true;
        } else if (node->useCount == 0) {
            // Empty tables make the next run() check the list again instead of going ahead with
            // half of the names.
            m_textures.clear();
            m_histograms.clear();
            return false;
        }
    }
    return named;
}

bool NodeList::runNode(Node &node)
{
    if (!node.execute(*m_painter))
        return false;
    // Set afresh on each run, ready for the consumers further down the list to count down.
    node.pendingUses = node.useCount;
    for (int i = 0; i < 2; ++i) {
        Node *in = node.input(i);
        // Inputs are released after the draw, so a pass cannot be handed the texture it is reading
        // as its target. In thresholded bloom the high-pass node has two consumers: after the
        // first blur its count is 1 and the texture stays, after the second it is 0 and the
        // texture goes back.
        if (in && in->pendingUses == 0 && in->resultName.empty()) {
            m_painter->releaseTexture(in->output);
            in->output = 0;
        }
    }
    return true;
}

bool NodeList::run()
{
    if (!m_painter)
        return false;
    if ((m_textures.empty() || m_histograms.empty()) && !prepareTables())
        return false;
    m_painter->begin();
    // The previous run's results are given up here, before the first pass, so their targets can
    // serve this run. Ids obtained from textureOf() therefore hold only until the next run().
    for (auto &entry : m_textures) {
        if (entry.second)
            m_painter->releaseTexture(entry.second);
        entry.second = 0;
    }
    for (auto &node : m_nodes) {
        if (!node->enabled)
            continue;
        if (!runNode(*node)) {
            // A failed pass gives back what the earlier ones drew, and end() is still called to
            // match begin().
            releaseAll();
            m_painter->end();
            return false;
        }
        if (!node->resultName.empty()) {
            m_textures[node->resultName] = node->output;
            m_histograms[node->resultName] = node->result();
        }
    }
    m_painter->end();
    return true;
}

// ---- NodeBuilder ----

std::unique_ptr<fuse::Program> NodeBuilder::build(const fuse::Graph &graph)
{
    return buildList(graph);
}

std::unique_ptr<NodeList> NodeBuilder::buildList(const fuse::Graph &graph)
{
    // The size is copied into the uniforms of each blur pass, so those passes keep the size the
    // painter had at build time.
    m_painter->imageSize(m_width, m_height);
    m_list = std::make_unique<NodeList>(m_painter);
    std::vector<fuse::Op *> order;
    // Inputs must come before their users: nodeOf() finds only nodes already built, and a missing
    // one would leave the pass without its texture.
    fuse::orderOperations(&graph, order);
    for (fuse::Op *op : order) {
        Node *node = visit(*op);
        // One operation that cannot be built discards the whole list; no partial program is
        // returned.
        if (!node) {
            m_list.reset();
            return nullptr;
        }
        m_nodes[op->id] = node;
        const std::string name = graph.outputName(op->id);
        if (!name.empty())
            node->resultName = name;
    }
    // Has to come last. Folding looks at result names and use counts, and a name given afterwards
    // could belong to a pass already folded away.
    m_list->chainPixelPasses();
    return std::move(m_list);
}

// Null for no operation, for id 0 and for an operation not visited yet.
Node *NodeBuilder::nodeOf(const fuse::Op *op) const
{
    if (!op || !op->id)
        return nullptr;
    auto it = m_nodes.find(op->id);
    return it == m_nodes.end() ? nullptr : it->second;
}

// The list owns the node; the pointer returned is for wiring it up and adding uniforms.
KernelNode *NodeBuilder::kernelOn(int program, const fuse::Op *input)
{
    auto *node = static_cast<KernelNode *>(m_list->add(std::make_unique<KernelNode>(program)));
    node->setInput(0, nodeOf(input));
    return node;
}

// One direction of a separable blur, so a full blur takes two calls, horizontal and then vertical.
// Calls without a texB pass a weightB of 0.
KernelNode *NodeBuilder::blurPass(Node *input, bool vertical, float falloff, float weightA, float weightB,
                                  float radius, Node *texB)
{
    auto *node = static_cast<KernelNode *>(m_list->add(std::make_unique<KernelNode>(SeparableBlurProgram)));
    node->setInput(0, input);
    node->setInput(1, texB);
    node->addInt2("size", m_width, m_height);
    node->addFloat("radius", radius);
    node->addBool("vertical", vertical);
    node->addFloat("falloff", falloff);
    node->addFloat("weightA", weightA);
    node->addFloat("weightB", weightB);
    return node;
}

Node *NodeBuilder::addBloom(const fuse::Bloom &op)
{
    Node *s = nodeOf(op.input);
    const float r = op.radius, k = op.strength;
    // With a valid threshold range the blurs work on the high-pass result and a composite pass
    // adds in the source, six passes in all. A negative L0, or an L0 above L1, skips the threshold
    // and takes the four-pass route below.
    if (0.0f <= op.L0 && op.L0 <= op.L1) {
        auto *h = static_cast<KernelNode *>(m_list->add(std::make_unique<KernelNode>(HighPassProgram)));
        h->setInput(0, s);
        h->addFloat("L0", op.L0);
        h->addFloat("L1", op.L1);
        KernelNode *wideH = blurPass(h, false, 4.0f, 1.0f, 0.0f, r, nullptr);
        KernelNode *wide = blurPass(wideH, true, 4.0f, 1.0f, 0.0f, r, nullptr);
        KernelNode *narrowH = blurPass(h, false, 16.0f, 1.0f, 0.0f, r, nullptr);
        KernelNode *bloom = blurPass(narrowH, true, 16.0f, 0.25f, 0.75f, r, wide);
        auto *composite = static_cast<KernelNode *>(m_list->add(std::make_unique<KernelNode>(BloomCompositeProgram)));
        composite->setInput(0, s);
        composite->setInput(1, bloom);
        composite->addFloat("weight", k);
        return composite;
    }
    KernelNode *wideH = blurPass(s, false, 4.0f, 1.0f, 0.0f, r, nullptr);
    // Mixing the source in here saves the composite pass. The weights handed on for source, wide
    // and narrow blur are 1 - k, 0.75k and 0.25k, which sum to 1: for k = 0.4 they are 0.6, 0.3
    // and 0.1.
    KernelNode *wide = blurPass(wideH, true, 4.0f, 0.75f * k, 1.0f - k, r, s);
    KernelNode *narrowH = blurPass(s, false, 16.0f, 1.0f, 0.0f, r, nullptr);
    return blurPass(narrowH, true, 16.0f, 0.25f * k, 1.0f, r, wide);
}

Node *NodeBuilder::visit(const fuse::Op &op)
{
    using fuse::OpKind;
    // The cast is valid only for filter kinds, hence the test. Other kinds get null here;
    // AlphaOver reads its two inputs in its own case.
    const fuse::Op *input = fuse::isFilterKind(op.kind) ? static_cast<const fuse::FilterOp &>(op).input : nullptr;
    switch (op.kind) {
    case OpKind::ImageSource: {
        const auto &src = static_cast<const fuse::ImageSource &>(op);
        // The name is looked up at each run, not here, so an image may be uploaded after the
        // build, and a missing one fails the run rather than the build.
        return m_list->add(std::make_unique<TextureNode>(src.name.value_or(std::string())));
    }
    case OpKind::LiftGammaGain: {
        const auto &o = static_cast<const fuse::LiftGammaGain &>(op);
        KernelNode *n = kernelOn(LiftGammaGainProgram, input);
        n->addFloat("lift", o.lift);
        n->addFloat("gamma", o.gamma);
        n->addFloat("gain", o.gain);
        return n;
    }
    case OpKind::RationalCubic: {
        const auto &o = static_cast<const fuse::RationalCubic &>(op);
        KernelNode *n = kernelOn(RationalCubicProgram, input);
        n->addFloat("strength", o.strength);
        n->addFloat4("p", o.p[0], o.p[1], o.p[2], o.p[3]);
        n->addFloat4("q", o.q[0], o.q[1], o.q[2], o.q[3]);
        return n;
    }
    case OpKind::Curves: {
        const auto &o = static_cast<const fuse::Curves &>(op);
        if (o.luminance)
            vyr_warning("Luminance curves not supported\n");
        KernelNode *n = kernelOn(CurvesProgram, input);
        n->addInt("count", o.count);
        n->addFloat("outSlope", o.outSlope);
        n->addFloatArray("x", o.x, fuse::Curves::kMaxKnots);
        n->addFloatArray("y", o.y, fuse::Curves::kMaxValues);
        return n;
    }
    case OpKind::Vibrance: {
        const auto &o = static_cast<const fuse::Vibrance &>(op);
        KernelNode *n = kernelOn(VibranceProgram, input);
        n->addFloat("dsat", o.saturation);
        n->addFloat("dvib", o.vibrance);
        return n;
    }
    case OpKind::Vignette: {
        const auto &o = static_cast<const fuse::Vignette &>(op);
        KernelNode *n = kernelOn(VignetteProgram, input);
        n->addFloat("vig_width", o.width);
        n->addFloat("vig_intensity", o.intensity);
        n->addFloat4("vig_color", o.color[0], o.color[1], o.color[2], 1.0f);
        return n;
    }
    case OpKind::Bloom:
        return addBloom(static_cast<const fuse::Bloom &>(op));
    case OpKind::Chromatic: {
        const auto &o = static_cast<const fuse::Chromatic &>(op);
        KernelNode *n = kernelOn(ChromaticProgram, input);
        n->addFloat("ca_strength", 1.0f);
        n->addFloat("ca_red", o.red);
        n->addFloat("ca_green", o.green);
        n->addFloat("ca_blue", o.blue);
        return n;
    }
    case OpKind::FilmGrain: {
        const auto &o = static_cast<const fuse::FilmGrain &>(op);
        // Unlike an image source, the noise texture is resolved now and its id and size become
        // part of the pass; without it the build fails.
        const TextureInfo noise = m_painter->textureInfo(":bluenoise");
        if (!noise.id)
            return nullptr;
        const fuse::FilmGrain::Delta delta = o.noiseDelta();
        KernelNode *n = kernelOn(FilmGrainProgram, input);
        n->addFloat("shot", o.shot);
        n->addFloat("thermal", o.thermal);
        n->addInt2("noiseSize", noise.width, noise.height);
        n->addFloat2("noiseDelta", delta.first, delta.second);
        n->addTexture("noise", noise);
        return n;
    }
    case OpKind::LookUp: {
        const auto &o = static_cast<const fuse::LookUp &>(op);
        const std::string file = o.file.value_or(std::string());
        // An operation with no file passes null, which stays distinct from an empty file name.
        const TextureInfo lut = m_painter->lookupTableInfo(o.file ? file.c_str() : nullptr);
        if (!lut.id) {
            vyr_critical("Failed to load lookup table '%s'\n", file.c_str());
            return nullptr;
        }
        KernelNode *n = kernelOn(LookUpProgram, input);
        n->addFloat("strength", o.strength);
        n->addTexture("lut", lut);
        n->addFloat3("size", float(lut.width), float(lut.height), float(lut.depth));
        return n;
    }
    case OpKind::ColorTransform: {
        const auto &o = static_cast<const fuse::ColorTransform &>(op);
        // Reads the matrix as rows of four: wr takes elements 0, 4 and 8, which are matrix[0][0],
        // matrix[1][0] and matrix[2][0]. The fourth row and fourth column are not used.
        const double *m = &o.matrix[0][0];
        KernelNode *n = kernelOn(ColorTransformProgram, input);
        n->addFloat3("wr", m[0], m[4], m[8]);
        n->addFloat3("wg", m[1], m[5], m[9]);
        n->addFloat3("wb", m[2], m[6], m[10]);
        return n;
    }
    case OpKind::Histogram: {
        const auto &o = static_cast<const fuse::Histogram &>(op);
        Node *n = m_list->add(std::make_unique<HistogramNode>(o.scale, o.bins, o.perceptual));
        n->setInput(0, nodeOf(input));
        return n;
    }
    case OpKind::AlphaOverColor: {
        const auto &o = static_cast<const fuse::AlphaOverColor &>(op);
        KernelNode *n = kernelOn(AlphaOverColorProgram, input);
        n->addFloat4("bottom", o.bottom()[0], o.bottom()[1], o.bottom()[2], o.bottom()[3]);
        n->addFloat("opacity", o.opacity());
        return n;
    }
    case OpKind::Display: {
        const auto &o = static_cast<const fuse::Display &>(op);
        // With no flags there is nothing to draw. The operation maps to its input's node, so a
        // result name given to it lands on that node.
        if (o.flags == 0)
            return nodeOf(input);
        KernelNode *n = kernelOn(DisplayProgram, input);
        n->addInt("channel", (o.flags & fuse::Display::ShowAlpha) ? 3 : -1);
        n->addBool("clampToLdr", (o.flags & fuse::Display::Clamp) != 0);
        n->addBool("showClamping", (o.flags & fuse::Display::ShowClamping) != 0);
        n->addBool("showBadPixels", (o.flags & fuse::Display::ShowBadPixels) != 0);
        // A placeholder that execute() overwrites on each run, depending on whether the painter
        // draws to the screen. It must be added here, because execute() changes existing uniforms
        // and does not add any.
        n->addBool(kOpaque, false);
        n->forScreen = true;
        return n;
    }
    case OpKind::AlphaOver: {
        const auto &o = static_cast<const fuse::AlphaOver &>(op);
        auto *n = static_cast<KernelNode *>(m_list->add(std::make_unique<KernelNode>(AlphaOverProgram)));
        n->setInput(0, nodeOf(o.inputA));
        n->setInput(1, nodeOf(o.inputB));
        n->addFloat("opacity", o.opacity);
        return n;
    }
    }
    // Reached by a kind without a case above; the null makes buildList() give up.
    return nullptr;
}

} // namespace vyr::fusegl
