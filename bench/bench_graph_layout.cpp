// Laying out a 60-node material graph: a root fed by a tree three levels
// deep with shared inputs, the shape a rich layered material takes.
#include <benchmark/benchmark.h>

#include "kscene/materialgraph/ui/editor/layout/kgraphlayout.h"

using namespace vyrMaterialGraph;

namespace {

void fill(LayoutGraph &g, int count)
{
    for (int i = 1; i <= count; ++i) {
        LayoutNode n;
        n.id = NodeId(i);
        n.rect = QRectF(0, 0, 200, 92 + 24 * (i % 4));
        n.inputCount = 6;
        n.priority = i == 1 ? 30 : 0;
        g.addNode(n);
    }
    // Node i feeds node i / 4 (a fan of four per node) and, every third
    // node, a second target one level further down.
    for (int i = 2; i <= count; ++i) {
        g.addEdge(NodeId(i), 0, NodeId(i / 4 > 0 ? i / 4 : 1), i % 4);
        if (i % 3 == 0 && i / 4 > 1)
            g.addEdge(NodeId(i), 0, NodeId(i / 4 - 1), 4 + i % 2);
    }
}

void BM_Layout60(benchmark::State &state)
{
    for (auto _ : state) {
        LayoutGraph g;
        fill(g, 60);
        KGraphLayout layout(g);
        layout.setMaxPerLayer(8);
        layout.setSpacing(30, 100);
        layout.setOrigin(QPointF(500, 300));
        layout.run();
        benchmark::DoNotOptimize(layout.layers().size());
    }
}
BENCHMARK(BM_Layout60)->Unit(benchmark::kMillisecond);

// The worst case: full layers of 8 where every node feeds two nodes of the
// layer to its right, so no order is free of crossings and every layer
// tries all 40320 orders. 1 + 8 x 7 + 3 = 60 nodes.
void BM_Layout60Dense(benchmark::State &state)
{
    for (auto _ : state) {
        LayoutGraph g;
        const auto add = [&g](int id, int priority) {
            LayoutNode n;
            n.id = NodeId(id);
            n.rect = QRectF(0, 0, 200, 116);
            n.inputCount = 16;
            n.priority = priority;
            g.addNode(n);
        };
        add(1, 30);
        for (int i = 2; i <= 60; ++i)
            add(i, 0);
        for (int i = 0; i < 8; ++i)
            g.addEdge(NodeId(2 + i), 0, NodeId(1), i);
        for (int layer = 1; layer < 8; ++layer)
            for (int i = 0; i < 8; ++i) {
                const int id = 2 + layer * 8 + i;
                if (id > 60)
                    break;
                const int base = 2 + (layer - 1) * 8;
                g.addEdge(NodeId(id), 0, NodeId(base + (7 - i)), 2 * i % 16);
                g.addEdge(NodeId(id), 0, NodeId(base + (i + 3) % 8), (2 * i + 1) % 16);
            }
        KGraphLayout layout(g);
        layout.setMaxPerLayer(8);
        layout.setSpacing(30, 100);
        layout.run();
        benchmark::DoNotOptimize(layout.layers().size());
    }
}
BENCHMARK(BM_Layout60Dense)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
