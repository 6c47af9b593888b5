// An engine host with the configurator module over the configurator
// fixture (model sets Base, Shade A, Shade B, Spare; multi-materials Body
// 4 = Red 0, Green 1, Blue 2 and Trim 5 = Blue 2, Grey 3), the scene
// document, its scene controller and undo stack, and the model.
#pragma once

#include <gtest/gtest.h>

#include <QtTest/QAbstractItemModelTester>

#include <memory>
#include <string>

#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/configuratormodule.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/engine/krtengine.h"
#include "kscene/realtime/kscenecontroller.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "rtapi/api/vyrrt_api.h"
#include "support/qtapp.h"
#include "support/testsupport.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"

namespace configuratortest {

using namespace Configurator;

// The fixture builds managers, model, module and engine, loads the scene into the engine and then
// rebuilds the scene manager from the engine's api, so that scene queries and model edits meet the
// same scene. Scene controller and model share one undo stack, which lets a test count the steps a
// choice leaves. Tests add items with buildLamp, find model sets by name and compare the active
// names after a choice. Recorder is the counterpart for walks: passed to accept, it collects item
// names in visiting order.
class ConfiguratorDoc : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        // The settings file lies in the temporary directory, so a test doesn't touch the user's
        // settings.
        KSettings::setFilePath(QString::fromStdString(m_dir.file("settings.ini")));
        m_cameras = std::make_unique<KCameraManager>();
        m_manager = std::make_unique<vyrScene_manager>(m_cameras.get());
        m_model = std::make_shared<Model>(m_manager.get());
        m_module = std::make_shared<Module>(m_model);
        const std::string scene = testsupport::fixturePath("scenes/configurator.qsn");
        m_engine.setVersion(9, 0, 0);
        m_engine.setApplicationPath(testsupport::binaryDir() + "/test_configurator");
        m_engine.setSceneFile(scene);
        // The module joins before init and loadScene so that it is present when the scene is
        // loaded.
        m_engine.addModule(m_module);
        ASSERT_EQ(m_engine.init(), VYR_RT_SUCCESS);
        ASSERT_EQ(m_engine.loadScene(scene), VYR_RT_SUCCESS);
        // The manager reads the scene through the api, so the rebuild has to follow loadScene;
        // before it, set() would have no fixture sets to find.
        m_manager->setRenderApi(m_engine.api());
        m_manager->rebuild();
        m_stack = std::make_unique<KUndoStack>();
        // The fixture keeps no pointer to the controller; a test that needs it asks the manager
        // for sceneController().
        auto *controller = new KSceneController;
        controller->setSceneManager(m_manager.get());
        controller->setUndoStack(m_stack.get());
        m_manager->setSceneController(controller);
        m_model->setUndoStack(m_stack.get());
        m_model->clear();
    }

    // Also runs when an assertion in SetUp failed, so it relies on nothing created after the
    // engine, such as the undo stack. The items go while the engine still runs, and the manager
    // drops the api once the engine has stopped.
    void TearDown() override
    {
        m_model->clear();
        m_engine.exit();
        m_manager->setRenderApi(nullptr);
    }

    KModelSetNode *set(const char *name) const
    {
        return m_manager->modelSetManager()->modelSetByName(QString::fromLatin1(name));
    }
    QStringList activeNames() const
    {
        QStringList names;
        for (KModelSetNode *s : m_manager->modelSetManager()->activeModelSets())
            names << s->name();
        return names;
    }
    void flush() { m_engine.api()->events_flush(true); }

    // Product "Lamp" (Base: Body) with the component group "Shade" holding
    // "A" (Shade A: Trim) and "B" (Shade B: no multi-material).
    Product *buildLamp()
    {
        // The material groups are not added here: the model derives them from the multi-materials
        // of the given set. Nothing is activated either.
        Product *lamp = m_model->addProduct(QStringLiteral("Lamp"), set("Base"), m_model->root());
        ProductOptionsGroup *shade = m_model->addProductOptionsGroup(QStringLiteral("Shade"), lamp);
        m_model->addProductOption(QStringLiteral("A"), set("Shade A"), shade);
        m_model->addProductOption(QStringLiteral("B"), set("Shade B"), shade);
        return lamp;
    }

    // Members are destroyed in reverse order, so the stack and the engine go before the model and
    // the managers.
    testsupport::TempDir m_dir;
    std::unique_ptr<KCameraManager> m_cameras;
    std::unique_ptr<vyrScene_manager> m_manager;
    std::shared_ptr<Model> m_model;
    std::shared_ptr<Module> m_module;
    KRTEngine m_engine;
    std::unique_ptr<KUndoStack> m_stack;
};

// A visitor that keeps every visit's default and records the names.
struct Recorder : ProductItemVisitor {
    bool visit(AddProductOptionsGroup *i) override { return note(i); }
    bool visit(MaterialOption *i) override { return note(i); }
    bool visit(MaterialGroup *i) override { return note(i); }
    bool visit(ProductOption *i) override { return note(i); }
    bool visit(ProductOptionsGroup *i) override { return note(i); }
    // The name is noted before enterProducts is looked at, so a product is recorded even when its
    // children are skipped.
    bool visit(Product *i) override { return note(i) && enterProducts; }
    bool visit(ProductGroup *i) override { return note(i); }
    bool note(ProductItem *i)
    {
        names << i->name();
        return true;
    }
    QStringList names;
    bool enterProducts = true;
};

} // namespace configuratortest
