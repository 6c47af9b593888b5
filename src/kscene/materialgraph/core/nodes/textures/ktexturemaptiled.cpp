/*
 * Turns one picked image into a list of tiles and carries that list between the node, the engine
 * and its checkpoints. A path goes through siblingFiles to setTiles, where tilenames works out the
 * tiles and the base name; pushParameters writes the list into three engine arrays and
 * pullParameters rebuilds it from them. The tiles are no declared parameter, so push, pull,
 * checkpoint and copy handle them by hand. The icon comes from the first tile, so it is refreshed
 * after the list changes.
 */
#include "kscene/materialgraph/core/nodes/textures/ktexturemaptiled.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QPixmap>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernodecheckpoint.h"
#include "kscene/materialgraph/core/graph/shadereditholder.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/manager/shadereditcompare.h"
#include "kscene/materialgraph/core/parameters/parameterdecls.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/materials/vyrrt_edit_records.h"

namespace vyrMaterialGraph {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("ShaderEditor", text); }

// Type tags that push and pull compare before they cast an array's block, so a block of another
// type is not read as text or integers.
constexpr int32_t kTextArray = 0x800A;
constexpr int32_t kIntArray = 0x8006;

} // namespace

class KTextureMapTiled::TiledCheckpoint : public KShaderNodeCheckpoint {
public:
    explicit TiledCheckpoint(const KTextureMapTiled *node)
        : KShaderNodeCheckpoint(node), m_tiles(node->m_tiles), m_baseName(node->m_baseName)
    {
    }
    void restore() override
    {
        // The icon is drawn from m_tiles, so it is refreshed last, once the list is back.
        KShaderNodeCheckpoint::restore();
        if (auto *n = dynamic_cast<KTextureMapTiled *>(node())) {
            n->m_tiles = m_tiles;
            n->m_baseName = m_baseName;
            n->refreshIcon(false);
        }
    }

private:
    QVector<Tile> m_tiles;
    QString m_baseName;
};

KTextureMapTiled::KTextureMapTiled(KShaderGraph *graph, const KShaderType *type) : KShaderNode(graph, type) {}

KShaderNode *KTextureMapTiled::create(KShaderGraph *graph, const KShaderType *type)
{
    return new KTextureMapTiled(graph, type);
}

QString KTextureMapTiled::textureFile() const { return m_tiles.isEmpty() ? QString() : m_tiles.first().file; }

// A missing file gives an empty sibling list, which setTiles refuses, so the old tiles stay.
bool KTextureMapTiled::setTextureFile(const QString &path) { return !path.isEmpty() && setTiles(siblingFiles(path)); }

bool KTextureMapTiled::browseTextureFile()
{
    if (!setTiles(browseTiles(nullptr)))
        return false;
    // Only an empty name is filled, so a name already given survives a new choice of files.
    if (name().isEmpty())
        setName(m_baseName);
    return true;
}

QStringList KTextureMapTiled::browseTiles(QWidget *parent)
{
    auto *manager = qobject_cast<KMaterialManager *>(materialManager());
    return siblingFiles(manager ? manager->openTextureDialog(parent) : QString());
}

QStringList KTextureMapTiled::siblingFiles(const QString &path)
{
    const QFileInfo chosen(path);
    if (path.isEmpty() || !chosen.exists())
        return {};
    QStringList out{path};
    const QFileInfoList entries =
        chosen.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Entries are compared by file name alone, which is enough within one folder, so the chosen
    // file is not listed twice. No extension is filtered here; picking the files that belong
    // together is left to tilenames::tilesOf.
    for (const QFileInfo &entry : entries)
        if (entry.fileName() != chosen.fileName())
            out.append(entry.filePath());
    return out;
}

bool KTextureMapTiled::setTiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    QString base = m_baseName;
    m_tiles = tilenames::tilesOf(paths, base);
    m_baseName = base;
    // The switch is only turned on here: a later set without "normal" in its name leaves it as it
    // is.
    if (tilenames::namesNormalMap(m_baseName))
        m_normalMap = true;
    refreshIcon(false);
    notifyChanged();
    return true;
}

void KTextureMapTiled::refreshIcon(bool reload)
{
    if (m_tiles.isEmpty())
        setIcon(QPixmap());
    else
        loadTexture(m_tiles.first().file, reload);
}

void KTextureMapTiled::reloadTiles()
{
    if (vyrRT_api *api = renderApi())
        for (const Tile &tile : qAsConst(m_tiles))
            api->texture_reload(tile.file.toUtf8().constData());
    refreshIcon(true);
}

void KTextureMapTiled::declareParameters()
{
    using P = ShaderParameter;
    QList<ShaderParameterDecl> decls;
    auto add = [&decls](const char *id, const QString &label, vyr::Variant *holder) -> ShaderParameterDecl & {
        return appendParameter(decls, id, label, holder).setEngineBacked();
    };
    add("gain", tr("Brightness"), field(&m_gain)).addFlags(P::Varying | P::NoBump);
    add("gamma", tr("Texture Gamma"), field(&m_gamma)).addFlags(P::NoBump);
    add("bias", tr("Filter Bias"), field(&m_bias));
    add("filter", tr("Filtering"), field(&m_filter));
    add("bump_height", tr("Bump Height"), field(&m_bumpHeight)).addFlags(P::Bump);
    add("normal_map", tr("Normal Map"), field(&m_normalMap)).addFlags(P::Bump);
    addParameters(decls);
}

void KTextureMapTiled::pushParameters()
{
    KShaderNode::pushParameters();
    ShaderEditHolder *holder = editHolder();
    vyrShader_edit_parm *files = holder ? holder->find("textures") : nullptr;
    vyrShader_edit_parm *us = holder ? holder->find("tileu") : nullptr;
    vyrShader_edit_parm *vs = holder ? holder->find("tilev") : nullptr;
    // The three arrays are parallel, so nothing is touched unless all of them exist with the
    // expected types.
    if (files && us && vs && files->type == kTextArray && us->type == kIntArray && vs->type == kIntArray) {
        const uint32_t n = uint32_t(m_tiles.size());
        if (resizeTextArray(*files, n) && resizeArray(*us, n, sizeof(int32_t)) && resizeArray(*vs, n, sizeof(int32_t))) {
            // The blocks are fetched after the resizing, which may have moved them. Tiles (0,0)
            // and (1,0) give u = {0, 1} and v = {0, 0}, in the order of the files.
            auto *u = static_cast<int32_t *>(us->block());
            auto *v = static_cast<int32_t *>(vs->block());
            for (uint32_t i = 0; i < n; ++i) {
                const Tile &tile = m_tiles[int(i)];
                setTextElement(*files, i, tile.file.toUtf8().constData());
                u[i] = tile.u;
                v[i] = tile.v;
            }
        }
    }
    // Set on every push, whether or not the arrays were found; it has no member or declared
    // parameter behind it.
    setEngineBool("clamp", true);
}

void KTextureMapTiled::pullParameters()
{
    KShaderNode::pullParameters();
    ShaderEditHolder *holder = editHolder();
    const vyrShader_edit_parm *files = holder ? holder->find("textures") : nullptr;
    const vyrShader_edit_parm *us = holder ? holder->find("tileu") : nullptr;
    const vyrShader_edit_parm *vs = holder ? holder->find("tilev") : nullptr;
    // The list is emptied first, so a shader without the three arrays, or with other types in
    // them, leaves the node without tiles.
    m_tiles.clear();
    if (files && us && vs && files->type == kTextArray && us->type == kIntArray && vs->type == kIntArray) {
        // Arrays of unequal lengths are read up to the shortest.
        const uint32_t n = std::min({files->block_count(), us->block_count(), vs->block_count()});
        auto *const *f = static_cast<char *const *>(files->block());
        const auto *u = static_cast<const int32_t *>(us->block());
        const auto *v = static_cast<const int32_t *>(vs->block());
        // A null block stops the loop before the first tile. With 4 files, 4 columns and 3 rows, n
        // is 3 and the last file is dropped.
        for (uint32_t i = 0; f && u && v && i < n; ++i)
            m_tiles.push_back(Tile{engineFilePath(f[i]), u[i], v[i]});
    }
    // A lone file that follows neither scheme is named as setTiles names it.
    if (!m_tiles.isEmpty() && tilenames::tilingType(m_tiles.first().file, m_baseName) == tilenames::NoTiling
        && m_tiles.size() == 1)
        m_baseName = QFileInfo(m_tiles.first().file).fileName().section(QLatin1Char('.'), 0, 0);
    refreshIcon(false);
}

KShaderNode::Checkpoint *KTextureMapTiled::makeCheckpoint() const { return new TiledCheckpoint(this); }

void KTextureMapTiled::copyValuesFrom(KShaderNode *other)
{
    // The base copy runs for whatever node is given; tiles are taken only from another tiled node.
    KShaderNode::copyValuesFrom(other);
    if (auto *tiled = dynamic_cast<KTextureMapTiled *>(other)) {
        m_tiles = tiled->m_tiles;
        m_baseName = tiled->m_baseName;
        refreshIcon(false);
    }
}

} // namespace vyrMaterialGraph
