/*
 * Builds the property pages of three texture nodes: an image map, a MatCap and a tri-planar
 * texture. In buildPage each page creates its editors and keeps pointers to those that updatePage
 * later fills from the node. A file picked in a dialog or dropped on a row goes to the node first,
 * and the page then announces the change with push or pushNoMerge. The handlers rely on buildPage
 * having run, because their signals are connected there.
 */
#include "kscene/materialgraph/ui/pages/textures/ktextureproperties.h"

#include <QtWidgets/QHBoxLayout>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/mapping/kmapping2d.h"
#include "kscene/materialgraph/core/nodes/textures/kmatcapnode.h"
#include "kscene/materialgraph/core/nodes/textures/ktexturemap.h"
#include "kscene/materialgraph/core/nodes/textures/ktriplanar.h"
#include "kscene/materialgraph/ui/editors/kbasicparameteredits.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "kscene/materialgraph/ui/mapping/kmapping2dedit.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyrMaterialGraph {

namespace {

// Gives null for a null node and also when the node's manager is of another class, so callers have
// to test the result.
KMaterialManager *managerOf(const KShaderNode *node)
{
    return node ? qobject_cast<KMaterialManager *>(node->materialManager()) : nullptr;
}

} // namespace

KTextureProperties::KTextureProperties(KShaderNode *node) : KShaderProperties(node) {}

// Refuses only a null node. The kind of node is not checked here; buildPage and replaceFile cast
// to the class they need.
KShaderProperties *KTextureProperties::create(KShaderNode *node)
{
    return node ? new KTextureProperties(node) : nullptr;
}

// The inline and the full page share the file row and the colour row. Inline stops after those
// two, so m_mappingEdit stays null there.
void KTextureProperties::buildPage()
{
    m_fileDisplay = new KFileNameDisplay(QString(), isInline() ? 15 : 11, this);
    m_fileDisplay->setObjectName(QStringLiteral("textureFile"));
    m_fileDisplay->setDropPattern(KMaterialManager::imageFileFilter());
    // Both pointers may be null when the node lacks the parameter, hence the tests here and in
    // setEnabled.
    m_blendColorEdit = makeParameter(QStringLiteral("blend_color"));
    m_defaultColorEdit = makeParameter(QStringLiteral("default_color"));
    // The blend switch sits on the background colour's row.
    auto *colourRow = new QWidget(this);
    auto *row = new QHBoxLayout(colourRow);
    row->setContentsMargins(0, 0, 0, 0);
    if (m_blendColorEdit)
        row->addWidget(m_blendColorEdit);
    // Stretch 1 against the switch's default of 0 gives the spare width of the row to the colour
    // editor.
    if (m_defaultColorEdit)
        row->addWidget(m_defaultColorEdit, 1);
    if (isInline()) {
        addWidget(m_fileDisplay);
        addWidget(colourRow);
    } else {
        // Without a node, or with a mapping that is not a KMapping2D, the editor is left out and
        // the rest of the page is still built.
        auto *mapping = node() ? dynamic_cast<KMapping2D *>(node()->mapping()) : nullptr;
        addWidget(m_fileDisplay);
        addOpacityMapMode();
        if (mapping) {
            m_mappingEdit = new KMapping2DEdit(mapping, this);
            // The two connections form the round trip: an edit pushes the page, and the page's
            // pullSignal makes the editor read its values again.
            connect(m_mappingEdit, &KMapping2DEdit::valueChanged, this, &KShaderProperties::push);
            connect(this, &KShaderProperties::pullSignal, m_mappingEdit, &KMapping2DEdit::pull);
            addWidget(m_mappingEdit);
        }
        if (showsColorControls()) {
            auto *colour = new KAccordionWidget(tr("Color"), QStringLiteral("ui.matgraph.texture.color_open"), true,
                                                false, true, this);
            for (const char *name : {"brightness", "contrast"})
                if (QWidget *w = makeParameter(QLatin1String(name)))
                    colour->addWidget(w);
            colour->addWidget(colourRow);
            addWidget(colour);
        } else {
            // The row is already a child of this page but sits in no layout. Left visible, it
            // would be drawn over the other widgets at the page's corner.
            colourRow->hide();
        }
        if (showsBumpControls()) {
            auto *bump = new KAccordionWidget(tr("Bump"), QStringLiteral("ui.matgraph.texture.bump_open"), true, false,
                                              true, this);
            for (const char *name : {"bump_height", "normal"})
                if (QWidget *w = makeParameter(QLatin1String(name)))
                    bump->addWidget(w);
            if (QWidget *apply = makeApplyBumpToLabels())
                bump->addWidget(apply);
            addWidget(bump);
        }
    }
    connect(m_fileDisplay, &KFileNameDisplay::openClicked, this, &KTextureProperties::openFile);
    connect(m_fileDisplay, &KFileNameDisplay::filenameDropped, this, &KTextureProperties::loadFile);
    connect(m_fileDisplay, &KFileNameDisplay::replaceClicked, this, &KTextureProperties::replaceFile);
    // The file name is read at click time, so a file chosen after the page was built is the one
    // reloaded.
    connect(m_fileDisplay, &KFileNameDisplay::refreshClicked, this, [this] {
        if (KShaderNode *n = node())
            n->reloadTexture(n->textureFile());
    });
    // Removing deletes the whole node, not just its file. The call comes last because n must not
    // be used after it.
    connect(m_fileDisplay, &KFileNameDisplay::removeClicked, this, [this] {
        KShaderNode *n = node();
        if (n && n->graph())
            n->graph()->deleteNode(n->id());
    });
}

// A missing manager gives the same empty name as a dialog that returns nothing, and an empty name
// leaves the node as it was.
void KTextureProperties::openFile()
{
    KMaterialManager *manager = managerOf(node());
    const QString file = manager ? manager->openTextureDialog(this) : QString();
    if (!file.isEmpty())
        loadFile(file);
}

// Shared by the dialog and by drops. The change is pushed only if the node reports that it took
// the file.
void KTextureProperties::loadFile(const QString &file)
{
    if (node() && node()->setTextureFile(file))
        pushNoMerge();
}

// Differs from openFile in that the file goes through KTextureMap::assignTextureFile instead of
// setTextureFile, so a node of another class is left unchanged.
void KTextureProperties::replaceFile()
{
    KMaterialManager *manager = managerOf(node());
    auto *map = dynamic_cast<KTextureMap *>(node());
    const QString file = manager ? manager->openTextureDialog(this) : QString();
    if (map && !file.isEmpty() && map->assignTextureFile(file))
        pushNoMerge();
}

void KTextureProperties::updatePage()
{
    if (m_fileDisplay && node())
        m_fileDisplay->setFilename(node()->textureFile());
    // Null on an inline page and for a node without a 2D mapping.
    if (m_mappingEdit)
        m_mappingEdit->pull();
}

// A full page leaves the work to the base class. Inline, the base is not called and just the file
// row and the two colour editors are switched.
void KTextureProperties::setEnabled(bool enabled)
{
    if (!isInline()) {
        KShaderProperties::setEnabled(enabled);
        return;
    }
    if (m_fileDisplay)
        m_fileDisplay->setEnabled(enabled);
    for (QWidget *w : {m_blendColorEdit, m_defaultColorEdit})
        if (w)
            w->setEnabled(enabled);
}

KMatCapProperties::KMatCapProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KMatCapProperties::create(KShaderNode *node)
{
    return node ? new KMatCapProperties(node) : nullptr;
}

// The displays are created first but placed later: the order on the page follows the addWidget and
// addParameter calls, with the mode on top.
void KMatCapProperties::buildPage()
{
    m_matcapDisplay = new KFileNameDisplay(QStringLiteral("Matcap"), 3, this);
    m_textureDisplay = new KFileNameDisplay(QStringLiteral("Texture"), 3, this);
    for (KFileNameDisplay *d : {m_matcapDisplay, m_textureDisplay})
        d->setDropPattern(KImageInfo::imageFileTypesFilter());
    if (const ShaderParameterPtr mode = parameter(QStringLiteral("mode"))) {
        auto *combo = new KComboEdit(node(), mode);
        // The numbers are the values that go with the labels. Reordering the labels without their
        // numbers keeps the meaning, renumbering them does not.
        combo->setChoices({{tr("MatCap Only"), 0}, {tr("Vertex Color"), 1}, {tr("Texture"), 2}});
        connectEdit(combo);
        addWidget(combo);
    }
    addWidget(m_matcapDisplay);
    addParameter(QStringLiteral("apply_matcap"));
    addWidget(m_textureDisplay);
    addParameter(QStringLiteral("brightness"));
    addParameter(QStringLiteral("contrast"));
    // Captured by value in both lambdas below, so it stays usable after buildPage returns. It
    // yields an empty name without a manager, which the setters ignore.
    auto ask = [this] {
        KMaterialManager *manager = managerOf(node());
        return manager ? manager->openTextureDialog(this) : QString();
    };
    connect(m_matcapDisplay, &KFileNameDisplay::openClicked, this, [this, ask] { setMatcap(ask()); });
    connect(m_matcapDisplay, &KFileNameDisplay::filenameDropped, this, &KMatCapProperties::setMatcap);
    connect(m_textureDisplay, &KFileNameDisplay::openClicked, this, [this, ask] { setTexture(ask()); });
    connect(m_textureDisplay, &KFileNameDisplay::filenameDropped, this, &KMatCapProperties::setTexture);
    // Both rows share this handler, so a refresh on either one reloads through the same call for
    // the whole node.
    for (KFileNameDisplay *d : {m_matcapDisplay, m_textureDisplay})
        connect(d, &KFileNameDisplay::refreshClicked, this, [this] {
            if (auto *m = dynamic_cast<KMatCapNode *>(node()))
                m->reloadTextures();
        });
}

// The row shows the new name and the change is pushed only after the node has accepted the file.
// An empty name or a refusal leaves the page as it was.
void KMatCapProperties::setMatcap(const QString &file)
{
    auto *m = dynamic_cast<KMatCapNode *>(node());
    if (!m || file.isEmpty() || !m->setMatcapFile(file))
        return;
    m_matcapDisplay->setFilename(file);
    push();
}

// Works like setMatcap, but setTextureFile belongs to the base node class, so no cast is needed.
void KMatCapProperties::setTexture(const QString &file)
{
    if (!node() || file.isEmpty() || !node()->setTextureFile(file))
        return;
    m_textureDisplay->setFilename(file);
    push();
}

// The displays are used without a null test, so buildPage must have run before this.
void KMatCapProperties::updatePage()
{
    auto *m = dynamic_cast<KMatCapNode *>(node());
    if (!m)
        return;
    m_matcapDisplay->setFilename(m->matcapFile());
    m_textureDisplay->setFilename(m->textureFile());
    // The texture row is shown only while isMode2() holds; its file name is kept up to date even
    // when it is hidden.
    m_textureDisplay->setVisible(m->isMode2());
}

KTriPlanarProperties::KTriPlanarProperties(KShaderNode *node) : KShaderProperties(node) {}

KShaderProperties *KTriPlanarProperties::create(KShaderNode *node)
{
    return node ? new KTriPlanarProperties(node) : nullptr;
}

// Parts whose make function returns null are skipped, so the page adapts to what the node offers.
// The three projection sections are built regardless.
void KTriPlanarProperties::buildPage()
{
    if (QWidget *space = makeTextureSpace())
        addWidget(space);
    if (node() && node()->mapping())
        addMappingTool(node()->mapping());
    if (QWidget *transform = makeTransformEdit())
        addWidget(transform);
    addParameter(QStringLiteral("blend"));
    // Fills all three slots of m_files and m_sizes, which updatePage and setAxisFile then use
    // without testing them.
    for (int axis = 0; axis < 3; ++axis)
        buildProjection(axis);
    if (showsColorControls()) {
        KAccordionWidget *colour = makeSection(tr("Color"), QStringLiteral("color"));
        for (const char *name : {"brightness", "contrast"})
            if (QWidget *w = makeParameter(QLatin1String(name)))
                colour->addWidget(w);
        auto *colourRow = new QWidget(this);
        auto *row = new QHBoxLayout(colourRow);
        row->setContentsMargins(0, 0, 0, 0);
        if (QWidget *blend = makeParameter(QStringLiteral("blend_color")))
            row->addWidget(blend);
        if (QWidget *background = makeParameter(QStringLiteral("default_color")))
            row->addWidget(background, 1);
        colour->addWidget(colourRow);
        addWidget(colour);
    }
    // Just the shared height is here. The normal switches belong to the single axes and are added
    // in buildProjection.
    if (showsBumpControls()) {
        KAccordionWidget *bump = makeSection(tr("Bump"), QStringLiteral("bump"));
        if (QWidget *height = makeParameter(QStringLiteral("bump_height")))
            bump->addWidget(height);
        if (QWidget *apply = makeApplyBumpToLabels())
            bump->addWidget(apply);
        addWidget(bump);
    }
    if (QWidget *sync = makeSync())
        addWidget(sync);
}

// The axis must be 0, 1 or 2, as it indexes the letters, the titles and the member arrays. Axis 1
// gives the letter Y and so the section "projectionY" and the parameters "uScaleY", "vScaleY",
// "angleY" and "normalY".
void KTriPlanarProperties::buildProjection(int axis)
{
    // The lambdas below keep this pointer as it is now, so the node has to live as long as the
    // rows that use it.
    auto *tri = dynamic_cast<KTriPlanar *>(node());
    const QString letter(QLatin1Char("XYZ"[axis]));
    // QT_TR_NOOP marks the literals for the translation tools, which cannot see through the
    // variable passed to tr() below.
    const char *titles[] = {QT_TR_NOOP("Projection X"), QT_TR_NOOP("Projection Y"), QT_TR_NOOP("Projection Z")};
    auto *section = new KAccordionWidget(tr(titles[axis]), QStringLiteral("ui.matgraph.triplanar_") + letter, true, false,
                                         true, this);
    section->setObjectName(QStringLiteral("projection") + letter);
    auto *file = new KFileNameDisplay(QString(), 7, this);
    file->setDropPattern(KImageInfo::imageFileTypesFilter());
    m_files[size_t(axis)] = file;
    connect(file, &KFileNameDisplay::openClicked, this, [this, tri, axis] {
        if (tri)
            setAxisFile(axis, tri->askTextureFile(this));
    });
    connect(file, &KFileNameDisplay::filenameDropped, this, [this, axis](const QString &f) { setAxisFile(axis, f); });
    connect(file, &KFileNameDisplay::refreshClicked, this, [this, tri, axis] {
        if (tri)
            tri->reloadTexture(axis);
        push();
    });
    // Clears the image of this one axis and keeps the node, unlike the image map's page, where
    // remove deletes the node.
    connect(file, &KFileNameDisplay::removeClicked, this, [this, tri, axis] {
        if (tri)
            tri->clearTexture(axis);
        push();
    });
    section->addWidget(file);

    auto *size = new KSizeParameterEdit(node());
    size->setParameters(parameter(QStringLiteral("uScale") + letter), parameter(QStringLiteral("vScale") + letter));
    // Without a tri-planar node the aspect falls back to 1.0, a square.
    size->setDefaultAspect(tri ? tri->textureAspect(axis) : 1.0);
    connect(size, &KSizeParameterEdit::valueChanged, this, &KShaderProperties::push);
    connect(this, &KShaderProperties::pullSignal, size, &KSizeParameterEdit::pull);
    m_sizes[size_t(axis)] = size;
    section->addWidget(size);

    // An axis without an angle parameter leaves its m_angles slot null, so callers of
    // projectionAngle have to expect null.
    if (const ShaderParameterPtr angle = parameter(QStringLiteral("angle") + letter)) {
        if (auto *edit = dynamic_cast<KFloatParameterEdit *>(makeFloatParameter(angle))) {
            // Half a turn to each side covers every direction once; the suffix is the degree sign.
            edit->setLimitsAndRange(-180.f, 180.f);
            edit->setSuffix(QString(QChar(0x00B0)));
            m_angles[size_t(axis)] = edit;
            section->addWidget(edit);
        }
    }
    if (showsBumpControls())
        if (QWidget *normal = makeParameter(QStringLiteral("normal") + letter))
            section->addWidget(normal);
    addWidget(section);
}

// An empty name, as from a dialog without a choice, changes nothing. A negative axis counts as 0,
// so -1 sets the X image; the upper bound is left to the caller, and buildProjection passes 0 to
// 2.
void KTriPlanarProperties::setAxisFile(int axis, const QString &file)
{
    auto *tri = dynamic_cast<KTriPlanar *>(node());
    if (!tri || file.isEmpty())
        return;
    const int a = axis < 0 ? 0 : axis;
    tri->setTextureFile(a, file);
    m_files[size_t(a)]->setFilename(file);
    // Asked after the file is set, so that the aspect is that of the new image.
    m_sizes[size_t(a)]->setDefaultAspect(tri->textureAspect(a));
    push();
}

void KTriPlanarProperties::updatePage()
{
    auto *tri = dynamic_cast<KTriPlanar *>(node());
    if (!tri)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        const QString file = tri->textureFile(axis);
        m_files[size_t(axis)]->setFilename(file);
        // The size editor is hidden while its axis has no image.
        m_sizes[size_t(axis)]->setVisible(!file.isEmpty());
    }
}

} // namespace vyrMaterialGraph
