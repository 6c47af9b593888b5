/*
 * Lets the user pick, preview, switch and edit the textures that feed a node's inputs.
 * KTextureButton draws one input's source and turns mouse and drop events into signals;
 * KTexturePage receives them, changes the graph and embeds the source node's own property page.
 * Control runs in a circle: an edit alters the graph, the graph's signals call pull(), and a zero
 * timer then calls showParameter() for m_currentParameter. That name and m_currentNode record what
 * is on show, and the embedded page is kept as long as both still match the graph.
 */
#include "kscene/materialgraph/ui/pages/textures/ktexturepage.h"

#include <QtCore/QDebug>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "kscene/materialgraph/core/graph/kpropertiescontext.h"
#include "kscene/materialgraph/core/graph/kshaderedge.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graph/shadernodedescriptor.h"
#include "kscene/materialgraph/core/types/knodecategory.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "kscene/materialgraph/core/types/kstandardmodelbuilder.h"
#include "kscene/materialgraph/core/types/validedgefilter.h"
#include "kscene/materialgraph/ui/drop/kgraphdrophandler.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace vyrMaterialGraph {

namespace {

constexpr int kIconSide = 60;
// Item data of the "From Parent" entry; the other entries carry type names, so
// textureTypeActivated can tell it apart.
const QString kParent = QStringLiteral("__parent__");

KShaderEdge *feedOf(const KShaderNode *node, const QString &name)
{
    return node ? node->inputEdge(name, -1) : nullptr;
}

} // namespace

// ------------------------------------------------------------ the button

KTextureButton::KTextureButton(KShaderNode *node, const ShaderParameterPtr &parameter, bool withCheckBox,
                               QWidget *parent)
    : QToolButton(parent), m_node(node), m_parameter(parameter)
{
    setCheckable(true);
    setObjectName(QStringLiteral("TextureButton"));
    m_noTextureText = tr("No\nTexture\nLoaded");
    setAcceptDrops(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(kIconSide, kIconSide));
    setText(parameter ? parameter->label() : QString());
    if (withCheckBox) {
        m_checkBox = new QCheckBox(this);
        m_checkBox->setObjectName(QStringLiteral("TextureButton"));
        m_checkBox->move(0, 0);
        m_checkBox->setChecked(false);
        // clicked comes from the user, not from setChecked, so updateFromParameter can set the box
        // without switching the edge in return.
        connect(m_checkBox, &QCheckBox::clicked, this, &KTextureButton::checkClicked);
    }
}

void KTextureButton::updateFromParameter()
{
    KShaderEdge *edge = m_parameter ? feedOf(m_node, m_parameter->name()) : nullptr;
    KShaderNode *source = edge ? edge->source() : nullptr;
    if (!source) {
        // Disconnecting also makes m_nodeChanged test false, so the next source connects anew.
        disconnect(m_nodeChanged);
        m_trackedNode = NodeId();
        if (m_checkBox)
            m_checkBox->setChecked(false);
        showPlaceholder();
        return;
    }
    m_trackedNode = source->id();
    // Connected once, not per source: the lambda reads m_trackedNode when it runs, so a change of
    // source needs no new connection. An invalid id is taken as a change that may concern any
    // node.
    if (!m_nodeChanged && m_node->graph())
        m_nodeChanged = connect(m_node->graph(), &IMaterialModel::nodeChanged, this, [this](NodeId id) {
            if (id == m_trackedNode || !id.isValid())
                updateFromParameter();
        });
    if (m_checkBox)
        m_checkBox->setChecked(edge->isEnabled());
    setPreview(source->icon());
}

void KTextureButton::showPlaceholder()
{
    // Spares drawing the same text at each update. setPreview clears the flag, so it is set only
    // after the drawing.
    if (m_placeholderShown)
        return;
    setTextPixmap(m_noTextureText);
    m_placeholderShown = true;
}

void KTextureButton::setTextPixmap(const QString &text)
{
    // setPreview empties m_shownText for a new picture, so the text is stored after it.
    setPreview(textPixmap(text));
    m_shownText = text;
}

void KTextureButton::setPreview(const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        setTextPixmap(tr("Texture\nMissing"));
        return;
    }
    // Copies of a pixmap share a cache key, so an unchanged icon is not scaled again. m_preview
    // keeps the unscaled pixmap for this comparison.
    if (pixmap.cacheKey() == m_preview.cacheKey())
        return;
    m_preview = pixmap;
    m_placeholderShown = false;
    m_shownText.clear();
    // At most 120 pixels a side, which covers a 60 pixel icon at a ratio of 2; a 512 by 256 image
    // becomes 120 by 60.
    setIcon(QIcon(pixmap.scaled(2 * kIconSide, 2 * kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QSize KTextureButton::measureText(const QString &text, const QFontMetrics &metrics)
{
    int width = 0;
    for (const QString &piece : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(piece));
    // Each line takes the font's height plus 2: three lines at a height of 14 need 3 * 16 = 48.
    // Empty text counts as one line.
    return QSize(width, (text.count(QLatin1Char('\n')) + 1) * (metrics.height() + 2));
}

QPixmap KTextureButton::textPixmap(const QString &text) const
{
    return textPixmap(text, font(), iconSize(), devicePixelRatioF());
}

QPixmap KTextureButton::textPixmap(const QString &text, QFont font, const QSize &icon, qreal ratio)
{
    // The pixmap is sized in device pixels but painted in icon units, because it carries the
    // ratio: a 60 by 60 icon at 1.5 gives 90 by 90 pixels. The ratio has to be set before the
    // painter opens.
    QSize size(qRound(icon.width() * ratio), qRound(icon.height() * ratio));
    if (size.height() < kIconSide)
        size.setHeight(kIconSide);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    QPainter painter(&pixmap);
    painter.setFont(font);
    QSize measured = measureText(text, painter.fontMetrics());
    // Small fonts are drawn as they are; larger ones shrink to 6 points at
    // the least.
    if (font.pointSize() >= 8) {
        // From 9 points, text that does not fit is tried at 8, 7 and 6, where the loop ends; a 7
        // point font never gets here. Nor does a font sized in pixels, whose point size is -1. The
        // painter needs each new font before measuring, since the metrics come from it.
        while ((measured.width() > kIconSide || measured.height() > kIconSide) && font.pointSize() >= 7) {
            font.setPointSize(font.pointSize() - 1);
            painter.setFont(font);
            measured = measureText(text, painter.fontMetrics());
        }
    }
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, icon.width(), icon.height()), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                     text);
    return pixmap;
}

bool KTextureButton::event(QEvent *e)
{
    const bool handled = QToolButton::event(e);
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal:
        // Runs after the event is done, when font, size and ratio have their new values; a real
        // preview has no text and is left alone. With the button as context, the call is dropped
        // if the button is destroyed first.
        QTimer::singleShot(10, this, [this] {
            if (!m_shownText.isEmpty())
                setTextPixmap(m_shownText);
        });
        break;
    default: break;
    }
    return handled;
}

void KTextureButton::mousePressEvent(QMouseEvent *e)
{
    if (e->buttons() == Qt::LeftButton)
        m_pressPosition = e->pos();
    QToolButton::mousePressEvent(e);
}

void KTextureButton::mouseMoveEvent(QMouseEvent *e)
{
    KShaderEdge *edge = m_parameter ? feedOf(m_node, m_parameter->name()) : nullptr;
    // A drag needs a connected source, the left button alone and the platform's drag distance from
    // the press. The move that starts it is not passed to the base class.
    if (edge && edge->source() && e->buttons() == Qt::LeftButton &&
        (e->pos() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        auto *drag = new QDrag(this);
        KGraphDropHandler handler(m_node, m_parameter->name());
        handler.startTextureDrag(drag, e->modifiers(), edge->source()->id());
        return;
    }
    QToolButton::mouseMoveEvent(e);
}

void KTextureButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The base class would treat this as another press and so send a second clicked; without it
    // only the first click of the pair toggles the button.
    if (e->buttons() & Qt::LeftButton)
        emit doubleClicked();
}

void KTextureButton::contextMenuEvent(QContextMenuEvent *e)
{
    // A valid result takes the double click's path: the page browses for a file or adds a texture.
    if (m_node && m_node->showParameterMenu(m_parameter, e->globalPos(), this).isValid())
        emit doubleClicked();
}

void KTextureButton::dragEnterEvent(QDragEnterEvent *e)
{
    KGraphDropHandler handler(m_node, m_parameter ? m_parameter->name() : QString());
    // A button refuses its own drag, which would only bring back the source it already has.
    if (e->source() != this && handler.canDrop(e->mimeData(), e->dropAction()))
        e->acceptProposedAction();
}

// Qt sends moves only after dragEnterEvent has accepted, so the test is not repeated.
void KTextureButton::dragMoveEvent(QDragMoveEvent *e) { e->accept(); }

void KTextureButton::dropEvent(QDropEvent *e)
{
    KGraphDropHandler handler(m_node, m_parameter ? m_parameter->name() : QString());
    // The drop is carried out before gotDrop goes out, so textureButtonDrop can show its result at
    // once; a failed drop signals nothing.
    if (handler.drop(e->mimeData(), e->dropAction())) {
        emit gotDrop();
        e->acceptProposedAction();
    }
}

// --------------------------------------------------------------- the tab

bool KTexturePage::isTextureInput(const ShaderParameterPtr &p)
{
    using P = ShaderParameter;
    // The constructor and hasTextureInputs share this test, so a node said to have texture inputs
    // gets at least one button.
    return p && p->hasFlag(P::Exposed) && p->hasFlag(P::ShowSocket) && !p->hasFlag(P::MaterialInput);
}

bool KTexturePage::hasTextureInputs(const KShaderNode *node)
{
    if (!node)
        return false;
    for (const ShaderParameterPtr &p : node->parameters(false))
        if (isTextureInput(p))
            return true;
    return false;
}

KTexturePage::KTexturePage(KShaderNode *node, KShaderNode *labelOwner, QWidget *parent)
    : QWidget(parent), m_node(node), m_labelOwner(labelOwner)
{
    // Starting a running timer restarts it, so a burst of graph signals ends in one refresh, run
    // once control is back in the event loop.
    m_refreshTimer.setInterval(0);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // The copy is needed: showParameter takes the name by reference, and clearPage may empty
        // m_currentParameter on the way.
        const QString name = m_currentParameter;
        showParameter(name);
    });
    // Without a node no widgets are made; the other methods stop at their own node test or at the
    // empty button list.
    if (!node)
        return;
    auto *buttonRow = new QWidget(this);
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    for (const ShaderParameterPtr &p : node->parameters(false)) {
        if (!isTextureInput(p))
            continue;
        // With a label owner, a Color input gets no box to switch it; all other inputs do.
        const bool withCheckBox = !(labelOwner && p->hasFlag(ShaderParameter::Color));
        auto *button = new KTextureButton(node, p, withCheckBox, buttonRow);
        buttonLayout->addWidget(button, 0);
        connect(button, &QToolButton::clicked, this, &KTexturePage::textureButtonClicked);
        connect(button, &KTextureButton::checkClicked, this, &KTexturePage::textureCheckClicked);
        connect(button, &KTextureButton::doubleClicked, this, &KTexturePage::textureButtonDClicked);
        connect(button, &KTextureButton::gotDrop, this, &KTexturePage::textureButtonDrop);
        m_buttons.append(button);
    }
    m_typeCombo = new KComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("textureType"));
    m_typeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // activated reports the user's choices only, so the setCurrentIndex calls in showParameter
    // create and remove nothing.
    connect(m_typeCombo, QOverload<int>::of(&QComboBox::activated), this, &KTexturePage::textureTypeActivated);
    auto *remove = new KToolButton(0, this);
    remove->findIcons(QStringLiteral(":ui/project/trash_icon"));
    remove->setToolTip(tr("Delete texture"));
    remove->setObjectName(QStringLiteral("deleteTexture"));
    connect(remove, &QAbstractButton::clicked, this, &KTexturePage::removeCurrentTexture);
    m_typeRow = new QWidget(this);
    auto *typeLayout = new QHBoxLayout(m_typeRow);
    typeLayout->setContentsMargins(0, 0, 0, 0);
    typeLayout->addWidget(new QLabel(tr("Texture:"), m_typeRow), 1, Qt::AlignLeft);
    typeLayout->addWidget(remove, 0, Qt::AlignRight);
    typeLayout->addSpacing(7);
    typeLayout->addWidget(m_typeCombo, 0, Qt::AlignRight);
    m_pageLayout = new QVBoxLayout;
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(7);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buttonRow, 0, Qt::AlignHCenter);
    layout->addWidget(m_typeRow, 0);
    layout->addLayout(m_pageLayout, 1);
    layout->addStretch();
    m_typeRow->hide();
    for (KTextureButton *b : qAsConst(m_buttons))
        b->updateFromParameter();
    pull();
    if (KShaderGraph *g = node->graph()) {
        connect(g, &IMaterialModel::edgeCreated, this, &KTexturePage::pull);
        connect(g, &IMaterialModel::edgeDeleted, this, &KTexturePage::pull);
        connect(g, &IMaterialModel::edgeChanged, this, &KTexturePage::pull);
        connect(g, &IMaterialModel::nodeCreated, this, &KTexturePage::pull);
        connect(g, &IMaterialModel::nodeDeleted, this, &KTexturePage::pull);
    }
}

// The page goes first, while this object is still whole. If it is already gone, the QPointer is
// null and the delete does nothing.
KTexturePage::~KTexturePage() { delete m_currentPage.data(); }

void KTexturePage::pull() { m_refreshTimer.start(); }

bool KTexturePage::showParameter(const QString &name)
{
    const ShaderParameterPtr p = m_node ? m_node->parameter(name) : ShaderParameterPtr();
    if (!p || !p->isValid())
        return false;
    KShaderEdge *edge = feedOf(m_node, name);
    KShaderNode *source = edge ? edge->source() : nullptr;
    // Same input and same source: the page stays and only follows the edge's enabled state.
    // Without a source this never holds, so the type list is built again each time.
    if (name == m_currentParameter && source && source->id() == m_currentNode) {
        if (m_currentPage)
            m_currentPage->setEnabled(edge->isEnabled());
        return true;
    }
    // The order matters: clearPage may empty m_currentParameter, so the name is stored after it,
    // and refreshTypeCombo reads that name.
    clearPage();
    m_currentParameter = name;
    refreshTypeCombo();
    if (source) {
        KPropertiesContext context;
        context.setOwner(m_node, p).setInLabel(m_labelOwner != nullptr);
        KShaderProperties *page = source->createPropertiesPage(context);
        if (!page) {
            qWarning() << "Failed to obtain shader properties for" << source->id();
            // The name is kept but m_currentNode is invalid, so the next refresh tries again.
            clearPage();
            return false;
        }
        ++m_rebuilds;
        m_currentPage = page;
        page->setObjectName(QStringLiteral("texturePageProperties"));
        m_pageLayout->insertWidget(0, page);
        int index = m_typeCombo->findData(source->type()->name(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // The filter may have left out the source's type. In a filled list it goes right under
        // "None", so index 0 still means removal.
        if (index < 0) {
            m_typeCombo->insertItem(1, source->type()->label(), source->type()->name());
            index = 1;
        }
        m_typeCombo->setCurrentIndex(index);
        m_currentNode = source->id();
        page->setEnabled(edge->isEnabled());
        connect(page, &KShaderProperties::showNode, this, &KTexturePage::showNode);
    } else {
        m_typeCombo->setCurrentIndex(0);
        m_currentNode = NodeId();
    }
    updateButtonState();
    return true;
}

void KTexturePage::clearPage()
{
    if (m_currentPage) {
        m_pageLayout->removeWidget(m_currentPage);
        // Hidden at once but deleted later, since one of the page's own signals may still be
        // running. The pointer is reset by hand because a QPointer turns null only on deletion.
        m_currentPage->hide();
        m_currentPage->deleteLater();
        m_currentPage = nullptr;
        // Only a shown page takes the name with it; an input with nothing connected stays
        // selected.
        m_currentParameter.clear();
    }
    m_currentNode = NodeId();
    updateButtonState();
}

void KTexturePage::refreshTypeCombo()
{
    const ShaderParameterPtr p = m_node ? m_node->parameter(m_currentParameter) : ShaderParameterPtr();
    if (!p || !p->isValid())
        return;
    // Once a label's Color input has a source, its type is not offered for change; the row returns
    // when the source is gone.
    if (m_labelOwner && p->hasFlag(ShaderParameter::Color) && feedOf(m_node, m_currentParameter)) {
        m_typeRow->hide();
        return;
    }
    m_typeRow->show();
    m_typeCombo->clear();
    // "None" must come first, because textureTypeActivated takes index 0 as removal.
    m_typeCombo->addItem(tr("None"), QString());
    if (m_labelOwner && m_labelOwner->hasParameter(m_currentParameter) && feedOf(m_labelOwner, m_currentParameter))
        m_typeCombo->addItem(tr("From Parent"), kParent);
    KShaderTypeModel *types = m_node->shaderTypeModel();
    auto *model = qobject_cast<QStandardItemModel *>(m_typeCombo->model());
    if (types && model && m_node->type()) {
        ValidEdgeFilter filter(m_node->type(), p);
        {
            // Each builder has its own block, so the first is destroyed before the second starts
            // on the same model.
            KStandardModelBuilder builder(model, &filter);
            builder.setFirstSectionHeader(false);
            types->accept(&builder, KNodeCategory(CategoryTextures, 0));
        }
        {
            KStandardModelBuilder builder(model, &filter);
            builder.setFirstSectionHeader(true);
            types->accept(&builder, KNodeCategory(CategoryAnimation, 0));
        }
    }
    m_typeCombo->setMaxVisibleItems(m_typeCombo->count() + 1);
}

void KTexturePage::textureTypeActivated(int index)
{
    if (index == 0) {
        removeCurrentTexture();
        return;
    }
    KShaderGraph *g = m_node ? m_node->graph() : nullptr;
    if (!g)
        return;
    const QString type = m_typeCombo->itemData(index).toString();
    KShaderNode *current = g->findNode(m_currentNode);
    // Picking the type already in use keeps the node instead of replacing it.
    if (current && current->type() && current->type()->name() == type)
        return;
    if (type == kParent) {
        // The parent's source node itself is connected, not a copy, so both inputs then share it.
        KShaderNode *parentFeed = m_labelOwner ? m_labelOwner->inputNode(m_currentParameter, -1) : nullptr;
        if (parentFeed)
            g->connect(parentFeed->id(), m_node->id(), m_currentParameter, -1);
    } else {
        ShaderNodeDescriptor d(type);
        d.setTarget(m_node->id(), m_currentParameter);
        d.setUserData(this);
        // The old node's file is handed to the new one. The type is set again after the file, so
        // the descriptor ends with the chosen type.
        if (current && !current->textureFile().isEmpty())
            d.setTextureFile(current->textureFile()).setType(type);
        g->createNode(d);
    }
    // Comes after the new connection is made. The replaced node may be gone from here on, so
    // current must not be used below.
    g->pruneUnconnectedNodes(NodeId());
    const QString name = m_currentParameter;
    showParameter(name);
}

void KTexturePage::removeCurrentTexture()
{
    // Only the edge is removed here; the page and the type list follow through edgeDeleted and
    // pull().
    if (KShaderEdge *e = feedOf(m_node, m_currentParameter))
        e->remove(true);
}

void KTexturePage::textureButtonClicked()
{
    auto *b = qobject_cast<KTextureButton *>(sender());
    // A click toggles a checkable button, so clicking the selected one unchecks it;
    // updateButtonState puts the mark back.
    if (b && b->parameter() && b->parameter()->name() != m_currentParameter)
        showParameter(b->parameter()->name());
    else
        updateButtonState();
}

void KTexturePage::textureCheckClicked()
{
    auto *b = qobject_cast<KTextureButton *>(sender());
    if (!b || !b->parameter())
        return;
    // With an edge, the box only switches it and the node stays connected; without one, the click
    // asks for a new texture.
    if (KShaderEdge *e = feedOf(m_node, b->parameter()->name()))
        e->setEnabled(!b->checkBox() || b->checkBox()->isChecked());
    else
        addTexture(b->parameter());
}

void KTexturePage::textureButtonDClicked()
{
    auto *b = qobject_cast<KTextureButton *>(sender());
    if (!b || !b->parameter())
        return;
    KShaderEdge *e = feedOf(m_node, b->parameter()->name());
    if (e && e->source()) {
        // The change is announced only if browsing reports success. An edge without a source is
        // left alone.
        if (e->source()->browseTextureFile())
            e->source()->notifyChanged();
    } else if (!e) {
        addTexture(b->parameter());
    }
}

void KTexturePage::textureButtonDrop()
{
    auto *b = qobject_cast<KTextureButton *>(sender());
    if (!b || !b->parameter())
        return;
    showParameter(b->parameter()->name());
    if (m_node && m_node->graph())
        m_node->graph()->pruneUnconnectedNodes(m_node->id());
}

void KTexturePage::addTexture(const ShaderParameterPtr &p)
{
    KShaderGraph *g = m_node ? m_node->graph() : nullptr;
    if (!g || !p)
        return;
    ShaderNodeDescriptor d(p->hasFlag(ShaderParameter::VolumeInput) ? QStringLiteral("vyr_volume")
                                                                     : QStringLiteral("__texture"));
    d.setTarget(m_node->id(), p->name());
    d.setUserData(this);
    // If no node was created and an input is selected, updateButtonState clears the box the click
    // has just checked, because its input still has no source.
    if (g->createNode(d).isValid())
        g->pruneUnconnectedNodes(NodeId());
    else
        updateButtonState();
}

void KTexturePage::updateButtonState()
{
    if (m_currentParameter.isEmpty())
        return;
    for (KTextureButton *b : qAsConst(m_buttons)) {
        // setChecked sends no clicked, so this does not lead back into textureButtonClicked.
        b->setChecked(b->parameter() && b->parameter()->name() == m_currentParameter);
        b->updateFromParameter();
    }
}

bool KTexturePage::showProperties(NodeId id)
{
    for (KTextureButton *b : qAsConst(m_buttons)) {
        KShaderEdge *e = b->parameter() ? feedOf(m_node, b->parameter()->name()) : nullptr;
        // A node that feeds several inputs is shown under the first of them in button order.
        if (e && e->source() && e->source()->id() == id)
            return showParameter(b->parameter()->name());
    }
    return false;
}

void KTexturePage::showFirstConnected()
{
    // A disabled edge counts as connected too. If only the second of two inputs is fed, the second
    // is shown; if neither is, the first, so that its type can be chosen.
    for (KTextureButton *b : qAsConst(m_buttons))
        if (b->parameter() && feedOf(m_node, b->parameter()->name())) {
            showParameter(b->parameter()->name());
            return;
        }
    if (!m_buttons.isEmpty() && m_buttons.first()->parameter())
        showParameter(m_buttons.first()->parameter()->name());
}

} // namespace vyrMaterialGraph
