// A small directed acyclic graph of image operations with ordered, named
// outputs. The graph owns its operations; back ends compile it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kscene/fuse/fuseop.h"

namespace vyr::fuse {

class Graph {
public:
    using Output = std::pair<std::string, OpId>;

    Graph() = default;
    ~Graph() { clear(); }
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    // Adopts the operation; null is ignored.
    void add(Op *op);
    template <class T>
    T *adopt(std::unique_ptr<T> op)
    {
        T *raw = op.release();
        add(raw);
        return raw;
    }

    ImageSource *addImageSource(const char *name);
    LiftGammaGain *addLiftGammaGain(Op *input);
    RationalCubic *addRationalCubic(Op *input);
    Curves *addCurves(Op *input);
    Vibrance *addVibrance(Op *input, float vibrance = 0.0f, float saturation = 0.0f);
    Vignette *addVignette(Op *input);
    Bloom *addBloom(Op *input);
    Chromatic *addChromatic(Op *input);
    Histogram *addHistogram(Op *input);
    LookUp *addLookUp(Op *input);
    Display *addDisplay(int32_t flags, Op *input);
    AlphaOver *addAlphaOver(Op *a, Op *b);

    // Binds the name to the operation's id: in place when the name is
    // bound already, else appended. Nothing for null or an empty name.
    void setOutput(const std::string &name, const Op *op);
    // The first name bound to the id; empty when none.
    std::string outputName(OpId id) const;
    // 0 when the name is not bound.
    OpId outputId(const std::string &name) const;
    const std::vector<Output> &outputs() const { return m_outputs; }

    Op *find(OpId id) const;
    bool contains(OpId id) const { return m_ops.count(id) != 0; }
    size_t opCount() const { return m_ops.size(); }
    void clear();

private:
    std::unordered_map<OpId, std::unique_ptr<Op>> m_ops;
    std::vector<Output> m_outputs;
};

// The operations reachable from the outputs, every one after its inputs,
// each listed once. False with `order` untouched when they hold a cycle;
// false with the order filled when some operation is reachable from no
// output. Both back ends order by it.
bool orderOperations(const Graph *graph, std::vector<Op *> &order);

} // namespace vyr::fuse
