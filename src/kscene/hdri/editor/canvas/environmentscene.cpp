/*
 * Mirrors a map's element tree as graphics items and draws the painted image beneath them. A
 * changed image is uploaded at once, or flagged and uploaded by drawBackground when the GL context
 * is ready. Signals of the map controller add, remove or refresh items, which are found again
 * through their controller's element. Selection travels both ways between scene and map, and
 * m_syncing marks changes that come from the model so that they are not sent back as the user's
 * choice.
 */
#include "kscene/hdri/editor/canvas/environmentscene.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsSceneDragDropEvent>

#include <algorithm>
#include <cstring>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/canvas/elementitem.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/map.h"
#include "libs/opengl_utility/core/iglcontext.h"
#include "libs/opengl_utility/core/kdisplayimages.h"
#include "vyrcore/ksettings.h"

namespace vyr {
namespace hdri {

namespace {

// Nests: a sync inside a sync leaves the flag set for the outer one.
struct Syncing {
    explicit Syncing(bool &flag) : flag(flag), was(flag) { flag = true; }
    ~Syncing() { flag = was; }
    bool &flag;
    bool was;
};

} // namespace

static_assert(sizeof(vyrColor) == 3 * sizeof(float), "painted pixels upload as RGB float triples");

opengl::Matrix KEnvironmentTransformDelegate::transform(const QSize &viewport, const QSize &)
{
    const int W = viewport.width(), H = viewport.height();
    float w, h;
    // A 1000 by 400 viewport is wider than 2:1, so h = 400 and w = 800, centred at (500, 200). The
    // scales are half extents, 400 and -200; the minus sign turns the vertical axis over.
    if (W > 2 * H) {
        h = float(H);
        w = 2.0f * float(H);
    } else {
        w = float(W);
        h = float(W) * 0.5f;
    }
    opengl::Matrix m = opengl::identityMatrix();
    m = opengl::translateMatrix(m.data(), {float(W / 2), float(H / 2), 0.0f});
    return opengl::scaleMatrix(m.data(), {w * 0.5f, h * -0.5f, 1.0f});
}

EnvironmentScene::EnvironmentScene(opengl::IGLContext *context)
    : m_context(context), m_transform(std::make_unique<KEnvironmentTransformDelegate>())
{
    setBackgroundBrush(QColor(Qt::darkGray));
    setSceneRect(-180, -90, 360, 180);
    connect(this, &QGraphicsScene::selectionChanged, this, &EnvironmentScene::onSelectionChanged);
}

EnvironmentScene::~EnvironmentScene()
{
    disconnectControllers();
    // The GL objects go while their context is current.
    if (m_context && m_painter)
        m_context->makeCurrent();
    m_fallbackImage.reset();
    m_gpuImage.reset();
    m_painter.reset();
    // Goes after the painter, which was given a plain pointer to it.
    m_transform.reset();
    // The base deletes the items; none may report into a half-gone scene.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &EnvironmentScene::onSelectionChanged);
    clear();
}

bool EnvironmentScene::useGpuImage() const
{
    // Asked just when the painter is made, so a later change of the setting does not reach a scene
    // that already has one.
    if (!KSettings(QStringLiteral("misc")).value(QStringLiteral("enableGPU"), true).toBool())
        return false;
    return opengl::supportsDisplayShaders(m_context);
}

void EnvironmentScene::initPainter()
{
    if (!m_context)
        return;
    m_context->makeCurrent();
    m_painter = std::make_unique<opengl::KImagePainter>(m_context);
    m_painter->setTransform(m_transform.get());
    m_painter->setBackgroundColor(QColor(Qt::gray));
    // One of the two images is made, and the later upload and paint steps choose their path by
    // which pointer is set.
    if (useGpuImage()) {
        m_gpuImage = std::make_unique<opengl::KDefaultImage>();
        m_gpuImage->setGamma(2.0f);
    } else {
        m_fallbackImage = std::make_unique<opengl::KFallbackImage>();
    }
}

void EnvironmentScene::updateImage()
{
    if (!m_context || !m_controller)
        return;
    m_pendingUpload = true;
    // Before the view's GL surface exists the upload waits for its first paint.
    if (m_context->isReady())
        uploadImage();
}

void EnvironmentScene::uploadImage()
{
    // Cleared before the checks below, so an empty image is not tried again at each paint; the
    // next updateImage sets it again.
    m_pendingUpload = false;
    if (!m_painter)
        initPainter();
    m_context->makeCurrent();
    if (m_gpuImage) {
        const EnvironmentImagePtr &image = m_controller->paintedImage();
        // Leaving here keeps the previously uploaded picture and asks for no repaint.
        if (!image || image->width() <= 0 || image->height() <= 0)
            return;
        // The cast relies on the size assertion near the top: a colour is three floats with no
        // padding.
        m_gpuImage->setImage(reinterpret_cast<const float *>(image->data()), image->width(), image->height());
    } else if (m_fallbackImage) {
        const QImage shown = m_controller->image().convertToFormat(QImage::Format_RGB888);
        if (shown.isNull())
            return;
        // QImage rows are padded to 4 bytes; the upload takes them packed.
        QByteArray packed(shown.width() * shown.height() * 3, Qt::Uninitialized);
        // A row 5 pixels wide holds 15 bytes of colour but takes 16 in the QImage, so one copy of
        // the whole block would shift the rows after the first.
        for (int y = 0; y < shown.height(); ++y)
            std::memcpy(packed.data() + size_t(y) * size_t(shown.width()) * 3, shown.constScanLine(y),
                        size_t(shown.width()) * 3);
        m_fallbackImage->setImage(reinterpret_cast<const unsigned char *>(packed.constData()), shown.width(),
                                  shown.height());
    }
    update();
}

void EnvironmentScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    // Carries out an upload that updateImage had to put off. It may call update() from within this
    // paint, but the flag is down by then, so this does not repeat.
    if (m_pendingUpload && m_controller && m_context && m_context->isReady())
        uploadImage();
    // Without a context, or before the first upload, the plain brush is all there is to show.
    if (!m_painter) {
        painter->fillRect(rect, backgroundBrush());
        return;
    }
    // Raw GL calls must stay between the begin and end of native painting, or they would upset the
    // state QPainter keeps.
    painter->beginNativePainting();
    // The scene's own brush: the view never sets the painter's background.
    m_painter->setBackgroundColor(backgroundBrush().color());
    m_painter->resizeToDevice(painter->device());
    m_context->makeCurrent();
    if (m_gpuImage)
        m_painter->paint(m_gpuImage.get());
    else if (m_fallbackImage)
        m_painter->paint(m_fallbackImage.get());
    painter->endNativePainting();
}

void EnvironmentScene::disconnectControllers()
{
    // Drops every connection from the controller to this scene. The guarded pointer is null if the
    // controller has already been destroyed.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    if (m_mapCtrl)
        disconnect(m_mapCtrl, nullptr, this, nullptr);
    m_controller = nullptr;
    m_mapCtrl = nullptr;
}

void EnvironmentScene::setEnvironmentCtrl(KEnvironmentCtrl *controller)
{
    {
        // Items leaving with the old map say nothing about its current element.
        const Syncing syncing(m_syncing);
        clearSelection();
        clear();
        // clear() has deleted the background item as well, so the pointer must not outlive it.
        m_background = nullptr;
    }
    disconnectControllers();
    m_controller = controller;
    if (!controller)
        return;
    connect(controller, &KEnvironmentCtrl::imageChanged, this, &EnvironmentScene::updateImage);
    m_mapCtrl = controller->mapCtrl();
    if (!m_mapCtrl)
        return;
    // The items are built from the existing tree before the map's signals are connected; from then
    // on the signals keep them up to date.
    rebuildItems();
    updateImage();
    connect(m_mapCtrl, &KMapCtrl::elementAdded, this, &EnvironmentScene::addElementItems);
    connect(m_mapCtrl, &KMapCtrl::elementRemoved, this, &EnvironmentScene::onElementRemoved);
    connect(m_mapCtrl, &KMapCtrl::elementChanged, this, &EnvironmentScene::onElementChanged);
    connect(m_mapCtrl, &KMapCtrl::backgroundReplaced, this, &EnvironmentScene::replaceBackgroundItem);
    connect(m_mapCtrl, &KMapCtrl::currentChanged, this, &EnvironmentScene::onCurrentChanged);
}

void EnvironmentScene::rebuildItems()
{
    const Syncing syncing(m_syncing);
    clear();
    m_background = nullptr;
    if (!m_mapCtrl || !m_mapCtrl->map())
        return;
    replaceBackgroundItem();
    addGroupItems(m_mapCtrl->map()->root());
}

void EnvironmentScene::addGroupItems(const ConstGroupPtr &group)
{
    if (!group)
        return;
    for (const DrawElementPtr &child : *group)
        addElementItems(child);
}

void EnvironmentScene::addElementItems(const ConstDrawElementPtr &element)
{
    if (!element || !m_mapCtrl)
        return;
    // An element without a controller is skipped together with its children, while one whose
    // controller makes no item still has its children visited.
    KElementCtrl *ctrl = m_mapCtrl->controller(element);
    if (!ctrl)
        return;
    // addItem passes ownership of the item to the scene.
    if (QGraphicsItem *item = ctrl->createItem())
        addItem(item);
    // Kind 0 is a group, which is what makes the static cast valid. An added group thus brings its
    // whole subtree.
    if (element->kind() == 0)
        addGroupItems(std::static_pointer_cast<const Group>(element));
}

void EnvironmentScene::removeElementItems(const ConstDrawElementPtr &element)
{
    if (!element)
        return;
    // Removing a selected item changes the selection, which would otherwise reset the map's
    // current element.
    const Syncing syncing(m_syncing);
    if (element->kind() == 0) {
        for (const DrawElementPtr &child : *std::static_pointer_cast<const Group>(element))
            removeElementItems(child);
        return;
    }
    if (QGraphicsItem *item = itemFor(element)) {
        // removeItem gives ownership back to the caller, so the delete has to follow.
        removeItem(item);
        delete item;
    }
}

void EnvironmentScene::onElementRemoved(const ConstGroupPtr &, int, const ConstDrawElementPtr &element)
{
    removeElementItems(element);
}

QGraphicsItem *EnvironmentScene::itemFor(const ConstElementPtr &element) const
{
    if (!element)
        return nullptr;
    for (QGraphicsItem *item : items(Qt::DescendingOrder)) {
        // The scene's list also holds child items, such as a marker's disc, so the type is checked
        // before the cast. Elements are matched by identity, not by equal content.
        if (item->type() != ElementItem::Type)
            continue;
        KElementCtrl *ctrl = static_cast<ElementItem *>(item)->controller();
        if (ctrl && ctrl->element().get() == element.get())
            return item;
    }
    return nullptr;
}

void EnvironmentScene::onElementChanged(const ConstElementPtr &element)
{
    // A locked or disabled element's item hides and so loses its selection:
    // the element stays current.
    const Syncing syncing(m_syncing);
    // The cast holds because itemFor returns nothing but items of the ElementItem type.
    if (QGraphicsItem *item = itemFor(element))
        static_cast<ElementItem *>(item)->syncFromModel();
}

void EnvironmentScene::replaceBackgroundItem()
{
    // Deleting a selected background must not count as the user clearing the selection.
    const Syncing syncing(m_syncing);
    if (m_background) {
        removeItem(m_background);
        delete m_background;
        m_background = nullptr;
    }
    if (!m_mapCtrl || !m_mapCtrl->map())
        return;
    KElementCtrl *ctrl = m_mapCtrl->controller(m_mapCtrl->map()->background());
    m_background = ctrl ? ctrl->createItem() : nullptr;
    if (m_background)
        addItem(m_background);
}

void EnvironmentScene::onCurrentChanged(const ConstElementPtr &element)
{
    const Syncing syncing(m_syncing);
    QGraphicsItem *item = itemFor(element);
    // An element without an item leaves the selection alone, and an item that is already selected
    // keeps any others selected with it.
    if (item && !item->isSelected()) {
        clearSelection();
        item->setSelected(true);
    }
}

void EnvironmentScene::onSelectionChanged()
{
    // Changes made under a Syncing guard started in the model and must not be written back to it.
    if (m_syncing || !m_mapCtrl)
        return;
    const QList<QGraphicsItem *> chosen = selectedItems();
    if (chosen.isEmpty()) {
        m_mapCtrl->setCurrentElement(nullptr);
        return;
    }
    // Just the first of several selected items counts. If its top-level item is not an element's,
    // the current element becomes null.
    QGraphicsItem *top = chosen.first()->topLevelItem();
    KElementCtrl *ctrl = top && top->type() == ElementItem::Type ? static_cast<ElementItem *>(top)->controller()
                                                                  : nullptr;
    m_mapCtrl->setCurrentElement(ctrl ? ctrl->element() : nullptr);
}

void EnvironmentScene::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    if (m_mapCtrl && m_mapCtrl->canDropImages(event->mimeData())) {
        event->accept();
        return;
    }
    QGraphicsScene::dragEnterEvent(event);
}

void EnvironmentScene::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // The same test as on entry, because the base handler may refuse the drop where no item takes
    // it.
    if (m_mapCtrl && m_mapCtrl->canDropImages(event->mimeData())) {
        event->accept();
        return;
    }
    QGraphicsScene::dragMoveEvent(event);
}

void EnvironmentScene::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    const QPointF at = event->scenePos();
    // Scene y is minus the inclination, so a drop at y = -30 is passed on as 30.
    if (m_mapCtrl && m_mapCtrl->addDroppedImages(event->mimeData(), float(at.x()), float(-at.y()))) {
        event->accept();
        return;
    }
    QGraphicsScene::dropEvent(event);
}

EnvironmentView::EnvironmentView(QWidget *parent) : QGraphicsView(parent)
{
    setStyleSheet(QStringLiteral("QGraphicsView { border: 0px; }"));
    setContentsMargins(0, 0, 0, 0);
    setMinimumHeight(100);
    // The background draws the entire image whatever area is asked for, so partial repaints would
    // not suit it.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Rounds up: a width of 801 gives 401.
int EnvironmentView::heightForWidth(int width) const { return (width + 1) / 2; }

void EnvironmentView::resizeEvent(QResizeEvent *)
{
    // fitInView keeps a margin; without one, degrees and image pixels line up.
    if (!scene() || sceneRect().isEmpty())
        return;
    const QRectF r = sceneRect();
    // The smaller ratio keeps all of the scene in view. At 720 by 400 the ratios are 2 and 2.22,
    // so the scene covers 720 by 360, the same rectangle the transform delegate gives the image.
    const qreal s = std::min(viewport()->width() / r.width(), viewport()->height() / r.height());
    // A viewport with no area would give a scale of 0, a transform that cannot be inverted.
    if (s > 0) {
        setTransform(QTransform::fromScale(s, s));
        centerOn(r.center());
    }
}

} // namespace hdri
} // namespace vyr
