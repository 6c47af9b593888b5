// The engine fixture with material 0's graph, the painted cube's, at hand.
#pragma once

#include <gtest/gtest.h>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graphenginefixture.h"

namespace materialgraphtest {

class FirstGraphFixture : public GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    vyrMaterialGraph::KShaderGraph *g = nullptr;
};

} // namespace materialgraphtest
