// The undoable edit behind dropping one material onto another: every part
// that uses the target gets the dropped material, a copy of it, or (with
// Shift) the target turned into a multi-material holding a copy of it.
// Parts of same-named materials may be linked as well.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <vector>

#include "rtapi/values/vyrids.h"
#include "vyrcore/kundocommand.h"

class QWidget;
class vyrScene_manager;
namespace vyrMaterialGraph {
class IMaterialManager;
class IProjectMaterialModel;
} // namespace vyrMaterialGraph

class KReplaceMaterialCommand : public KUndoCommand {
public:
    // The nodes that used one material when the command was made.
    struct MaterialAssignment {
        vyr::MaterialId materialId;
        std::vector<vyr::ObjectId> objectIds;

        // The number of parts that took the material.
        int apply(vyrScene_manager *sceneManager, vyr::MaterialId material) const;
    };

    // Settings of the linking question.
    static constexpr const char *kSettingsGroup = "misc";
    static constexpr const char *kLinkSettingKey = "link_duplicate_materials_on_drop";
    static constexpr const char *kDontShowKey = "ask_link_duplication_materials";

    ~KReplaceMaterialCommand() override;

    static KReplaceMaterialCommand *createForDrop(vyr::MaterialId target, vyr::MaterialId source,
                                                  vyrScene_manager *sceneManager,
                                                  vyrMaterialGraph::IMaterialManager *materialManager,
                                                  const vyrMaterialGraph::IProjectMaterialModel *provider);
    static KReplaceMaterialCommand *createSilent(vyr::MaterialId target, vyr::MaterialId source,
                                                 vyrScene_manager *sceneManager,
                                                 vyrMaterialGraph::IMaterialManager *materialManager);

    bool askLinkDuplicates(QWidget *parent);
    void keepTargetOnly();
    bool hasDuplicates() const { return m_assignments.size() > 1; }

    // False when no part took the material: nothing changed.
    bool undo() override;
    bool redo() override;
    bool hasRedo() const override { return true; }

    vyr::MaterialId newMaterial() const { return m_newMaterial; }
    const std::vector<std::unique_ptr<MaterialAssignment>> &assignments() const { return m_assignments; }
    bool isSilent() const { return m_silent; }

private:
    explicit KReplaceMaterialCommand(vyrScene_manager *sceneManager);

    void appendAssignment(vyr::MaterialId material);
    void notify(const QList<vyr::MaterialId> &ids) const;

    vyr::MaterialId m_newMaterial;
    std::vector<std::unique_ptr<MaterialAssignment>> m_assignments;
    vyrScene_manager *m_sceneManager;
    bool m_silent = false;
};
