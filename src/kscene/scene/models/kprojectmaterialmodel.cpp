/*
 * Keeps one row per material the scene uses, sorted by id, and fills in its details as they are
 * needed. Requests to refresh only start timers; when these fire, rebuildRows replaces the row
 * list or flushRefreshQueue re-reads single rows. Thumbnails make a round trip: reading a stale
 * row asks the renderer for a sphere, onSphereRendered stores it, and dataChanged makes the view
 * read again. Lookups by id are binary searches, so the id order of m_entries has to hold. Until
 * initialize has supplied the api and both managers, a rebuild does nothing.
 */
#include "kscene/scene/models/kprojectmaterialmodel.h"

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QIcon>
#include <QtGui/QPainter>

#include <algorithm>
#include <utility>

#include "kscene/materialgraph/core/imaterialmodel.h"
#include "kscene/scene/models/kmaterialmodelfilter.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/commands/kreplacematerialcommand.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kdatastream.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/knames.h"
#include "vyrcore/kundostack.h"

namespace {

// Each request restarts its single-shot timer, so a burst of calls from one piece of work ends in
// one flush or one rebuild.
constexpr int kCoalesceMs = 1;
const char *const kOverlayIcon = ":res/multimaterial_overlay_label.png";

// The first group or part in pre-order that carries the material, outside
// deleted subtrees and inactive model sets.
class KFindObjectVisitor : public KNodeVisitor {
public:
    explicit KFindObjectVisitor(vyr::MaterialId id) : m_id(id) {}

    bool visitCamera(KNode *) override { return false; }
    bool visitAnimation(KNode *) override { return false; }
    bool visitModelSet(KNode *node) override { return !found() && node->asModelSet()->isActive(); }
    bool visitGroup(KNode *node) override { return examine(node); }
    bool visitPart(KNode *node) override { return examine(node); }

    vyr::ObjectId result() const { return m_result; }

private:
    bool found() const { return m_result.isValid(); }
    // True lets the walk go on into the children, false keeps it out of them. Once a match is
    // held, later visits return false at once, so the first hit stands.
    bool examine(KNode *node)
    {
        if (found() || node->isDeleted())
            return false;
        if (node->materialId() != m_id)
            return true;
        // found() tests this id and not a separate flag, so a match without a valid engine object
        // does not end the search; it goes on behind this subtree.
        m_result = vyr::ObjectId(node->firstEngineObjectId());
        return false;
    }

    vyr::MaterialId m_id;
    vyr::ObjectId m_result;
};

// Writes each id as its own text of unsigned decimal digits, with no count in front: id 12 becomes
// "12", and -1 would become "4294967295". An empty list gives an empty array.
QByteArray encodeIds(const QList<vyr::MaterialId> &ids)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const vyr::MaterialId id : ids)
        out << QString::number(uint32_t(id.value));
    return bytes;
}

} // namespace

// As the deleter of SuspendHandle this frees nothing; it only switches rendering back on. The
// handle never owns the model, so the model has to outlive it.
void KProjectMaterialModel::Resume::operator()(KProjectMaterialModel *model) const
{
    if (model)
        model->setSuspended(false);
}

KProjectMaterialModel::KProjectMaterialModel(QObject *parent)
    : QAbstractItemModel(parent), m_placeholder(materialSphereSize)
{
    // A new QPixmap has undefined pixels, so it is cleared before it stands in for spheres that
    // are not rendered yet.
    m_placeholder.fill(Qt::transparent);
    m_entries.reserve(8);
    m_pendingRefresh.reserve(8);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kCoalesceMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &KProjectMaterialModel::flushRefreshQueue);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kCoalesceMs);
    connect(&m_rebuildTimer, &QTimer::timeout, this, &KProjectMaterialModel::rebuildRows);
    m_filter = new KMaterialModelFilter(this);
    // The model listens to its own dataChanged, so a change reaches the material manager whichever
    // method emitted it. The top-left index is enough because emitRowChanged reports one row at a
    // time.
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft) { onOwnDataChanged(topLeft); });
}

// Without this the material manager would keep a provider pointer to a destroyed model.
KProjectMaterialModel::~KProjectMaterialModel() { shutdown(); }

void KProjectMaterialModel::initialize(vyrMaterialGraph::IMaterialManager *materialManager,
                                       vyrScene_manager *sceneManager, vyrRT_api *api, KUndoStack *undoStack)
{
    // On a second call with the same manager the connections below would otherwise exist twice,
    // and each signal would be handled twice.
    if (m_materialManager)
        disconnect(m_materialManager, nullptr, this, nullptr);
    m_materialManager = materialManager;
    m_sceneManager = sceneManager;
    m_api = api;
    m_undoStack = undoStack;
    if (m_materialManager)
        m_materialManager->setMaterialProvider(this);
    // A new start also ends an earlier suspension.
    m_renderingEnabled = true;
    m_renderer = std::make_unique<KSphereRenderer>(api);
    connect(m_renderer.get(), &KSphereRenderer::sphereRendered, this, &KProjectMaterialModel::onSphereRendered);
    if (m_materialManager) {
        connect(m_materialManager, &vyrMaterialGraph::IMaterialManager::materialActivated, this,
                &KProjectMaterialModel::onMaterialActivated);
        connect(m_materialManager, &vyrMaterialGraph::IMaterialManager::materialRenamed, this,
                [this](vyr::MaterialId id) { updateMaterialName(id); });
    }
    // Emitted last, so a listener finds the provider, the renderer and the connections in place.
    emit apiInitialized();
}

void KProjectMaterialModel::shutdown()
{
    // The renderer goes first, so that no sphere arrives while the rows are being cleared. A
    // second call, such as the destructor's after an explicit shutdown, finds null pointers and
    // only resets an empty list.
    if (m_renderer) {
        disconnect(m_renderer.get(), nullptr, this, nullptr);
        m_renderer.reset();
    }
    beginResetModel();
    m_entries.clear();
    endResetModel();
    if (m_materialManager) {
        m_materialManager->setMaterialProvider(nullptr);
        disconnect(m_materialManager, nullptr, this, nullptr);
    }
    // With the api gone rebuildRows returns early, so a rebuild still waiting on its timer cannot
    // fill the rows again.
    m_api = nullptr;
    m_materialManager = nullptr;
}

// ---- rows and their refresh

void KProjectMaterialModel::refreshModel()
{
    // A request made while suspended is dropped, not kept, and resuming starts no rebuild. Whoever
    // resumes the model calls this again if the materials in use may have changed.
    if (m_renderingEnabled)
        m_rebuildTimer.start();
}

void KProjectMaterialModel::refreshMaterial(vyr::MaterialId id)
{
    // Works during a suspension too. The set folds repeats: an id queued five times before the
    // timer fires is refreshed once.
    m_pendingRefresh.insert(id);
    m_refreshTimer.start();
}

void KProjectMaterialModel::refreshAll()
{
    // The queue re-reads names and types later. The direct request covers rows no view is reading,
    // whose stale flag alone would never lead to a render.
    for (const MaterialEntry &entry : m_entries) {
        refreshMaterial(entry.id);
        requestThumbnail(entry.id);
    }
}

// Merges two sequences in the same id order in one pass: the ids in use now and the rows held so
// far. Rows 2, 5, 9 against ids 5, 7, 9 give rows 5, 7, 9, with 7 added and 2 removed. This works
// only while KMaterialIdSet iterates in the order of KMaterialIdLess.
void KProjectMaterialModel::rebuildRows()
{
    if (!m_api || !m_materialManager || !m_sceneManager || !m_renderingEnabled)
        return;
    KMaterialIdSet ids;
    for (const vyr::MaterialId id : m_sceneManager->get_materials_in_use(true, {}))
        ids.insert(id);

    std::vector<MaterialEntry> rows;
    rows.reserve(std::max<size_t>(ids.size(), 8));
    std::vector<vyr::MaterialId> added, removed;
    // This iterator points into m_entries, so nothing called in the loop may change that vector.
    auto old = m_entries.begin();
    for (const vyr::MaterialId id : ids) {
        for (; old != m_entries.end() && KMaterialIdLess()(old->id, id); ++old)
            removed.push_back(old->id);
        if (old != m_entries.end() && old->id == id) {
            // A surviving row keeps its thumbnail and cached names. It is copied, so m_entries
            // stays whole and readable until the swap.
            rows.push_back(*old++);
            continue;
        }
        MaterialEntry entry;
        entry.id = id;
        refreshEntry(entry);
        rows.push_back(std::move(entry));
        added.push_back(id);
    }
    for (; old != m_entries.end(); ++old)
        removed.push_back(old->id);

    // A full reset, even when no id changed: views lose their selection and persistent indexes
    // become invalid.
    beginResetModel();
    m_entries.swap(rows);
    endResetModel();
    // Signalled after the reset, so a listener that looks up an added id finds its row, and a
    // removed id has none.
    for (const vyr::MaterialId id : added)
        emit m_materialManager->materialAdded(id);
    for (const vyr::MaterialId id : removed)
        emit m_materialManager->materialDeleted(id);
}

void KProjectMaterialModel::flushRefreshQueue()
{
    // Taken first: a listener of dataChanged may queue the next round.
    const KMaterialIdSet pending = std::exchange(m_pendingRefresh, KMaterialIdSet());
    m_pendingRefresh.reserve(8);
    for (const vyr::MaterialId id : pending) {
        MaterialEntry *entry = entryFor(id);
        // The material may have left the scene between the request and the timer.
        if (!entry)
            continue;
        refreshEntry(*entry);
        // Both columns are reported, because refreshEntry also drops the cached type name.
        emitRowChanged(rowOf(id), 1);
    }
}

// Re-reads the name and the sub-materials and marks the picture stale, but keeps the old picture,
// so a view shows the last sphere until a new one arrives. The type name is only reset to null;
// typeText fetches it on demand.
void KProjectMaterialModel::refreshEntry(MaterialEntry &entry)
{
    if (!m_materialManager)
        return;
    entry.name = m_materialManager->materialName(entry.id);
    entry.typeName = QString();
    entry.stale = true;
    if (entry.thumbnail.isNull())
        entry.thumbnail = m_placeholder;
    const auto subs = m_materialManager->subMaterials(entry.id);
    entry.multiMaterial = !subs.empty();
    // The set of sub-materials may have changed. A later thumbnail() call finds no picture for a
    // sub-material and asks for a render.
    if (entry.multiMaterial)
        entry.subThumbnails.clear();
}

void KProjectMaterialModel::emitRowChanged(int row, int lastColumn)
{
    // rowOf gives -1 for a material without a row, and then nothing is emitted. A last column of 0
    // covers name and sphere, 1 also the type.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, lastColumn));
}

void KProjectMaterialModel::onOwnDataChanged(const QModelIndex &topLeft)
{
    if (m_materialManager)
        emit m_materialManager->materialDataChanged(materialIdAt(topLeft));
}

// ---- suspension

void KProjectMaterialModel::setSuspended(bool suspended)
{
    // One flag stops both rebuilds and new thumbnail requests, and the renderer is paused along
    // with it. Refreshes of single rows go on.
    m_renderingEnabled = !suspended;
    if (m_renderer)
        m_renderer->setRunning(m_renderingEnabled);
}

// The caller has to keep the handle, since a discarded one resumes the model at once. Suspension
// is a flag and not a count: when handles overlap, the first to go resumes.
KProjectMaterialModel::SuspendHandle KProjectMaterialModel::suspend()
{
    setSuspended(true);
    return SuspendHandle(this);
}

// ---- lookups

int KProjectMaterialModel::rowOf(vyr::MaterialId id) const
{
    // Needs the same order in which rebuildRows laid out the rows. With ids 3, 7, 10, a search for
    // 7 stops at row 1 and matches; a search for 8 stops at row 2, whose id is 10, so the answer
    // is -1.
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const MaterialEntry &e, vyr::MaterialId v) { return KMaterialIdLess()(e.id, v); });
    if (at == m_entries.end() || at->id != id)
        return -1;
    return int(at - m_entries.begin());
}

// The pointer goes into m_entries, so it holds only until the next rebuild or shutdown.
KProjectMaterialModel::MaterialEntry *KProjectMaterialModel::entryFor(vyr::MaterialId id)
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_entries[size_t(row)];
}

// Checks the row against the current size, so an index kept from a longer list gives null. One
// still in range names whichever material has that row now.
const KProjectMaterialModel::MaterialEntry *KProjectMaterialModel::entryAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_entries.size())
        return nullptr;
    return &m_entries[size_t(index.row())];
}

vyr::MaterialId KProjectMaterialModel::materialIdAt(const QModelIndex &index) const
{
    const MaterialEntry *entry = entryAt(index);
    return entry ? entry->id : vyr::MaterialId();
}

QStringList KProjectMaterialModel::materialNames() const
{
    QStringList names;
    for (const MaterialEntry &entry : m_entries)
        names << entry.name;
    return names;
}

// Fetches the type name at the first read and caches it in the mutable field. The multi-material
// text is never cached, so it follows the flag at once. Null and not empty means unfetched, so an
// empty but non-null name is not fetched again.
QString KProjectMaterialModel::typeText(const MaterialEntry &entry) const
{
    if (entry.multiMaterial)
        return tr("Multi-Material");
    if (entry.typeName.isNull() && m_materialManager)
        entry.typeName = m_materialManager->materialTypeName(entry.id);
    return entry.typeName;
}

QString KProjectMaterialModel::typeName(vyr::MaterialId id) const
{
    const int row = rowOf(id);
    return row < 0 ? QString() : typeText(m_entries[size_t(row)]);
}

// Ids without a row are left out, so the result can be shorter than the input and its positions
// need not match.
QModelIndexList KProjectMaterialModel::indexesForMaterials(const QList<vyr::MaterialId> &ids) const
{
    QModelIndexList indexes;
    for (const vyr::MaterialId id : ids) {
        const int row = rowOf(id);
        if (row >= 0)
            indexes << index(row, 0);
    }
    return indexes;
}

QList<vyr::MaterialId> KProjectMaterialModel::materialIdsOf(const QModelIndexList &indexes) const
{
    QList<vyr::MaterialId> ids;
    for (const QModelIndex &at : indexes) {
        // A selected row brings one index per column; counting only column 0 yields its id once.
        const MaterialEntry *entry = at.column() == 0 ? entryAt(at) : nullptr;
        if (entry)
            ids << entry->id;
    }
    return ids;
}

// Turns the first material itself into the multi-material and adds the others to it in list order.
// The list is taken by value because takeFirst shortens it. A single id is accepted and adds
// nothing.
vyr::MaterialId KProjectMaterialModel::createMultiMaterial(QList<vyr::MaterialId> ids)
{
    if (ids.isEmpty() || !ids.first().isValid() || !m_materialManager)
        return vyr::MaterialId();
    const vyr::MaterialId first = ids.takeFirst();
    vyrMaterialGraph::IMaterialModel *graph = m_materialManager->graph(first, findObjectWithMaterial(first));
    if (!graph)
        return vyr::MaterialId();
    graph->setMultiMaterial(true);
    for (const vyr::MaterialId id : ids)
        graph->addSubMaterialFrom(id, 0);
    return graph->materialId();
}

// ---- thumbnails

void KProjectMaterialModel::requestThumbnail(vyr::MaterialId id) const
{
    // A request made while suspended is dropped, but the row stays stale, so the next read after
    // resuming asks again.
    if (m_renderer && m_renderingEnabled)
        m_renderer->addMaterial(id);
}

QPixmap KProjectMaterialModel::thumbnail(vyr::MaterialId id, vyr::MaterialId sub)
{
    MaterialEntry *entry = entryFor(id);
    if (!entry) {
        // Worth asking for even without a row: onSphereRendered hands the picture to the manager
        // before it looks for an entry.
        requestThumbnail(id);
        return m_placeholder;
    }
    if (!sub.isValid()) {
        if (entry->stale)
            requestThumbnail(id);
        return entry->thumbnail;
    }
    const QPixmap pix = entry->subThumbnails.value(sub);
    // Sub-material spheres are requested through their parent, so the request names id and not
    // sub. Setting stale makes data() ask as well. The first read can return a null pixmap here,
    // not the placeholder.
    if (entry->stale || pix.isNull()) {
        entry->stale = true;
        requestThumbnail(id);
    }
    return pix;
}

void KProjectMaterialModel::onSphereRendered(const KMaterialSpherePtr &sphere)
{
    if (!sphere)
        return;
    QPixmap pix = sphere->pixmap();
    // The manager gets the plain sphere, before the overlay is drawn, and also for materials that
    // have no row.
    if (m_materialManager)
        m_materialManager->reloadTexture(vyrMaterialGraph::TextureReload{QString(), sphere->materialId, QVariant::fromValue(pix)});
    // Without a parent the sphere belongs to a row of its own; otherwise it is filed under the
    // parent's row below.
    if (!sphere->parentId.isValid()) {
        MaterialEntry *entry = entryFor(sphere->materialId);
        if (!entry)
            return;
        entry->thumbnail = pix;
        entry->stale = false;
        emitRowChanged(rowOf(sphere->materialId), 0);
        return;
    }
    MaterialEntry *entry = entryFor(sphere->parentId);
    if (!entry)
        return;
    if (entry->multiMaterial) {
        const QIcon overlay = KGlobalIconCache::get(QString::fromLatin1(kOverlayIcon));
        // Painting needs a valid pixmap, and a missing overlay icon just leaves the sphere plain.
        if (!overlay.isNull() && !pix.isNull()) {
            QPainter painter(&pix);
            painter.drawPixmap(0, 0, overlay.pixmap(pix.size(), QIcon::Normal, QIcon::Off));
        }
    }
    entry->subThumbnails.insert(sphere->materialId, pix);
    vyrMaterialGraph::IMaterialModel *graph =
        m_materialManager ? m_materialManager->graph(sphere->parentId, vyr::ObjectId()) : nullptr;
    // Without the graph the active sub-material is unknown. The sphere stays stored, but the row
    // stays stale and unannounced, so a later read asks again.
    if (!graph)
        return;
    if (sphere->materialId == graph->activeSubMaterialId())
        entry->thumbnail = pix;
    // One sphere clears the flag although others may still be on their way; thumbnail() sets it
    // again when it meets a missing one.
    entry->stale = false;
    emitRowChanged(rowOf(sphere->parentId), 0);
}

void KProjectMaterialModel::onMaterialActivated(vyr::MaterialId id, vyr::MaterialId sub)
{
    MaterialEntry *entry = entryFor(id);
    // A sub-material not rendered yet changes nothing here; onSphereRendered puts its sphere on
    // the row when it arrives and is the active one.
    if (!entry || !entry->subThumbnails.contains(sub))
        return;
    entry->thumbnail = entry->subThumbnails.value(sub);
    emitRowChanged(rowOf(id), 0);
}

// ---- material provider

vyr::ObjectId KProjectMaterialModel::findObjectWithMaterial(vyr::MaterialId id) const
{
    // Walks the scene on each call and caches nothing. Without a scene the id returned is invalid.
    KFindObjectVisitor visitor(id);
    if (m_sceneManager && m_sceneManager->root())
        m_sceneManager->root()->accept(visitor);
    return visitor.result();
}

// Answers from the cached name, so a rename shows only after updateMaterialName or a refresh has
// run.
QString KProjectMaterialModel::materialName(vyr::MaterialId id) const
{
    const int row = rowOf(id);
    return row < 0 ? QString() : m_entries[size_t(row)].name;
}

bool KProjectMaterialModel::renameMaterial(vyr::MaterialId id, const QString &name)
{
    const int row = rowOf(id);
    if (row < 0 || !m_materialManager || !m_materialManager->renameMaterial(id, name))
        return false;
    // The entry's name is not written here; updateMaterialName does that, connected to the
    // manager's materialRenamed signal.
    emitRowChanged(row, 0);
    return true;
}

void KProjectMaterialModel::updateMaterialName(vyr::MaterialId id)
{
    MaterialEntry *entry = entryFor(id);
    if (!entry || !m_materialManager)
        return;
    entry->name = m_materialManager->materialName(id);
    entry->typeName = QString();
    emitRowChanged(rowOf(id), 0);
}

bool KProjectMaterialModel::containsMaterialName(const QString &name) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const MaterialEntry &e) { return e.name == name; });
}

QList<vyr::MaterialId> KProjectMaterialModel::materialsWithBaseName(const QString &name) const
{
    // Both sides are stripped, so asking with a numbered name also finds the unnumbered one and
    // its other siblings.
    const QString base = stripTrailingNumber(name);
    QList<vyr::MaterialId> ids;
    for (const MaterialEntry &entry : m_entries) {
        if (stripTrailingNumber(entry.name) == base)
            ids << entry.id;
    }
    return ids;
}

QList<vyr::MaterialId> KProjectMaterialModel::materialIds() const
{
    QList<vyr::MaterialId> ids;
    for (const MaterialEntry &entry : m_entries)
        ids << entry.id;
    return ids;
}

// ---- item model

QModelIndex KProjectMaterialModel::index(int row, int column, const QModelIndex &parent) const
{
    // The list is flat, so nothing lies below a row. Row and column are not checked here; entryAt
    // rejects a row out of range later.
    if (parent.isValid())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex KProjectMaterialModel::parent(const QModelIndex &) const { return QModelIndex(); }

int KProjectMaterialModel::rowCount(const QModelIndex &parent) const
{
    // A row must report no children, or a tree view would show the whole list again below it.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int KProjectMaterialModel::columnCount(const QModelIndex &) const { return 2; }

QVariant KProjectMaterialModel::data(const QModelIndex &index, int role) const
{
    const MaterialEntry *entry = entryAt(index);
    // The two own roles are answered before the null check, so an index without a row gives false
    // and the unsigned form of -1, not an empty variant.
    if (role == MultiMaterialRole)
        return entry ? entry->multiMaterial : false;
    if (role == MaterialIdRole)
        return uint(entry ? uint32_t(entry->id.value) : 0xFFFFFFFFu);
    if (!entry || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    if (index.column() == 0 && role == Qt::DisplayRole)
        return entry->name;
    if (index.column() == 0) {
        // Reading the icon is what drives rendering: a stale row asks for a sphere and shows its
        // old picture until dataChanged makes the view read again.
        if (entry->stale)
            requestThumbnail(entry->id);
        return QIcon(entry->thumbnail);
    }
    if (index.column() == 1 && role == Qt::DisplayRole)
        return typeText(*entry);
    return QVariant();
}

QVariant KProjectMaterialModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Name");
    if (section == 1)
        return tr("Type");
    return QVariant();
}

Qt::ItemFlags KProjectMaterialModel::flags(const QModelIndex &index) const
{
    // The root only takes drops (which it then refuses), as item views expect.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

QStringList KProjectMaterialModel::mimeTypes() const
{
    return {QString::fromLatin1(KMimeTypes::MATERIAL), QString::fromLatin1(KMimeTypes::COLOR)};
}

QMimeData *KProjectMaterialModel::mimeData(const QModelIndexList &indexes) const
{
    const QList<vyr::MaterialId> ids = materialIdsOf(indexes);
    auto *data = new QMimeData;
    // Exactly one material uses the single format; none or several use the other. Indexes of
    // column 1 have already been dropped, so selecting a whole row still counts as one.
    const char *format = ids.size() == 1 ? KMimeTypes::INPROJECT_MATERIAL : KMimeTypes::MULTI_INPROJECT_MATERIAL;
    data->setData(QString::fromLatin1(format), encodeIds(ids));
    return data;
}

bool KProjectMaterialModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    return data && (data->hasFormat(QString::fromLatin1(KMimeTypes::MATERIAL)) ||
                    data->hasFormat(QString::fromLatin1(KMimeTypes::COLOR)));
}

Qt::DropActions KProjectMaterialModel::supportedDropActions() const { return Qt::CopyAction; }

bool KProjectMaterialModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent)
{
    // The parent index is the material dropped onto. A drop between rows comes with an invalid
    // parent and is refused.
    const MaterialEntry *target = entryAt(parent);
    if (!data || !target)
        return false;
    // Colour is tested first, so a payload with both formats is applied as a colour.
    if (data->hasFormat(QString::fromLatin1(KMimeTypes::COLOR)))
        return dropColor(data->data(QString::fromLatin1(KMimeTypes::COLOR)), target->id);
    if (data->hasFormat(QString::fromLatin1(KMimeTypes::MATERIAL)))
        return dropMaterial(data->data(QString::fromLatin1(KMimeTypes::MATERIAL)), target->id);
    return false;
}

bool KProjectMaterialModel::dropColor(const QByteArray &payload, vyr::MaterialId target)
{
    QDataStream in(payload);
    KColor color;
    in >> color;
    // A payload that is not a colour would paint the material black.
    if (!color.isValid())
        return false;
    applyColor({target}, color, color.name());
    return true;
}

vyr::MaterialId KProjectMaterialModel::payloadMaterial(const QByteArray &payload)
{
    QDataStream in(payload);
    QString text;
    vyr::vyrcore::readString(in, text);
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // The cast undoes the one in encodeIds: 4294967295 becomes -1 again. Text that is empty, not a
    // number or beyond 32 bits gives an invalid id.
    return ok && in.status() == QDataStream::Ok ? vyr::MaterialId(int32_t(value)) : vyr::MaterialId();
}

bool KProjectMaterialModel::dropMaterial(const QByteArray &payload, vyr::MaterialId target)
{
    const vyr::MaterialId source = payloadMaterial(payload);
    KReplaceMaterialCommand *command =
        KReplaceMaterialCommand::createForDrop(target, source, m_sceneManager, m_materialManager, this);
    // Settled before the push, so the command on the undo stack already has its final extent.
    if (!command->askLinkDuplicates(nullptr))
        command->keepTargetOnly();
    if (!m_undoStack) {
        // Only the undo stack takes the command over; without one it has to be deleted here.
        delete command;
        return false;
    }
    return m_undoStack->push(command);
}

void KProjectMaterialModel::applyColor(const QList<vyr::MaterialId> &ids, const KColor &color, const QString &colorName)
{
    if (ids.isEmpty() || !m_materialManager)
        return;
    const vyrColor rgb = color.getRGB();
    // This is the material manager's stack, not m_undoStack. The macro makes colouring several
    // materials one undo step.
    KUndoStack *stack = m_materialManager->undoStack();
    if (stack)
        stack->beginMacro(QString());
    for (const vyr::MaterialId id : ids) {
        // A QPointer, because the graph may be destroyed while its colour is set; the second test
        // below catches that before the commit.
        QPointer<vyrMaterialGraph::IMaterialModel> graph = m_materialManager->graph(id, vyr::ObjectId());
        if (!graph)
            continue;
        graph->setMaterialColor(rgb, colorName);
        if (graph)
            graph->commit(true);
    }
    if (stack)
        stack->endMacro();
}
