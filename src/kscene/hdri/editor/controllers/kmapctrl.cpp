/*
 * Connects the elements of one map with their controllers, the selection and the undoable edits.
 * Controllers are made on demand and registered under a serial number; the item model's indexes
 * carry that serial as their internal id, which is how a row leads back to its element. Edits
 * build commands that end in push, and several commands for one action are chained under the first
 * so that they undo together. The current element is held both in m_current and in the selection
 * model, and changes on either side are carried to the other.
 */
#include "kscene/hdri/editor/controllers/kmapctrl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QSet>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/commands/elementcommands.h"
#include "kscene/hdri/editor/controllers/kbrushctrl.h"
#include "kscene/hdri/editor/controllers/kcolorctrl.h"
#include "kscene/hdri/editor/controllers/kcopyctrl.h"
#include "kscene/hdri/editor/controllers/kgradientctrl.h"
#include "kscene/hdri/editor/controllers/kimagectrl.h"
#include "kscene/hdri/editor/controllers/kelementctrl.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/editor/controllers/kskyctrl.h"
#include "kscene/hdri/editor/models/elementitemmodel.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/map.h"
#include "vyrcore/kmimetypes.h"
#include "vyrcore/knames.h"
#include "vyrcore/kundostack.h"

namespace vyr {
namespace hdri {

namespace {

// The static cast is valid only because the kind is tested first; a null brush or one of another
// kind gives null.
template <class T>
std::shared_ptr<T> brushAs(const BrushPtr &brush, int kind)
{
    return brush && brush->kind() == kind ? std::static_pointer_cast<T>(brush) : nullptr;
}


} // namespace

// Qt needs these types registered under their names to carry them through queued connections. The
// static's initializer runs once, so each new map controller may call this.
void registerElementPointerTypes()
{
    static const bool once = [] {
        qRegisterMetaType<ConstElementPtr>("vyr::hdri::ConstElementPtr");
        qRegisterMetaType<ConstDrawElementPtr>("vyr::hdri::ConstDrawElementPtr");
        qRegisterMetaType<ConstGroupPtr>("vyr::hdri::ConstGroupPtr");
        qRegisterMetaType<ConstBrushPtr>("vyr::hdri::ConstBrushPtr");
        return true;
    }();
    (void)once;
}

KMapCtrl::KMapCtrl(MapPtr map) : m_map(std::move(map))
{
    registerElementPointerTypes();
    m_itemModel = new ElementItemModel(this);
    m_selectionModel = new QItemSelectionModel(m_itemModel);
    // Needs both models in place, and runs before the connections so that the initial selection
    // does not come back through onCurrentIndexChanged. Without a map there is no background and
    // nothing is selected.
    selectBackground();
    connect(m_selectionModel, &QItemSelectionModel::currentChanged, this, &KMapCtrl::onCurrentIndexChanged);
    connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this, &KMapCtrl::selectionChanged);
    if (m_map)
        rememberBackground(m_map->background());
}

KMapCtrl::~KMapCtrl()
{
    // The selection model is a QObject child of the item model it was built on. In the other order
    // the item model would already have destroyed it, and the second delete would hit a freed
    // object.
    delete m_selectionModel;
    m_selectionModel = nullptr;
    delete m_itemModel;
    m_itemModel = nullptr;
}

void KMapCtrl::setUndoStack(KUndoStack *stack)
{
    // Reaches the controllers that exist now; later ones are given the stack in controller().
    m_undoStack = stack;
    for (const QPointer<KElementCtrl> &ctrl : qAsConst(m_controllers))
        if (ctrl)
            ctrl->setUndoStack(stack);
}

GroupPtr KMapCtrl::root() const { return m_map ? m_map->root() : nullptr; }
BrushPtr KMapCtrl::background() const { return m_map ? m_map->background() : nullptr; }
KElementCtrl *KMapCtrl::currentController() { return controller(m_current); }

bool KMapCtrl::hasMultipleSelection() const
{
    return m_selectionModel && m_selectionModel->selectedIndexes().size() > 1;
}

// Matches by object identity, so two elements with equal content have separate controllers. A
// missing controller is created and registered here, which means a lookup can add to
// m_controllers: do not call it while iterating over them. Null for a null element or an unknown
// kind.
KElementCtrl *KMapCtrl::controller(const ConstElementPtr &element)
{
    if (!element)
        return nullptr;
    for (const QPointer<KElementCtrl> &ctrl : qAsConst(m_controllers))
        if (ctrl && ctrl->element().get() == element.get())
            return ctrl;
    KElementCtrl *made = createController(std::const_pointer_cast<Element>(element));
    if (!made)
        return nullptr;
    // Called once construction is complete, so the override of the actual class runs. KImageCtrl,
    // for one, has no file name until this call.
    made->syncFromModel();
    made->setUndoStack(m_undoStack);
    m_controllers.insert(made->serial(), made);
    return made;
}

KElementCtrl *KMapCtrl::createController(const ElementPtr &element)
{
    if (!element)
        return nullptr;
    // The kind decides which static cast is valid, so a new kind needs its own case here. Kind 0
    // is a group, which the plain element controller serves.
    switch (element->kind()) {
    case 0: return new KElementCtrl(element, this);
    case 1: return new KPinCtrl(std::static_pointer_cast<Pin>(element), this);
    case KindColor: return new KColorCtrl(std::static_pointer_cast<BrushColor>(element), this);
    case KindGradient: return new KGradientCtrl(std::static_pointer_cast<BrushGradient>(element), this);
    case KindSky: return new KSkyCtrl(std::static_pointer_cast<BrushSky>(element), this);
    case KindImage: return new KImageCtrl(std::static_pointer_cast<BrushImage>(element), this);
    case KindCopy: return new KCopyCtrl(std::static_pointer_cast<BrushCopy>(element), this);
    default: return nullptr;
    }
}

// Unlike controller(), this creates nothing. The result is also null for a registered controller
// that has been destroyed since, because the entries are guarded pointers.
KElementCtrl *KMapCtrl::controllerById(qint64 serial) const
{
    const auto it = m_controllers.constFind(serial);
    return it == m_controllers.constEnd() ? nullptr : it->data();
}

KElementCtrl *KMapCtrl::controllerAt(const QModelIndex &index) const
{
    return index.isValid() ? controllerById(qint64(index.internalId())) : nullptr;
}

// Null stands for the background. An element without a row in the item model leaves both the
// current element and the selection as they were.
void KMapCtrl::setCurrentElement(const ConstElementPtr &element)
{
    const ConstElementPtr target = element ? element : ConstElementPtr(background());
    if (!target || target.get() == m_current.get())
        return;
    const QModelIndex index = m_itemModel->indexOf(target);
    if (!index.isValid())
        return;
    // Set before the selection moves: setCurrentIndex triggers onCurrentIndexChanged, which then
    // finds nothing new, so currentChanged is emitted once and not twice.
    m_current = std::const_pointer_cast<Element>(target);
    m_selectionModel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    emit currentChanged(m_current);
}

void KMapCtrl::selectBackground() { setCurrentElement(background()); }

// For use after a move. setCurrentElement returns early for the element that is already current,
// so the selected row has to be corrected separately here.
void KMapCtrl::reselect(const ConstElementPtr &element)
{
    if (element.get() != m_current.get()) {
        setCurrentElement(element);
        return;
    }
    // Still current, but its row moved: the selection follows it again.
    const QModelIndex index = m_itemModel->indexOf(element);
    if (index.isValid() && m_selectionModel->currentIndex() != index)
        m_selectionModel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Handles selection made in a view. A row without a live controller, or no row at all, keeps the
// previous current element.
void KMapCtrl::onCurrentIndexChanged()
{
    const QModelIndex index = m_selectionModel->currentIndex();
    KElementCtrl *ctrl = controllerAt(index);
    if (!ctrl || ctrl->mutableElement() == m_current)
        return;
    m_current = ctrl->mutableElement();
    emit currentChanged(m_current);
}

// New elements go into the current group, or beside the current pin in its parent. With anything
// else current, such as the background brush, or a pin without a parent, they go to the root.
GroupPtr KMapCtrl::insertionGroup() const
{
    if (m_current && m_current->kind() == 0)
        return std::static_pointer_cast<Group>(m_current);
    if (m_current && m_current->kind() == 1)
        if (const GroupPtr parent = std::static_pointer_cast<Pin>(m_current)->parent())
            return parent;
    return root();
}

// One more than the highest number in use, so gaps are not filled: with numbers 1 and 4 taken for
// a base the result is 5, and with none it is 1. Only elements with a live controller are counted.
int KMapCtrl::nextNameNumber(const QString &base) const
{
    int n = 0;
    for (const QPointer<KElementCtrl> &ctrl : qAsConst(m_controllers)) {
        if (!ctrl)
            continue;
        const std::pair<QString, int> split = splitTrailingNumber(ctrl->name());
        if (split.first == base && split.second > n)
            n = split.second;
    }
    return n + 1;
}

std::string KMapCtrl::uniqueName(const QString &base) const
{
    return QStringLiteral("%1 #%2").arg(base).arg(nextNameNumber(base)).toUtf8().toStdString();
}

// The pin is complete, name included, before it is added, so the whole creation is one undo step.
// A falloff of 0 leaves the pin's own default in place.
PinPtr KMapCtrl::addNewPin(const BrushPtr &brush, int shape, int falloff, const QString &base)
{
    const PinPtr pin = Pin::create(brush, PinShape(shape));
    if (falloff)
        pin->setFalloffType(Falloff(falloff));
    pin->setName(uniqueName(base));
    addElement(pin);
    return pin;
}

PinPtr KMapCtrl::addPin()
{
    return addNewPin(BrushColor::create(1, 1, 1), int(PinShape::Circle), int(Falloff::RadialEdge),
                     QCoreApplication::translate("vyr::hdri::KMapCtrl", "Pin"));
}

PinPtr KMapCtrl::addGradientPin()
{
    // Runs from red and fully transparent at 0 to blue and opaque at 1; fields not set here keep
    // the defaults of the stop types.
    const auto gradient = BrushGradient::create();
    ColorStop red, blue;
    red.x = 0;
    red.r = 1;
    blue.x = 1;
    blue.b = 1;
    AlphaStop clear, opaque;
    clear.x = 0;
    clear.alpha = 0;
    opaque.x = 1;
    opaque.alpha = 1;
    gradient->setStops({red, blue}, {clear, opaque});
    return addNewPin(gradient, int(PinShape::Circle), 0,
                     QCoreApplication::translate("vyr::hdri::KMapCtrl", "Gradient Pin"));
}

PinPtr KMapCtrl::addCopyPin()
{
    return addNewPin(BrushCopy::createAt(20, 10), int(PinShape::Circle), 0,
                     QCoreApplication::translate("vyr::hdri::KMapCtrl", "Copy Pin"));
}

PinPtr KMapCtrl::addImagePin(const QString &fileName)
{
    // The absolute path keeps the brush independent of the working directory. baseName stops at
    // the first dot, so "studio.v2.exr" gives a pin named "studio #1" if that base is unused.
    const QFileInfo file(fileName);
    return addNewPin(BrushImage::create(file.absoluteFilePath().toUtf8().toStdString()), int(PinShape::Rectangle),
                     int(Falloff::SquareEdge), file.baseName());
}

void KMapCtrl::addElement(const DrawElementPtr &element)
{
    if (!element)
        return;
    // Called for its side effect: the controller is registered before the command runs, so the
    // element can already be found by serial while it is being inserted.
    controller(element);
    push(cmdAddElement(insertionGroup(), element));
}

GroupPtr KMapCtrl::createGroup(const GroupPtr &parent)
{
    const GroupPtr group = Group::create();
    group->setName(uniqueName(QCoreApplication::translate("vyr::hdri::KMapCtrl", "Group")));
    push(cmdAddElement(parent, group));
    return group;
}

GroupPtr KMapCtrl::addGroup() { return createGroup(insertionGroup()); }

// The copy goes into the parent of the source, not into the insertion group. Its old number is
// dropped first, so a copy gets the next free number for the same base instead of a second number
// appended to the name.
DrawElementPtr KMapCtrl::duplicate(const DrawElementPtr &element)
{
    if (!element)
        return nullptr;
    const DrawElementPtr copy = std::static_pointer_cast<DrawElement>(Element::clone(*element));
    if (!copy)
        return nullptr;
    copy->setName(uniqueName(stripTrailingNumber(QString::fromStdString(copy->name()))));
    push(cmdAddElement(element->parent(), copy));
    return copy;
}

bool KMapCtrl::canDropImages(const QMimeData *data) const
{
    return KMimeTypes::isEnvironment(data, true) || KMimeTypes::isTexture(data, true) ||
           KMimeTypes::isBackplate(data, true);
}

// Each file becomes an undo step of its own, and all the new pins get the same position. The
// result says whether the drop held files, not whether pins were made: skipped files count too.
bool KMapCtrl::addDroppedImages(const QMimeData *data, float azimuth, float inclination)
{
    const QStringList files =
        KMimeTypes::decodeEnvironments(data) + KMimeTypes::decodeTextures(data) + KMimeTypes::decodeBackplates(data);
    // In the order of the drop, each file once.
    QSet<QString> seen;
    for (const QString &file : files) {
        if (seen.contains(file))
            continue;
        seen.insert(file);
        // An environment file holds no picture a pin could show.
        if (QFileInfo(file).suffix().compare(QLatin1String("zlf"), Qt::CaseInsensitive) == 0)
            continue;
        if (const PinPtr pin = addImagePin(file))
            pin->setPosition(azimuth, inclination);
    }
    return !files.isEmpty();
}

void KMapCtrl::removeSelected()
{
    const QModelIndexList rows = m_selectionModel->selectedRows(0);
    if (rows.isEmpty())
        return;
    // The elements first: the selection follows the rows as they go.
    std::vector<DrawElementPtr> elements;
    for (const QModelIndex &index : rows)
        if (KElementCtrl *ctrl = controllerAt(index))
            if (const DrawElementPtr draw = asDrawElement(ctrl->mutableElement()))
                elements.push_back(draw);
    // Done before the removal, so the current element is not one that is about to leave the tree.
    selectBackground();
    // The first command made is passed to the later ones as their parent, so only it is pushed and
    // the whole selection is one undo step. If every element is locked it stays null and push does
    // nothing.
    KUndoCommand *first = nullptr;
    for (const DrawElementPtr &element : elements) {
        if (element->isLockedRecursive())
            continue;
        KUndoCommand *made = cmdRemoveElement(element, first);
        if (!first)
            first = made;
    }
    push(first);
}

// An element without a parent is not in a tree, so there is nothing to remove.
void KMapCtrl::removeElement(const DrawElementPtr &element)
{
    if (!element || !element->parent())
        return;
    if (element == m_current)
        selectBackground();
    push(cmdRemoveElement(element, nullptr));
}

// Moves within the parent only: index 2 goes to 1, while index 0, or -1 for an element not found,
// ends here. An element at the top does not climb out of its group.
void KMapCtrl::moveCurrentUp()
{
    const DrawElementPtr element = asDrawElement(m_current);
    const GroupPtr parent = element ? element->parent() : nullptr;
    if (!parent)
        return;
    const int i = parent->indexOf(element.get());
    if (i <= 0)
        return;
    push(cmdMoveElement(element, parent, i - 1, nullptr));
    reselect(element);
}

void KMapCtrl::moveCurrentDown()
{
    const DrawElementPtr element = asDrawElement(m_current);
    const GroupPtr parent = element ? element->parent() : nullptr;
    if (!parent)
        return;
    // With three children, index 1 moves to 2, and index 2 is already the last.
    const int i = parent->indexOf(element.get());
    // At the last place a move would change nothing but still be a step.
    if (i < 0 || i >= parent->childCount() - 1)
        return;
    push(cmdMoveElement(element, parent, i + 1, nullptr));
    reselect(element);
}

// Elements that cannot move are skipped and the rest still go: unknown serials, brushes, locked
// elements and groups that contain the target. False means that nothing was moved, as with a
// locked target.
bool KMapCtrl::moveElements(const QList<qint64> &serials, int index, const GroupPtr &target)
{
    if (!target || target->isLockedRecursive())
        return false;
    std::vector<DrawElementPtr> elements;
    for (qint64 serial : serials) {
        KElementCtrl *ctrl = controllerById(serial);
        const DrawElementPtr draw = ctrl ? asDrawElement(ctrl->mutableElement()) : nullptr;
        if (!draw || draw->isLockedRecursive())
            continue;
        // A group dropped into itself or below itself would leave the tree
        // with everything in it.
        if (isWithin(*target, *draw))
            continue;
        elements.push_back(draw);
    }
    if (elements.empty())
        return false;
    // Chained as in removeSelected, so moving several elements is undone in one step.
    KUndoCommand *first = nullptr;
    for (const DrawElementPtr &element : elements) {
        KUndoCommand *made = cmdMoveElement(element, target, index, first);
        if (!first)
            first = made;
    }
    if (!first)
        return false;
    push(first);
    reselect(elements.front());
    return true;
}

void KMapCtrl::toggleLock(const QModelIndex &index)
{
    if (KElementCtrl *ctrl = controllerAt(index))
        ctrl->setLocked(!ctrl->isLocked());
}

// Keeps the last background of each kind, so switching from a sky to a colour and back returns the
// same sky brush with its settings. A brush of any other kind, or null, leaves the four memories
// unchanged.
void KMapCtrl::rememberBackground(const BrushPtr &brush)
{
    if (auto color = brushAs<BrushColor>(brush, KindColor))
        m_lastColorBrush = color;
    else if (auto image = brushAs<BrushImage>(brush, KindImage))
        m_lastImageBrush = image;
    else if (auto gradient = brushAs<BrushGradient>(brush, KindGradient))
        m_lastGradientBrush = gradient;
    else if (auto sky = brushAs<BrushSky>(brush, KindSky))
        m_lastSkyBrush = sky;
}

BrushPtr KMapCtrl::pushBackground(const BrushPtr &brush)
{
    push(cmdChangeBackground(m_map, brush));
    return brush;
}

BrushPtr KMapCtrl::useColorBackground()
{
    // Built only on first use; from then on the same brush object is reused, along with any edits
    // made to it.
    if (!m_lastColorBrush) {
        m_lastColorBrush = BrushColor::create(1, 1, 1);
        // Mid grey: white at half the gain.
        m_lastColorBrush->setColorModifier(ColorModifier(ColorModifier::Gain{0.5f}));
    }
    return pushBackground(m_lastColorBrush);
}

BrushPtr KMapCtrl::useGradientBackground()
{
    if (!m_lastGradientBrush) {
        m_lastGradientBrush = BrushGradient::create();
        ColorStop black, white;
        black.x = 0;
        white.x = 1;
        white.r = white.g = white.b = 1;
        m_lastGradientBrush->setColorStops({black, white});
    }
    return pushBackground(m_lastGradientBrush);
}

BrushPtr KMapCtrl::useSkyBackground()
{
    if (!m_lastSkyBrush) {
        m_lastSkyBrush = BrushSky::create();
        m_lastSkyBrush->setGroundColor(vyrColor(0.5f, 0.5f, 0.5f));
    }
    return pushBackground(m_lastSkyBrush);
}

// There is no default image to fall back on, so this returns null and changes nothing until an
// image background has been seen.
BrushPtr KMapCtrl::useImageBackground() { return m_lastImageBrush ? pushBackground(m_lastImageBrush) : nullptr; }

BrushPtr KMapCtrl::setBackgroundImage(const QString &fileName)
{
    // A new brush is made instead of renaming the old one, so undo can put the previous brush back
    // untouched. The memory is not part of the command: after an undo, useImageBackground still
    // offers this new image.
    m_lastImageBrush = BrushImage::create(fileName.toUtf8().toStdString());
    return pushBackground(m_lastImageBrush);
}

void KMapCtrl::import(const BrushPtr &background, const GroupPtr &root)
{
    // Remembered up front, because the import command replaces the background without going
    // through the use functions.
    rememberBackground(background);
    push(cmdImport(m_map, background, root));
}

// Takes over the command, so callers must not touch it afterwards. With a stack, the stack applies
// and keeps it. Without one, the edit is applied directly and the command deleted, so the change
// stands but cannot be undone. Null is accepted, which lets callers pass on an empty result.
void KMapCtrl::push(KUndoCommand *command)
{
    if (!command)
        return;
    if (m_undoStack) {
        m_undoStack->push(command);
        return;
    }
    command->redo();
    delete command;
}

} // namespace hdri
} // namespace vyr
