// What the viewer offers the cutaway material: exclude lists over the
// scene's object ids with the objects' names, a dialog that chooses parts
// (item kind 1) and groups (kind 2), and selecting the listed objects.
#pragma once

#include "kscene/materialgraph/core/manager/icutawayhost.h"

class vyrScene_manager;

namespace viewer {

class CutawayHost : public vyrMaterialGraph::ICutawayContext, public vyrMaterialGraph::IObjectSelectionProvider {
public:
    // The scene manager is not owned and outlives the host.
    explicit CutawayHost(vyrScene_manager *scene);
    ~CutawayHost() override;

    std::unique_ptr<vyrMaterialGraph::IExcludeList> createExcludeList() override;
    std::unique_ptr<vyrMaterialGraph::IObjectSelectionDialog> createSelectionDialog(const QString &title) override;
    void selectObjects(const QList<int> &ids) override;
    // The viewer keeps nothing open while a list shows.
    void begin() override {}
    void end() override {}

private:
    vyrScene_manager *m_scene;
};

} // namespace viewer
