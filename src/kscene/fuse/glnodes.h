// The GPU program of an image-processing graph: nodes in execution order,
// one fragment-program pass per kernel node, intermediate textures handed
// back to the painter as soon as their last reader has run.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kscene/fuse/fusegraph.h"
#include "kscene/fuse/glpainter.h"

namespace vyr::fusegl {

// Nodes point at one another with plain pointers and own none of their inputs. NodeList holds them
// all, so a node must not be used after its list is gone.
class Node {
public:
    virtual ~Node() = default;
    // Other nodes and the builder's map refer to a node by its address; a copy would share its
    // inputs without being known to either.
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    // Null for a node that yields no histogram; HistogramNode overrides it.
    virtual std::shared_ptr<Histogram> result() const { return nullptr; }
    virtual bool execute(Painter &painter) = 0;

    void setInput(int i, Node *node);
    // Valid for i of 0 or 1 only, as m_inputs has two slots and nothing checks the index. An
    // unconnected slot gives null.
    Node *input(int i) const { return m_inputs[i]; }
    // Counts as a read of that input: 0 when unconnected.
    int inputTexture(int i);

    int output = 0;
    int pendingUses = 0;
    int useCount = 0;
    bool enabled = true;
    std::string resultName;

protected:
    Node() = default;

private:
    Node *m_inputs[2] = {nullptr, nullptr};
};

class KernelNode : public Node {
public:
    explicit KernelNode(int program) : program(program) {}
    bool execute(Painter &painter) override;

    // Each add call appends and does not look for a uniform of the same name. The uniform keeps
    // the name pointer without owning it, so pass a string literal.
    void addFloat(const char *name, float x) { uniforms.push_back(Uniform::makeFloat(name, x)); }
    void addFloat2(const char *name, float x, float y) { uniforms.push_back(Uniform::makeFloat2(name, x, y)); }
    void addFloat3(const char *name, float x, float y, float z)
    {
        uniforms.push_back(Uniform::makeFloat3(name, x, y, z));
    }
    // The casts select the float overload; without them the call would come back here for ever.
    // Arguments should be all float or all double: a mix of the two, or three ints, is ambiguous
    // and does not compile.
    void addFloat3(const char *name, double x, double y, double z)
    {
        addFloat3(name, float(x), float(y), float(z));
    }
    void addFloat4(const char *name, float x, float y, float z, float w)
    {
        uniforms.push_back(Uniform::makeFloat4(name, x, y, z, w));
    }
    void addInt(const char *name, int x) { uniforms.push_back(Uniform::makeInt(name, x)); }
    void addInt2(const char *name, int x, int y) { uniforms.push_back(Uniform::makeInt2(name, x, y)); }
    void addBool(const char *name, bool on) { uniforms.push_back(Uniform::makeBool(name, on)); }
    void addFloatArray(const char *name, const float *values, int n)
    {
        uniforms.push_back(Uniform::makeFloatArray(name, values, n));
    }
    void addTexture(const char *name, const TextureInfo &info)
    {
        uniforms.push_back(Uniform::makeTexture(name, info));
    }

    // An int rather than a ProgramId, because Painter::chainedProgram() hands out program numbers
    // as plain ints too.
    int program;
    // Uniform can be moved but not copied, so this list can only be moved as well. Its contiguous
    // storage suits the pointer and count that Painter::useProgram() takes.
    std::vector<Uniform> uniforms;
    // The pixel-wise programs a chained program runs; empty for one program.
    std::vector<int> steps;
    // Its values are the screen's (Painter::drawForScreen()).
    bool forScreen = false;
};

class TextureNode : public Node {
public:
    explicit TextureNode(std::string name) : texture(std::move(name)) {}
    bool execute(Painter &painter) override;
    std::string texture;
};

class HistogramNode : public Node {
public:
    HistogramNode(float scale, int bins, bool perceptual) : scale(scale), bins(bins), perceptual(perceptual) {}
    bool execute(Painter &painter) override;
    // Null until a histogram has been assigned. The pointer is shared, so a caller may keep the
    // result after the node is destroyed.
    std::shared_ptr<Histogram> result() const override { return histogram; }

    float scale;
    int bins;
    bool perceptual;
    std::shared_ptr<Histogram> histogram;
};

class NodeList : public fuse::Program {
public:
    explicit NodeList(Painter *painter) : m_painter(painter) {}
    ~NodeList() override;

    // The painter is a plain pointer that is handed out here, so it has to outlive the list.
    fuse::ProgramState *state() const override { return m_painter; }
    fuse::RgbaImagePtr readOutput(const std::string &name) override;
    bool run() override;

    int textureOf(const std::string &name) const;
    std::shared_ptr<Histogram> histogramOf(const std::string &name) const;
    bool setEnabled(const std::string &name, bool on);
    // Takes ownership.
    Node *add(std::unique_ptr<Node> node);
    void releaseAll();
    bool isWellOrdered() const;
    size_t nodeCount() const { return m_nodes.size(); }
    // Folds runs of pixel-wise passes, each read only by the next, into one
    // pass each: a pass over a whole frame costs its memory traffic.
    void chainPixelPasses();
    // No range check: i must be below nodeCount(). The list keeps ownership of the node.
    Node *node(size_t i) const { return m_nodes[i].get(); }

private:
    bool prepareTables();
    bool runNode(Node &node);

    Painter *m_painter;
    // Held through pointers so that a node's address survives growth of the vector; node inputs
    // and the builder's map rely on that.
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::unordered_map<std::string, int> m_textures;
    std::unordered_map<std::string, std::shared_ptr<Histogram>> m_histograms;
};

class NodeBuilder : public fuse::Builder {
public:
    explicit NodeBuilder(Painter *painter) : m_painter(painter) {}

    std::unique_ptr<fuse::Program> build(const fuse::Graph &graph) override;
    std::unique_ptr<NodeList> buildList(const fuse::Graph &graph);

private:
    Node *visit(const fuse::Op &op);
    Node *nodeOf(const fuse::Op *op) const;
    KernelNode *kernelOn(int program, const fuse::Op *input);
    Node *addBloom(const fuse::Bloom &op);
    KernelNode *blurPass(Node *input, bool vertical, float falloff, float weightA, float weightB, float radius,
                         Node *texB);

    Painter *m_painter;
    std::unique_ptr<NodeList> m_list;
    int m_width = 0;
    int m_height = 0;
    // Finds the node made for an operation. The pointers own nothing and are good only as long as
    // the list that holds the nodes.
    std::unordered_map<fuse::OpId, Node *> m_nodes;
};

} // namespace vyr::fusegl
