/*
 * Builds the operation graph and puts it in an order that can be evaluated. The add methods create
 * an operation, give the graph ownership and return a raw pointer, which callers use to set
 * parameters and to link further operations. Outputs refer to operations by id, and
 * `orderOperations` starts from them and follows the input pointers back to the sources.
 */
#include "kscene/fuse/fusegraph.h"

#include <algorithm>

namespace vyr::fuse {

// Hand each operation over once. Ids are unique, so an id already present means the same pointer,
// and the temporary owner made here would delete the stored operation.
void Graph::add(Op *op)
{
    if (op)
        m_ops.emplace(op->id, std::unique_ptr<Op>(op));
}

ImageSource *Graph::addImageSource(const char *name)
{
    return adopt(std::make_unique<ImageSource>(name));
}

LiftGammaGain *Graph::addLiftGammaGain(Op *input)
{
    return adopt(std::make_unique<LiftGammaGain>(input));
}

RationalCubic *Graph::addRationalCubic(Op *input)
{
    return adopt(std::make_unique<RationalCubic>(input));
}

Curves *Graph::addCurves(Op *input)
{
    return adopt(std::make_unique<Curves>(input));
}

Vibrance *Graph::addVibrance(Op *input, float vibrance, float saturation)
{
    return adopt(std::make_unique<Vibrance>(input, vibrance, saturation));
}

Vignette *Graph::addVignette(Op *input)
{
    return adopt(std::make_unique<Vignette>(input));
}

Bloom *Graph::addBloom(Op *input)
{
    return adopt(std::make_unique<Bloom>(input));
}

Chromatic *Graph::addChromatic(Op *input)
{
    return adopt(std::make_unique<Chromatic>(input));
}

Histogram *Graph::addHistogram(Op *input)
{
    return adopt(std::make_unique<Histogram>(input));
}

LookUp *Graph::addLookUp(Op *input)
{
    return adopt(std::make_unique<LookUp>(input));
}

Display *Graph::addDisplay(int32_t flags, Op *input)
{
    return adopt(std::make_unique<Display>(flags, input));
}

AlphaOver *Graph::addAlphaOver(Op *a, Op *b)
{
    return adopt(std::make_unique<AlphaOver>(a, b));
}

void Graph::setOutput(const std::string &name, const Op *op)
{
    if (!op || name.empty())
        return;
    for (Output &output : m_outputs)
        if (output.first == name) {
            // Rebinding keeps the output's position, which decides both the walk order and which
            // name `outputName` finds first.
            output.second = op->id;
            return;
        }
    m_outputs.emplace_back(name, op->id);
}

std::string Graph::outputName(OpId id) const
{
    for (const Output &output : m_outputs)
        if (output.second == id)
            return output.first;
    return {};
}

OpId Graph::outputId(const std::string &name) const
{
    for (const Output &output : m_outputs)
        if (output.first == name)
            return output.second;
    return OpId();
}

Op *Graph::find(OpId id) const
{
    const auto it = m_ops.find(id);
    return it == m_ops.end() ? nullptr : it->second.get();
}

void Graph::clear()
{
    // Pointers returned by the add methods dangle after this.
    m_ops.clear();
    m_outputs.clear();
}

namespace {

// Depth-first walk that lists an operation after its inputs. `visiting` is the path from the
// output down to the current operation, `result` the finished ones. For AlphaOver(Vignette(S), S)
// the result is S, Vignette, AlphaOver; the second visit to S finds it finished.
struct OrderWalk {
    std::vector<Op *> visiting;
    std::vector<Op *> result;
    bool cycle = false;

    static bool holds(const std::vector<Op *> &list, const Op *op)
    {
        return std::find(list.begin(), list.end(), op) != list.end();
    }

    void visit(Op *op)
    {
        if (!op || cycle)
            return;
        // Meeting an operation on its own path means it depends on itself. An input shared by two
        // branches has already left the path, so it is no cycle.
        if (holds(visiting, op)) {
            cycle = true;
            return;
        }
        if (holds(result, op))
            return;
        visiting.push_back(op);
        Op *inputs[2];
        const int n = inputsOf(*op, inputs);
        for (int i = 0; i < n; ++i)
            visit(inputs[i]);
        visiting.pop_back();
        result.push_back(op);
    }
};

} // namespace

bool orderOperations(const Graph *graph, std::vector<Op *> &order)
{
    if (!graph)
        return false;
    OrderWalk walk;
    for (const Graph::Output &output : graph->outputs()) {
        walk.visit(graph->find(output.second));
        if (walk.cycle)
            return false;
    }
    order = std::move(walk.result);
    // Each reachable operation is listed once, so a smaller count reveals one that no output
    // reaches. An empty graph succeeds with an empty order.
    return order.size() == graph->opCount();
}

} // namespace vyr::fuse
