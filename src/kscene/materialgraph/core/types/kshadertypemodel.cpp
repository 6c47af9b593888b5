/*
 * Holds the node types and shows them as a tree of folders. The constructor makes the folders
 * first, then registers the catalogue group by group; a registered type goes into the name lookup
 * and, unless hidden, gets a row in the folder of its category. Types are owned by the model,
 * while rows carry a pointer or the engine name. Lookups by name can add types later, from the
 * engine's definitions. Visitors read the tree through accept, and views through the usual item
 * model calls and the drag data.
 */
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/shadertypepayload.h"

#include <deque>

#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QMimeData>
#include <QtGui/QIcon>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/builtincatalogue.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/kmimetypes.h"

namespace vyrMaterialGraph {

namespace {

// Must equal the context written in the folder table's translation marks, or the titles are not
// found in a translation.
const char kContext[] = "vyrMaterialGraph::KShaderTypeModel";

QString title(const char *text) { return QCoreApplication::translate(kContext, text); }

// A type's row reads its icon when a view first shows it: a manager per
// document builds the whole catalogue, and most icons are never seen.
class TypeItem : public QStandardItem {
public:
    // The pointer stays good because m_owned holds the type; the label is copied into the item.
    TypeItem(const KShaderType *type) : QStandardItem(type->label()), m_type(type) {}
    QVariant data(int role) const override
    {
        if (role == Qt::DecorationRole) {
            // Kept: views ask at every repaint, and an icon keeps its
            // scaled pixmaps.
            if (m_icon.isNull())
                m_icon = QIcon(m_type->icon());
            return m_icon;
        }
        return QStandardItem::data(role);
    }

private:
    const KShaderType *m_type;
    mutable QIcon m_icon;
};

// Equal neighbours count as sorted, and so does a folder with fewer than two rows.
bool sortedByText(const QStandardItem *folder)
{
    for (int row = 1; row < folder->rowCount(); ++row)
        if (folder->child(row)->text().compare(folder->child(row - 1)->text(), Qt::CaseSensitive) < 0)
            return false;
    return true;
}

// A folder's rows stay sorted by label (a stable sort: equal ones keep their
// order); one sorted already takes the row where that sort would put it.
void insertSorted(QStandardItem *folder, QStandardItem *item)
{
    // Subfolders are rows too, so this sort moves them along with the types.
    if (!sortedByText(folder)) {
        folder->appendRow(item);
        folder->sortChildren(0, Qt::AscendingOrder);
        return;
    }
    const QString label = item->text();
    int low = 0, high = folder->rowCount();
    // Finds the first row whose label is greater. For "C" into A, C, C, D: row 2 is not greater,
    // so low becomes 3; row 3 is, so high becomes 3, and the item goes in after the equal ones.
    while (low < high) {
        const int mid = (low + high) / 2;
        if (label.compare(folder->child(mid)->text(), Qt::CaseSensitive) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    folder->insertRow(low, item);
}

// With translated false the title is shown as written, as for "Debug".
struct FolderEntry {
    const char *title;
    int32_t subcategory;
    bool translated;
};

struct TopFolderEntry {
    const char *title;
    int32_t category;
    std::vector<FolderEntry> children;
};

// The marks in the table just make the strings known to the translation tools; buildFolders does
// the lookup. Order here is the order of the folders in the tree.
const std::vector<TopFolderEntry> &folderTree()
{
    static const std::vector<TopFolderEntry> tree = {
        {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Materials"), CategoryMaterials,
         {{QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Basic"), SubcategoryBasic, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Advanced"), SubcategoryAdvanced, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Light Sources"), SubcategoryLightSources, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Special"), SubcategorySpecial, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Miscellaneous"), SubcategoryMiscellaneous, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Experimental"), SubcategoryExperimental, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Legacy"), SubcategoryLegacy, true},
          {"Debug", SubcategoryDebug, false}}},
        {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Geometry"), CategoryGeometry,
         {{"Debug", SubcategoryDebug, false}}},
        {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Textures"), CategoryTextures,
         {{QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Image Textures"), SubcategoryImageTextures, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "2D Textures"), Subcategory2DTextures, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "3D Textures"), Subcategory3DTextures, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Experimental"), SubcategoryExperimental, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Legacy"), SubcategoryLegacy, true},
          {"Debug", SubcategoryDebug, false}}},
        {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Animation"), CategoryAnimation, {}},
        {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Utilities"), CategoryUtilities,
         {{QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Experimental"), SubcategoryExperimental, true},
          {QT_TRANSLATE_NOOP("vyrMaterialGraph::KShaderTypeModel", "Legacy"), SubcategoryLegacy, true},
          {"Debug", SubcategoryDebug, false}}},
    };
    return tree;
}

QStandardItem *makeFolderItem(const QString &text, KNodeCategory category)
{
    auto *item = new QStandardItem(text);
    // No drag flag, unlike the rows of types.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(QVariant::fromValue(category), KShaderTypeModel::CategoryRole);
    // Kind 0 is a folder and 1 a type; accept and typeNameAt tell the rows apart by it.
    item->setData(0, KShaderTypeModel::ItemKindRole);
    return item;
}

} // namespace

KShaderTypeModel::KShaderTypeModel(vyrRT_api *api) : m_api(api)
{
    // Must run before the registration, which looks up each visible type's folder.
    buildFolders();
    registerBuiltinTypes();
}

KShaderTypeModel::~KShaderTypeModel()
{
    // Items first: they hold no types, but views may still ask them.
    clear();
}

vyrScene *KShaderTypeModel::scene() const { return m_api ? m_api->scene_get() : nullptr; }

// Without a parent the folder goes to the top level. It is also entered under its category pair,
// where registration finds it.
QStandardItem *KShaderTypeModel::addFolder(QStandardItem *parent, const QString &text, KNodeCategory category)
{
    QStandardItem *item = makeFolderItem(text, category);
    if (parent)
        parent->appendRow(item);
    else
        appendRow(item);
    m_folders.insert(category, item);
    return item;
}

void KShaderTypeModel::buildFolders()
{
    for (const TopFolderEntry &top : folderTree()) {
        QStandardItem *folder = addFolder(nullptr, title(top.title), KNodeCategory(top.category, 0));
        for (const FolderEntry &sub : top.children)
            addFolder(folder, sub.translated ? title(sub.title) : QString::fromLatin1(sub.title),
                      KNodeCategory(top.category, sub.subcategory));
    }
    // Root and label composite types get folders outside the tree. Their rows have a place but
    // never appear in a view, and the folders are owned by m_detachedFolders, not by the model.
    for (int32_t category : {int32_t(CategoryRoot), int32_t(CategoryLabelComposite)}) {
        m_detachedFolders.emplace_back(makeFolderItem(QStringLiteral("Hidden"), KNodeCategory(category, 0)));
        m_folders.insert(KNodeCategory(category, 0), m_detachedFolders.back().get());
    }
}

const KShaderType *KShaderTypeModel::registerShaderType(const ShaderTypeDescriptor &descriptor)
{
    // Aliases are keys of the same lookup, so a name already used as an alias is refused too. The
    // first registration stays, and the caller gets that type.
    if (const KShaderType *existing = m_types.value(descriptor.name)) {
        qWarning() << "Trying to register same shader" << descriptor.name << "twice.";
        return existing;
    }
    // A separate heap object per type, so the pointers held by rows, nodes and the lookup do not
    // move when more are added.
    m_owned.push_back(std::make_unique<KShaderType>(descriptor, scene()));
    const KShaderType *type = m_owned.back().get();
    m_types.insert(type->name(), type);
    // The alias list ends with a null entry; a null list means no aliases.
    for (const char *const *alias = type->aliases(); alias && *alias; ++alias)
        m_types.insert(QString::fromLatin1(*alias), type);

    // Hidden types can still be found by name; they just get no row.
    if (!type->isHidden()) {
        auto *item = new TypeItem(type);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        item->setData(type->name(), TypeNameRole);
        item->setData(1, ItemKindRole);
        if (QStandardItem *folder = m_folders.value(type->category())) {
            // The folder takes ownership of the item.
            insertSorted(folder, item);
        } else {
            qDebug() << "vyrMaterialGraph::KShaderTypeModel::registerShaderType" << 239 << "This should not happen"
                     << type->name();
            appendRow(item);
        }
    }
    return type;
}

// Falls back to the engine for a name that is not registered and registers what it finds, so the
// next call ends at the lookup. The result is null when the engine has no such definition.
const KShaderType *KShaderTypeModel::typeByName(const QString &name)
{
    if (const KShaderType *type = m_types.value(name))
        return type;
    const vyrShader_definition *definition = engineDefinition(scene(), name.toUtf8());
    if (!definition)
        return nullptr;
    // Must outlive the registration below, because the descriptor holds just a pointer to its
    // text.
    const QByteArray label = engineDefinitionName(definition);
    ShaderTypeDescriptor d;
    d.category = CategoryMaterials;
    d.subcategory = SubcategoryMiscellaneous;
    // Hidden, so that looking up a name does not add a row to the tree.
    d.flags = TypeHidden;
    d.name = name;
    d.label = label.constData();
    d.nodeFactory = &KShaderNode::create;
    return registerShaderType(d);
}

// Walks the tree breadth first: a folder's own types are reported before anything in its
// subfolders. The visitor gets begin first and end last, even if no folder is entered.
void KShaderTypeModel::accept(IVisitor *visitor, KNodeCategory start) const
{
    if (!visitor)
        return;
    visitor->model = this;
    visitor->begin(start);
    std::deque<QStandardItem *> queue;
    // A detached or unknown folder is no starting point; the walk then covers the whole top level.
    if (QStandardItem *folder = m_folders.value(start); folder && folder->model() == this)
        queue.push_back(folder);
    else
        for (int r = 0; r < rowCount(); ++r)
            queue.push_back(item(r));
    while (!queue.empty()) {
        QStandardItem *folder = queue.front();
        queue.pop_front();
        if (!folder || !folder->hasChildren())
            continue;
        const KNodeCategory category = folder->data(CategoryRole).value<KNodeCategory>();
        // A refusal skips the folder with everything below it, as its subfolders are never queued.
        if (!visitor->enterFolder(category, folder->text(), folder->index()))
            continue;
        for (int r = 0; r < folder->rowCount(); ++r) {
            QStandardItem *child = folder->child(r);
            // Subfolders wait in the queue, so the visitor is never inside two folders at once.
            if (child->data(ItemKindRole).toInt() == 0) {
                queue.push_back(child);
                continue;
            }
            const KShaderType *type = m_types.value(child->data(TypeNameRole).toString());
            if (type && !type->isHidden())
                visitor->visitType(type, child->index());
        }
    }
    visitor->end();
}

// A type's row, an empty folder and an invalid index all give the pair (0, 0).
KNodeCategory KShaderTypeModel::categoryAt(const QModelIndex &index) const
{
    QStandardItem *it = itemFromIndex(index);
    if (!it || !it->hasChildren())
        return KNodeCategory();
    return it->data(CategoryRole).value<KNodeCategory>();
}

QModelIndex KShaderTypeModel::indexOfCategory(KNodeCategory category) const
{
    QStandardItem *folder = m_folders.value(category);
    // Detached folders are in the lookup but have no index in this model, so they give an invalid
    // one.
    return folder && folder->model() == this ? folder->index() : QModelIndex();
}

QString KShaderTypeModel::typeNameAt(const QModelIndex &index) const
{
    QStandardItem *it = itemFromIndex(index);
    if (!it || it->data(ItemKindRole).toInt() != 1)
        return QString();
    return it->data(TypeNameRole).toString();
}

// Judged by the rows it holds, so an empty folder is not one here.
bool KShaderTypeModel::isFolder(const QModelIndex &index) const
{
    QStandardItem *it = itemFromIndex(index);
    return it && it->hasChildren();
}

QStringList KShaderTypeModel::mimeTypes() const { return {QString::fromLatin1(KMimeTypes::SHADER_TYPE)}; }

QMimeData *KShaderTypeModel::mimeData(const QModelIndexList &indexes) const
{
    // Exactly one row can be dragged; null means there is nothing to drag.
    if (indexes.size() != 1 || !indexes.first().isValid())
        return nullptr;
    auto *mime = new QMimeData;
    // Just the engine name travels, so the receiver has to look the type up again.
    mime->setData(QString::fromLatin1(KMimeTypes::SHADER_TYPE),
                  encodeShaderTypePayload(indexes.first().data(TypeNameRole).toString()));
    return mime;
}

void KShaderTypeModel::registerGroup(int group)
{
    // Goes through the whole catalogue for one group; within it the catalogue's order is kept,
    // which also settles the order of equal labels in a folder.
    for (size_t i = 0; i < catalogue::entryCount(); ++i) {
        const catalogue::CatalogueEntry &e = catalogue::entry(i);
        if (int(e.group) == group)
            registerShaderType(catalogue::descriptorOf(e));
    }
}

void KShaderTypeModel::registerBuiltinTypes()
{
    // The order matters where two entries share a name: the one registered first is kept.
    registerMaterialTypes();
    registerTextureTypes();
    registerUtilityTypes();
    registerAnimationTypes();
    registerGeometryTypes();
    registerGroup(int(catalogue::CatalogueGroup::Builtin));
}

void KShaderTypeModel::registerMaterialTypes() { registerGroup(int(catalogue::CatalogueGroup::Material)); }
void KShaderTypeModel::registerTextureTypes() { registerGroup(int(catalogue::CatalogueGroup::Texture)); }
void KShaderTypeModel::registerUtilityTypes() { registerGroup(int(catalogue::CatalogueGroup::Utility)); }
void KShaderTypeModel::registerAnimationTypes() { registerGroup(int(catalogue::CatalogueGroup::Animation)); }
void KShaderTypeModel::registerGeometryTypes() { registerGroup(int(catalogue::CatalogueGroup::Geometry)); }

} // namespace vyrMaterialGraph
