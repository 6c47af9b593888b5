// The material-graph fixture scene with the property pages installed, and
// the helpers the page tests share: nodes of made-up parameters with hint
// texts, pages shown offscreen, and finding editors by their parameter.
#pragma once

#include <initializer_list>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "support/userinput.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

namespace materialgraphtest {

// One made-up engine parameter: type code, name, hint text; listed in the
// order given.
struct HintParameter {
    int32_t type;
    const char *name;
    const char *help;
};

class PagesFixture : public GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        vyrMaterialGraph::initMaterialGraphPages();
    }
    void TearDown() override
    {
        pages.clear();
        GraphEngineFixture::TearDown();
    }

    // A node of the cube material's surface type holding only these
    // parameters (no engine shader).
    vyrMaterialGraph::KShaderNode *hintNode(std::initializer_list<HintParameter> parameters, int material = 0)
    {
        vyrMaterialGraph::KShaderGraph *g = graph(material);
        auto *node = new vyrMaterialGraph::KShaderNode(g, g->surfaceNode()->type());
        int32_t order = int32_t(parameters.size());
        for (const HintParameter &p : parameters)
            node->addParameter(vyrMaterialGraph::ShaderParameter::fromEngineParameter(p.type, p.name, p.help, order--));
        return node;
    }
    // The node's page, shown; the fixture keeps it until the test ends.
    vyrMaterialGraph::KShaderProperties *showPage(vyrMaterialGraph::KShaderNode *node,
                                                  const vyrMaterialGraph::KPropertiesContext &context = {})
    {
        vyrMaterialGraph::KShaderProperties *page = node->createPropertiesPage(context);
        if (!page)
            return nullptr;
        pages.emplace_back(page);
        page->resize(420, 700);
        page->show();
        QApplication::processEvents();
        return page;
    }
    template <class T>
    static T *editorOf(QWidget *page, const QString &name)
    {
        for (T *w : page->findChildren<T *>())
            if (w->parameter() && w->parameter()->name() == name)
                return w;
        return nullptr;
    }

    std::vector<std::unique_ptr<vyrMaterialGraph::KShaderProperties>> pages;
};

// The first graph's pages with the file dialogs answered by `answer`, each
// request kept in `dialogs`.
class DialogPagesFixture : public PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        KFileDialog::setAnswerHook([this](const KFileDialog::Request &request) {
            dialogs.append(request);
            return answer;
        });
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        KFileDialog::setAnswerHook({});
        PagesFixture::TearDown();
    }

    vyrMaterialGraph::KShaderGraph *g = nullptr;
    QTemporaryDir dir;
    QString answer;
    QList<KFileDialog::Request> dialogs;
};

} // namespace materialgraphtest
