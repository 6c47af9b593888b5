// The viewer's document over the real engine on the studio fixture scene:
// the studio manager as the program wires it, with every manager it uses.
#pragma once

#include <memory>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include "kscene/hdri/files/environmentmodule.h"
#include "kscene/hdri/ienvmanager.h"
#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/kimagestylemanager.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kcameranode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/studiosmodule.h"
#include "rtapi/api/vyrrt_api.h"
#include "studiofixture.h"
#include "support/qtapp.h"
#include "viewer/document/kengine.h"
#include "viewer/document/viewerscene.h"
#include "vyrcore/ksettings.h"
#include "vyrcore/kundostack.h"

namespace studiofixture {

class ViewerDocument {
public:
    ViewerDocument()
    {
        testsupport::widgetApp();
        KSettings::setFilePath(QString::fromStdString(dir.file("settings.ini")));
        scene = std::make_unique<viewer::Scene>();
    }
    ~ViewerDocument()
    {
        scene.reset();
        KSettings::setFilePath(QString());
    }

    bool load(const std::string &text)
    {
        const std::string path = dir.file("scene" + std::to_string(++loads) + ".qsn");
        testsupport::writeFile(path, text);
        return scene->loadScene(QString::fromStdString(path));
    }
    // Lets the engine's feedback reach the modules and the managers.
    // The engine's queue is drained before and between the waits: a busy
    // machine may take longer than any fixed wait to handle a switch.
    void settle(int ms = 60)
    {
        vyrRT_api *api = scene ? scene->renderApi() : nullptr;
        for (int i = 0; i < 3; ++i) {
            if (api)
                api->events_flush(true);
            QTest::qWait(ms / 3);
        }
    }

    studios::StudioManager &manager() { return *scene->studioManager(); }
    studios::StudiosModule &module() { return *scene->engine()->studiosModule(); }
    vyr::EnvironmentModule &environments() { return *scene->engine()->environmentModule(); }
    vyr::ImageStyleModule &styles() { return *scene->engine()->imageStyleModule(); }
    KUndoStack &undo() { return *scene->undoStack(); }
    int32_t activeCamera()
    {
        KCameraNode *node = scene->cameraManager()->activeCamera();
        return node ? node->objectId().value : -1;
    }

    testsupport::TempDir dir;
    int loads = 0;
    std::unique_ptr<viewer::Scene> scene;
};

} // namespace studiofixture
