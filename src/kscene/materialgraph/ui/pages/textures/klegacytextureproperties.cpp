/*
 * Provides two pages for legacy texture nodes, one for image maps and one for 2D procedural
 * textures. Both edit the mapping through a KMapping2DLegacyEdit bound to the node's own mapping
 * object, whose valueChanged is wired to push. The image page fetches its node again in each
 * action and does nothing if the cast fails. Its other editors are kept by parameter name, so that
 * buildPage can place them and updatePage can show or hide them according to the node's state.
 */
#include "kscene/materialgraph/ui/pages/textures/klegacytextureproperties.h"

#include <QtCore/QSet>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/ui/editors/kparameteredit.h"
#include "kscene/materialgraph/core/nodes/textures/k2dlegacynode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemaplegacy.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dlegacyedit.h"
#include "kscene/materialgraph/ui/pages/textures/legacytextureupgrade.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"

namespace vyrMaterialGraph {

namespace {

KTextureMapLegacy *legacyOf(KShaderNode *node) { return dynamic_cast<KTextureMapLegacy *>(node); }

} // namespace

KTexturePropLegacy::KTexturePropLegacy(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KTexturePropLegacy::create(KShaderNode *node)
{
    return legacyOf(node) ? new KTexturePropLegacy(node) : nullptr;
}

// Gives null for a name whose editor was not made, which is normal: the inline and full pages make
// different sets. Callers that use the result as a widget must allow for that.
QWidget *KTexturePropLegacy::editor(const char *name) const { return m_editors.value(QLatin1String(name)); }

void KTexturePropLegacy::buildPage()
{
    KTextureMapLegacy *legacy = legacyOf(node());
    if (!legacy)
        return;
    m_fileDisplay = new KFileNameDisplay(QString(), isInline() ? 7 : 3, this);
    m_fileDisplay->setObjectName(QStringLiteral("legacyTextureFile"));
    m_fileDisplay->setOpenToolTip(tr("Load new texture"));
    m_fileDisplay->setRefreshToolTip(tr("Reload texture"));
    m_fileDisplay->setAcceptDrops(true);
    m_fileDisplay->setDropPattern(KMaterialManager::imageFileFilter());
    // Makes an editor and records it under its parameter name without placing it on the page, so
    // the layout order can differ from the order of creation.
    auto make = [this](const char *name, QLabel *label = nullptr) {
        QWidget *w = makeParameter(QLatin1String(name), label);
        if (w) {
            w->setObjectName(QLatin1String(name));
            m_editors.insert(QLatin1String(name), w);
        }
        return w;
    };
    if (isInline()) {
        addWidget(m_fileDisplay);
        make("blend_color");
        // The blend switch stands where the colour editor's label would.
        if (QWidget *colour = make("default_color"))
            addWidget(colour);
        if (QWidget *blend = editor("blend_color")) {
            blend->setParent(this);
            addWidget(blend);
        }
    } else {
        // These are made ahead of the layout because "repeat" goes into the mapping editor's grid,
        // while the others follow below the mapping.
        for (const char *name : {"repeat", "bump_height", "brightness", "contrast", "is_normalmap"})
            make(name);
        m_mappingEdit = new KMapping2DLegacyEdit(&legacy->legacyMapping(), this);
        m_upgrade = new QToolButton(this);
        m_upgrade->setObjectName(QStringLiteral("upgradeToNewNode"));
        m_upgrade->setText(tr("Upgrade To New Node"));
        addWidget(m_upgrade, 0, Qt::AlignHCenter);
        // The returned id is dropped here; the new node is announced through showNode instead.
        connect(m_upgrade, &QToolButton::clicked, this, [this] { upgradeToNewNode(); });
        addWidget(m_fileDisplay);
        addOpacityMapMode();
        m_mappingEdit->addToGrid(editor("repeat"), 0, 1);
        m_mappingEdit->addToGrid(makeSync(), 2, 0);
        addWidget(m_mappingEdit);
        for (const char *name : {"bump_height", "brightness", "contrast", "is_normalmap"})
            if (QWidget *w = editor(name))
                addWidget(w);
        connect(m_mappingEdit, &KMapping2DLegacyEdit::valueChanged, this, &KShaderProperties::push);
    }
    connect(m_fileDisplay, &KFileNameDisplay::openClicked, this, &KTexturePropLegacy::loadTexture);
    connect(m_fileDisplay, &KFileNameDisplay::refreshClicked, this, &KTexturePropLegacy::refreshTexture);
    connect(m_fileDisplay, &KFileNameDisplay::removeClicked, this, &KTexturePropLegacy::removeTexture);
    connect(m_fileDisplay, &KFileNameDisplay::filenameDropped, this, &KTexturePropLegacy::textureDropped);
}

void KTexturePropLegacy::updatePage()
{
    KTextureMapLegacy *legacy = legacyOf(node());
    if (!legacy || !m_fileDisplay)
        return;
    m_fileDisplay->setFilename(legacy->textureFile());
    // The inline page has no mapping editor and no colour or bump settings, so the file name is
    // all it needs to refresh.
    if (isInline())
        return;
    if (m_mappingEdit)
        m_mappingEdit->updateEdit();
    // Colour and bump settings exclude each other: a bump texture shows height and the normal map
    // switch, any other shows contrast and brightness.
    const bool bump = legacy->isBump();
    for (const char *name : {"contrast", "brightness"})
        if (QWidget *w = editor(name))
            w->setVisible(!bump);
    for (const char *name : {"bump_height", "is_normalmap"})
        if (QWidget *w = editor(name))
            w->setVisible(bump);
    // Must come after the loop above, which would otherwise show the switch again for a bump
    // texture.
    if (legacy->isLmtFile())
        if (QWidget *w = editor("is_normalmap"))
            w->hide();
}

// On the full page just the file row is switched, so mapping, colour and bump editors stay usable.
// Before buildPage there is no file row and the call has no effect.
void KTexturePropLegacy::setEnabled(bool enabled)
{
    if (isInline())
        QWidget::setEnabled(enabled);
    else if (m_fileDisplay)
        m_fileDisplay->setEnabled(enabled);
}

void KTexturePropLegacy::loadTexture()
{
    // A false result from the browse step leaves the undo history alone; a true one is pushed
    // without merging into an earlier step.
    if (KTextureMapLegacy *legacy = legacyOf(node()); legacy && legacy->browseTextureFile(this))
        pushNoMerge();
}

// Reloads without a push, unlike loading or dropping a file, as no new file is chosen.
void KTexturePropLegacy::refreshTexture()
{
    if (KTextureMapLegacy *legacy = legacyOf(node()))
        legacy->refreshTexture();
}

// Removing the texture deletes the whole node from its graph rather than clearing the file name.
// Don't use the node after this call.
void KTexturePropLegacy::removeTexture()
{
    KShaderNode *n = node();
    if (n && n->graph())
        n->graph()->deleteNode(n->id());
}

void KTexturePropLegacy::textureDropped(const QString &file)
{
    if (KTextureMapLegacy *legacy = legacyOf(node()); legacy && legacy->setTextureFile(file, false))
        pushNoMerge();
}

// Replaces the legacy node with a converted one in a fixed order: checkpoint, convert, prune,
// commit, then showNode.
NodeId KTexturePropLegacy::upgradeToNewNode()
{
    KTextureMapLegacy *legacy = legacyOf(node());
    // The graph is fetched up front, so the steps after the conversion need not go through the
    // legacy node, which pruning may remove.
    KShaderGraph *g = legacy ? legacy->graph() : nullptr;
    if (!g)
        return NodeId();
    LegacyTextureUpgrade upgrade(legacy);
    g->takeCheckpoint();
    const NodeId made = upgrade.convert();
    // A failed conversion returns the invalid id before pruning or committing, and showNode is not
    // emitted.
    if (!made.isValid())
        return made;
    // Pruning comes before the commit so that the conversion and the clean-up are committed
    // together.
    g->pruneUnconnectedNodes(NodeId());
    g->commit(true);
    emit showNode(made);
    return made;
}

K2DLegacyProperties::K2DLegacyProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *K2DLegacyProperties::create(KShaderNode *node)
{
    return dynamic_cast<K2DLegacyNode *>(node) ? new K2DLegacyProperties(node) : nullptr;
}

// Creates the editor on first use and returns the same one afterwards, so it may be called before
// buildPage without ending up with two editors or a doubled push. For another node class it
// returns null.
KMapping2DLegacyEdit *K2DLegacyProperties::mappingEdit()
{
    auto *n = dynamic_cast<K2DLegacyNode *>(node());
    if (!m_mappingEdit && n) {
        m_mappingEdit = new KMapping2DLegacyEdit(&n->legacyMapping(), this);
        connect(m_mappingEdit, &KMapping2DLegacyEdit::valueChanged, this, &KShaderProperties::push);
    }
    return m_mappingEdit;
}

void K2DLegacyProperties::buildPage()
{
    addOpacityMapMode();
    if (KMapping2DLegacyEdit *edit = mappingEdit())
        addWidget(edit);
    // Parameters with a control in the mapping editor, left out below so that they don't appear
    // twice. A parameter not named here gets an ordinary row, so extend the set when the mapping
    // editor gains a control.
    static const QSet<QString> kShownByTheEditor = {
        QStringLiteral("scale_u"),      QStringLiteral("scale_v"),         QStringLiteral("shift_u"),
        QStringLiteral("shift_v"),      QStringLiteral("projection"),      QStringLiteral("angle"),
        QStringLiteral("two_sided"),    QStringLiteral("texture_depth"),   QStringLiteral("flip_horizontal"),
        QStringLiteral("flip_vertical"), QStringLiteral("dpi"),            QStringLiteral("use_dpi")};
    QList<ShaderParameterPtr> rest;
    if (KShaderNode *n = node())
        for (const ShaderParameterPtr &p : n->parameters(false))
            if (!kShownByTheEditor.contains(p->name()))
                rest.append(p);
    layoutParameters(rest);
}

void K2DLegacyProperties::updatePage()
{
    // Tests the member instead of calling mappingEdit(), so that an update never creates the
    // editor.
    if (m_mappingEdit)
        m_mappingEdit->updateEdit();
}

} // namespace vyrMaterialGraph
