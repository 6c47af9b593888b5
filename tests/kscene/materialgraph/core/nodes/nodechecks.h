// Checks the node tests share: making a node of a type on a graph, and the
// table test of the engine entries a node pushes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <QtCore/QString>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"

namespace materialgraphtest {

template <typename T> T *makeNode(vyrMaterialGraph::KShaderGraph *g, const char *typeName)
{
    vyrMaterialGraph::KShaderNode *node = g->node(g->createNodeOfType(QString::fromLatin1(typeName)));
    EXPECT_NE(node, nullptr) << typeName;
    auto *typed = dynamic_cast<T *>(node);
    EXPECT_NE(typed, nullptr) << typeName;
    return typed;
}

// The engine's type code of a shader link.
constexpr int32_t kShaderLink = 11;

using EngineEntries = std::vector<std::pair<const char *, int32_t>>;

// Every engine-backed parameter has an engine entry of its kind, and each
// named entry has its type code. Where colourAlphaOneKind holds, colours with
// and without alpha are one kind for the push. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void expectEngineEntries(vyrMaterialGraph::KShaderNode *node, const EngineEntries &byName,
                                bool colourAlphaOneKind)
{
    using vyrMaterialGraph::ShaderParameter;
    int engineBacked = 0;
    for (const vyrMaterialGraph::ShaderParameterPtr &p : node->parameterTable()) {
        if (!p->hasFlag(ShaderParameter::EngineBacked))
            continue;
        ++engineBacked;
        const vyrShader_edit_parm *e = node->engineParameter(p);
        ASSERT_NE(e, nullptr) << p->name().toStdString();
        auto kind = [colourAlphaOneKind](int32_t type) {
            const int32_t k = ShaderParameter::valueKind(type);
            return colourAlphaOneKind && k == 2 ? 1 : k;
        };
        // A socket without a value kind takes an edge, which the engine
        // keeps as a shader input or a shader link.
        if ((p->type() & ShaderParameter::TypeShaderInput) && ShaderParameter::valueKind(p->type()) == 0) {
            EXPECT_TRUE(e->type == kShaderLink || e->type == ShaderParameter::TypeShaderInput)
                << p->name().toStdString() << " " << e->type;
        } else if (p->type()) {
            EXPECT_EQ(kind(e->type), kind(p->type())) << p->name().toStdString();
        }
    }
    EXPECT_GT(engineBacked, 0);
    for (const auto &[name, code] : byName) {
        const vyrShader_edit_parm *e = node->editHolder()->find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->type, code) << name;
    }
}

} // namespace materialgraphtest
