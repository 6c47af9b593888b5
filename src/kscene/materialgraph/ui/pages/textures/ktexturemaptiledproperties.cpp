/*
 * Builds the property page of a tiled texture node and adapts the node's tiles to a Qt item model.
 * create() admits only that node type, buildPage() makes the widgets, connects them and ends in
 * updatePage(), which resets the model and decides whether the bias can be edited. No tiles are
 * cached: the model asks the graph at each call, and opening or reloading casts the node again and
 * gives up when it is not a tiled texture.
 */
#include "kscene/materialgraph/ui/pages/textures/ktexturemaptiledproperties.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QAction>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "vyrcore/kshowinfolder.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/panels/kaccordionwidget.h"
#include "vyrwidgets/panels/kfliplabel.h"

namespace vyrMaterialGraph {

TileModel::TileModel(KTextureMapTiled *node, QObject *parent)
    : QAbstractListModel(parent), m_graph(node ? node->graph() : nullptr), m_node(node ? node->id() : NodeId())
{
}

QVector<KTextureMapTiled::Tile> TileModel::tiles() const
{
    // m_graph is a QPointer and turns null when the graph is destroyed. That, like a lookup that
    // finds no tiled texture, ends in an empty list.
    const auto *node = m_graph ? dynamic_cast<const KTextureMapTiled *>(m_graph->node(m_node)) : nullptr;
    return node ? node->tiles() : QVector<KTextureMapTiled::Tile>();
}

int TileModel::rowCount(const QModelIndex &) const { return tiles().size(); }

int TileModel::columnCount(const QModelIndex &) const { return 3; }

QVariant TileModel::data(const QModelIndex &index, int role) const
{
    const QVector<KTextureMapTiled::Tile> all = tiles();
    if (!index.isValid() || role != Qt::DisplayRole || index.row() < 0 || index.row() >= all.size())
        return {};
    const KTextureMapTiled::Tile &tile = all.at(index.row());
    switch (index.column()) {
    case 0: return QFileInfo(tile.file).fileName();
    case 1: return tile.u;
    case 2: return tile.v;
    default: return {};
    }
}

QVariant TileModel::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return tr("Filename");
    case 1: return tr("U");
    case 2: return tr("V");
    default: return {};
    }
}

KTextureMapTiled::Tile TileModel::tileAt(const QModelIndex &index) const
{
    // A view's index may be older than the node's present list, so the row is checked against a
    // fresh copy: with three tiles, row 3 is already outside.
    const QVector<KTextureMapTiled::Tile> all = tiles();
    if (!index.isValid() || index.row() < 0 || index.row() >= all.size())
        return KTextureMapTiled::Tile{QString(), -1, -1};
    return all.at(index.row());
}

void TileModel::refresh()
{
    // The model holds no rows of its own, so an empty reset pair is enough. A reset also drops the
    // views' current index and selection.
    beginResetModel();
    endResetModel();
}

KTextureMapTiledProperties::KTextureMapTiledProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KTextureMapTiledProperties::create(KShaderNode *node)
{
    return dynamic_cast<KTextureMapTiled *>(node) ? new KTextureMapTiledProperties(node) : nullptr;
}

void KTextureMapTiledProperties::buildPage()
{
    auto *tiled = dynamic_cast<KTextureMapTiled *>(node());
    // Leaves the widget pointers null, which is why updatePage and the slots test the ones they
    // use.
    if (!tiled)
        return;
    m_model = new TileModel(tiled, this);
    m_open = new KToolButton(0, this);
    m_open->setObjectName(QStringLiteral("tilesOpen"));
    m_open->findIcons(QStringLiteral(":ui/project/open_icon"));
    m_open->setToolTip(tr("Open"));
    m_reload = new KToolButton(0, this);
    m_reload->setObjectName(QStringLiteral("tilesReload"));
    m_reload->findSvgIcons(QStringLiteral(":ui/project/refresh_icon"));
    m_reload->setToolTip(tr("Reload"));
    m_label = new KFlipLabel(tr("Texture Tiles"), false, this);
    auto *header = new QHBoxLayout;
    header->addWidget(m_label, 1, Qt::AlignLeft);
    header->addWidget(m_open, 0);
    header->addWidget(m_reload, 0);

    m_list = new KTreeView(this);
    m_list->setObjectName(QStringLiteral("tileList"));
    // The model goes in before the columns are sized: without it the header has no sections, and
    // setSectionResizeMode needs an existing one.
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setColumnWidth(0, 160);
    m_list->setColumnWidth(1, 40);
    m_list->setColumnWidth(2, 40);
    // Only the file name stretches; U and V start at 40 pixels and can be dragged.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_list->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    m_list->setVisible(false);
    // With this policy Qt builds the menu from the list's own actions, so adding the action is
    // enough.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_showAction = new QAction(tr("Show In Explorer"), m_list);
    m_list->addAction(m_showAction);
    addLayout(header);
    addWidget(m_list);

    // The numbers are parameter values, not positions: Elliptic is 5 and there is no 4. updatePage
    // tests for 2 and 3, so both places must agree.
    if (KComboEdit *filter = makeComboBox(parameter(QStringLiteral("filter")),
                                          {{tr("None"), 1}, {tr("Trilinear"), 2}, {tr("Anisotropic"), 3}, {tr("Elliptic"), 5}}))
        addWidget(filter);
    // Null when no float edit comes back; the row is then left out and updatePage skips it.
    m_bias = qobject_cast<KFloatParameterEdit *>(makeFloatParameter(parameter(QStringLiteral("bias"))));
    if (m_bias) {
        m_bias->setRange(-1.f, 1.f);
        m_bias->setLimits(-10.f, 1.f);
        addWidget(m_bias);
    }
    if (showsColorControls()) {
        KAccordionWidget *color = makeSection(tr("Color"), QStringLiteral("color"));
        color->addWidget(makeParameter(QStringLiteral("gain")));
        color->addWidget(makeParameter(QStringLiteral("gamma")));
        addWidget(color);
    }
    if (showsBumpControls()) {
        KAccordionWidget *bump = makeSection(tr("Bump"), QStringLiteral("bump"));
        bump->addWidget(makeParameter(QStringLiteral("bump_height")));
        bump->addWidget(makeParameter(QStringLiteral("normal_map")));
        if (offersApplyBumpToLabels())
            bump->addWidget(makeApplyBumpToLabels());
        addWidget(bump);
    }

    connect(m_open, &KToolButton::clicked, this, &KTextureMapTiledProperties::openTiles);
    connect(m_reload, &KToolButton::clicked, this, &KTextureMapTiledProperties::reloadTiles);
    connect(m_showAction, &QAction::triggered, this, &KTextureMapTiledProperties::showTileInExplorer);
    connect(m_label, &KFlipLabel::clicked, this, &KTextureMapTiledProperties::toggleTileList);
    updatePage();
}

void KTextureMapTiledProperties::updatePage()
{
    if (m_model)
        m_model->refresh();
    if (m_bias) {
        const ShaderParameterPtr filter = parameter(QStringLiteral("filter"));
        const vyr::Variant *value = filter ? filter->value() : nullptr;
        // A missing value counts as 0 and disables the bias. Trilinear (2) and Anisotropic (3)
        // enable it, None (1) and Elliptic (5) do not.
        const int f = value ? value->toInt() : 0;
        m_bias->setEnabled(value && (f == 2 || f == 3));
    }
}

void KTextureMapTiledProperties::openTiles()
{
    auto *tiled = dynamic_cast<KTextureMapTiled *>(node());
    if (!tiled)
        return;
    const QStringList files = tiled->browseTiles(this);
    // An empty choice, or files the node does not take, leaves before pushChange, so no undo step
    // is pushed.
    if (files.isEmpty() || !tiled->setTiles(files))
        return;
    // A step of its own, committed at once, so that the next edit is too.
    pushChange(false, true);
}

void KTextureMapTiledProperties::reloadTiles()
{
    if (auto *tiled = dynamic_cast<KTextureMapTiled *>(node()))
        tiled->reloadTiles();
}

void KTextureMapTiledProperties::showTileInExplorer()
{
    if (!m_model || !m_list)
        return;
    // Without a current row, as after a refresh, tileAt gets an invalid index and returns the
    // empty tile, which the test below stops.
    const KTextureMapTiled::Tile tile = m_model->tileAt(m_list->currentIndex());
    if (!tile.file.isEmpty() && tile.u >= 0 && tile.v >= 0)
        vyr::showInFolder(tile.file);
}

void KTextureMapTiledProperties::toggleTileList()
{
    if (!m_label || !m_list)
        return;
    // The label holds the open state and the list copies it, so the two cannot drift apart.
    m_label->setOpen(!m_label->isOpen());
    m_list->setVisible(m_label->isOpen());
}

} // namespace vyrMaterialGraph
