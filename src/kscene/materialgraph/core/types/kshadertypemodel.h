// The register of all node types and their category tree: folders are the
// node categories, leaves the types. Types are found by engine name or
// alias; engine shaders the catalogue does not know are registered, hidden,
// the first time they are asked for. The model owns its types.
#pragma once

#include <memory>
#include <vector>

#include <QtCore/QHash>
#include <QtGui/QStandardItemModel>

#include "kscene/materialgraph/core/types/knodecategory.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/shadertypedescriptor.h"

class vyrRT_api;
struct vyrScene;

namespace vyrMaterialGraph {

class KShaderTypeModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Role {
        TypeNameRole = Qt::UserRole + 2,
        CategoryRole = Qt::UserRole + 3,
        ItemKindRole = Qt::UserRole + 4,
    };

    class IVisitor {
    public:
        virtual ~IVisitor() = default;
        virtual void begin(KNodeCategory start) {}
        // False skips the folder's contents.
        virtual bool enterFolder(KNodeCategory category, const QString &title, const QModelIndex &index)
        {
            return true;
        }
        virtual void visitType(const KShaderType *type, const QModelIndex &index) = 0;
        virtual void end() {}

        // Set by the walk before it starts.
        const KShaderTypeModel *model = nullptr;
    };

    // Shader definitions are read from the facade's scene; without a facade
    // (or a scene) no output type is read and no type is made on demand.
    explicit KShaderTypeModel(vyrRT_api *api);
    ~KShaderTypeModel() override;

    // A second registration of a name (or alias) is refused with a warning
    // and answers the type already registered.
    const KShaderType *registerShaderType(const ShaderTypeDescriptor &descriptor);
    const KShaderType *typeByName(const QString &name);

    // Breadth-first from the folder of `start` (every top-level folder when
    // there is none); hidden types are not visited.
    void accept(IVisitor *visitor, KNodeCategory start) const;

    KNodeCategory categoryAt(const QModelIndex &index) const;
    QModelIndex indexOfCategory(KNodeCategory category) const;
    QString typeNameAt(const QModelIndex &index) const;
    bool isFolder(const QModelIndex &index) const;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

    // The catalogue, in its order.
    void registerBuiltinTypes();
    void registerMaterialTypes();
    void registerTextureTypes();
    void registerUtilityTypes();
    void registerAnimationTypes();
    void registerGeometryTypes();

private:
    void buildFolders();
    QStandardItem *addFolder(QStandardItem *parent, const QString &title, KNodeCategory category);
    void registerGroup(int group);
    vyrScene *scene() const;

    vyrRT_api *m_api;
    QHash<KNodeCategory, QStandardItem *> m_folders;
    QHash<QString, const KShaderType *> m_types;
    std::vector<std::unique_ptr<KShaderType>> m_owned;
    // The folders that never join the tree.
    std::vector<std::unique_ptr<QStandardItem>> m_detachedFolders;
};

} // namespace vyrMaterialGraph
