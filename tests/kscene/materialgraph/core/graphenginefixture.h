// The render facade over the material-graph fixture scene (the cube painted
// with "vyr_diffuse", material 0; the ground, 1; a plastic textured through
// a conversion shader, 2), a material manager on it with an undo stack, and
// helpers to drive a graph's commit timer without waiting for it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <QtCore/QMetaObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"
#include "vyrcore/kundostack.h"

namespace materialgraphtest {

// The real facade, counting the edits it is handed and refusing them on
// request.
class CountingApi : public vyrRT_api {
public:
    bool material_edit_set(vyrShader_edit *edit) override
    {
        ++sets;
        if (refuse.load())
            return false;
        return vyrRT_api::material_edit_set(edit);
    }
    std::atomic<int> sets{0};
    std::atomic<bool> refuse{false};
};

struct CountingApiExit {
    void operator()(CountingApi *api) const
    {
        api->exit();
        delete api;
    }
};

class GraphEngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_materialgraph_engine";
        m_scene = testsupport::fixturePath(sceneFile());
        api.reset(new CountingApi);
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, m_exe, m_scene));
        manager = makeManager();
    }
    void TearDown() override
    {
        manager.reset();
        api.reset();
    }
    // A fixture of another scene says so here.
    virtual const char *sceneFile() const { return "scenes/matgraph.qsn"; }
    std::unique_ptr<vyrMaterialGraph::KMaterialManager> makeManager()
    {
        auto m = std::make_unique<vyrMaterialGraph::KMaterialManager>(api.get());
        m->setUndoStack(&stack);
        return m;
    }
    vyrMaterialGraph::KShaderGraph *graph(int id) { return manager->graphOf(vyr::MaterialId(id)); }
    // What the render thread was handed has been applied.
    void settle() { api->events_flush(true); }
    // The commit the timer would run now.
    static void fireCommitTimer(vyrMaterialGraph::KShaderGraph *g)
    {
        QMetaObject::invokeMethod(&g->commitTimer(), "timeout");
    }
    // The commit a pending edit scheduled, run now as the one-shot timer
    // would: only while it is pending. Fired after it went off by itself, it
    // commits again with nothing changed, and that commit is an undo step.
    static void commitPending(vyrMaterialGraph::KShaderGraph *g)
    {
        if (g->commitTimer().isActive())
            fireCommitTimer(g);
    }

    std::string m_exe;
    std::string m_scene;
    std::unique_ptr<CountingApi, CountingApiExit> api;
    KUndoStack stack;
    std::unique_ptr<vyrMaterialGraph::KMaterialManager> manager;
};

// The dump with node and edge ids renumbered from 1 in their order, so that
// it reads the same whatever the process-wide counters stood at.
inline QString normalisedDump(const vyrMaterialGraph::KShaderGraph &g)
{
    const QStringList lines = g.dumpText().split(QLatin1Char('\n'));
    QHash<QString, QString> nodes;
    QStringList out;
    bool edges = false;
    int edgeNo = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Id   From"))) {
            edges = true;
            out << line;
            continue;
        }
        if (line.startsWith(QLatin1String("Id   Type")) || line.isEmpty()) {
            out << line;
            continue;
        }
        if (!edges) {
            const QString id = line.section(QLatin1Char(' '), 0, 0);
            nodes.insert(id, QString::number(nodes.size() + 1));
            out << nodes.value(id) + line.mid(id.size());
            continue;
        }
        static const QRegularExpression edge(QStringLiteral("^(\\d+)    (\\d+)   ->   (\\d+)/(.*)$"));
        const QRegularExpressionMatch m = edge.match(line);
        if (!m.hasMatch()) {
            out << line;
            continue;
        }
        out << QStringLiteral("%1    %2   ->   %3/%4")
                   .arg(++edgeNo)
                   .arg(nodes.value(m.captured(2), QStringLiteral("?")), nodes.value(m.captured(3), QStringLiteral("?")),
                        m.captured(4));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace materialgraphtest
