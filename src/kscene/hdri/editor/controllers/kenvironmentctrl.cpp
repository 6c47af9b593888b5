/*
 * Drives one environment for the editor: property edits come in, become undo commands and are
 * written to the environment, whose observer callbacks come back as Qt signals. The private part
 * is that observer and also owns the map controller, to which it forwards changes of elements.
 * Setters skip values that change nothing, and the shared push refuses commands while the
 * environment is locked. The undo stack and image cache set here are passed on to the map
 * controller. The painted image and the backplate thumbnail are kept as caches, filled on demand
 * and cleared when their source is set anew.
 */
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <cmath>

#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/envcommands.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl_p.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/map.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kimagecache.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrwidgets/dialogs/kmessagebox.h"

namespace vyr {
namespace hdri {

namespace {

// Exact, channel by channel. A NaN would differ even from itself, so the setters test for finite
// channels first.
bool sameColor(const vyrColor &a, const vyrColor &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
bool finiteColor(const KColor &c) { return allFinite(c.getVyrColor().r, c.getVyrColor().g, c.getVyrColor().b); }

QString resolved(const std::string &name)
{
    char path[4096];
    // An empty name is not looked up. It and a name for which the lookup fails come back as
    // stored, so callers still have something to show.
    if (!name.empty() && vyr_fpath(name.c_str(), path, sizeof path))
        return QString::fromUtf8(path);
    return QString::fromStdString(name);
}

// The file name and the background type travel as one value, so that a single undo step restores
// both.
struct Backplate {
    std::string name;
    BackgroundType type = BackgroundEnvironment;
};

} // namespace

// ---------------------------------------------------------------- Private

KEnvironmentCtrl::Private::Private(KEnvironmentCtrl *o, EnvironmentPtr env, std::shared_ptr<EnvironmentApi> a)
    : owner(o), api(a), environment(std::move(env))
{
    // Without an environment the map controller stays null too, which is why the methods below
    // test both pointers.
    if (!environment)
        return;
    // An environment that has no map yet gets one whose background is its own map image. The
    // background is set before the map is attached, so the environment receives it complete. This
    // object is not yet the observer and hears nothing of it.
    if (!environment->map()) {
        const MapPtr map = Map::create(a);
        map->setBackgroundImage(environment->mapName());
        environment->setMap(map);
    }
    mapCtrl = new KMapCtrl(environment->map());
    // The owner's QObject base is already constructed at this point, so it can serve as a parent.
    mapCtrl->setParent(o);
}

KEnvironmentCtrl::Private::~Private()
{
    // Deleting a QObject removes it from its parent's children, so the owner does not delete it
    // again. The pointer is cleared because the callbacks below test it.
    delete mapCtrl;
    mapCtrl = nullptr;
    // The environment is shared and may outlive this object; it must not keep calling a destroyed
    // observer.
    if (environment)
        environment->setObserver(nullptr);
}

// Announces the pins below a group at any depth, since their lock and visibility depend on the
// groups above them. Subgroups are walked through without a signal of their own. The caller has
// made sure that mapCtrl is not null.
void KEnvironmentCtrl::Private::reportBelow(const Group &group)
{
    for (const DrawElementPtr &child : group) {
        if (child->kind() == 0)
            reportBelow(static_cast<const Group &>(*child));
        else
            emit mapCtrl->elementChanged(child);
    }
}

void KEnvironmentCtrl::Private::elementChanged(ConstElementPtr element)
{
    if (mapCtrl && element) {
        // Children are announced before the group itself: for a group holding pins A and B the
        // signals come for A, B and then the group.
        if (element->kind() == 0)
            reportBelow(static_cast<const Group &>(*element));
        emit mapCtrl->elementChanged(element);
    }
    // Sent even for a null element or without a map controller; a change of an element does not
    // count as interactive.
    if (owner)
        emit owner->changed(false);
}

void KEnvironmentCtrl::Private::elementAdded(ConstDrawElementPtr element)
{
    if (mapCtrl)
        emit mapCtrl->elementAdded(element);
}

void KEnvironmentCtrl::Private::elementRemoved(ConstGroupPtr group, int index, ConstDrawElementPtr element)
{
    if (mapCtrl)
        emit mapCtrl->elementRemoved(group, index, element);
}

void KEnvironmentCtrl::Private::backgroundReplaced(ConstBrushPtr newBackground)
{
    if (mapCtrl)
        emit mapCtrl->backgroundReplaced(newBackground);
}

void KEnvironmentCtrl::Private::environmentChanged()
{
    // Unlike for elements, the flag comes from the environment, where setRotationInteractive and
    // rotateBy have set the mark.
    if (owner && environment)
        emit owner->changed(environment->isInteractiveChange());
}

// Takes ownership in every case. True means that the command was handed to the stack or run
// directly; false means that it was null or was deleted because there is no environment or it is
// locked. setBackplate depends on this answer.
bool KEnvironmentCtrl::Private::push(KUndoCommand *command)
{
    if (!command)
        return false;
    if (!environment || environment->isLocked()) {
        delete command;
        return false;
    }
    if (undoStack) {
        undoStack->push(command);
        return true;
    }
    command->redo();
    // Without a stack nobody keeps the command, so it is deleted after its one run and the edit
    // cannot be undone.
    delete command;
    return true;
}

// Goes round push() on purpose: push refuses everything while the environment is locked, so
// unlocking through it would be impossible.
void KEnvironmentCtrl::Private::setLocked(bool locked)
{
    struct Locked : StateTraits<bool> {
        static KCommandId id() { return CmdEnvironmentLocked; }
        static QString text() { return KUndoCommand::tr("Environment Locked"); }
        static bool get(const Environment &e) { return e.isLocked(); }
        static void set(const bool &v, Environment &e) { e.setLocked(v); }
    };
    if (!environment || environment->isLocked() == locked)
        return;
    if (undoStack)
        undoStack->push(newStateCommand<Locked>(environment, locked));
    else
        environment->setLocked(locked);
}

void KEnvironmentCtrl::Private::loadBackplateThumbnail()
{
    // Without a cache the old picture is dropped, so that it is not taken for the current
    // backplate.
    if (!imageCache) {
        qDebug() << "No image cache in environment controller?";
        backplateThumbnail = QPixmap();
        backplateSize = QSize();
        return;
    }
    const KImageInfo info =
        imageCache->loadBlocked(QString::fromStdString(environment ? environment->backplateName() : std::string()));
    // Leaves the stored thumbnail and size as they were; setBackplate therefore clears them
    // beforehand.
    if (!info.hasThumbnail())
        return;
    QImage thumbnail = info.thumbnail();
    // Reduces but never enlarges. The ratio is kept, so the longer side gets the limit: a picture
    // twice as wide as high ends with the full side as width and half of it as height.
    if (thumbnail.width() > kBackplateThumbnailSide || thumbnail.height() > kBackplateThumbnailSide)
        thumbnail = thumbnail.scaled(kBackplateThumbnailSide, kBackplateThumbnailSide, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
    backplateThumbnail = QPixmap::fromImage(thumbnail);
    // The size of the image as the cache reports it, not that of the reduced thumbnail.
    backplateSize = info.size();
}

// -------------------------------------------------------------- Controller

KEnvironmentCtrl::KEnvironmentCtrl(EnvironmentPtr environment, std::shared_ptr<EnvironmentApi> api)
    : d(std::make_unique<Private>(this, std::move(environment), std::move(api)))
{
    // Done once the private part is complete, since the environment may call its observer from
    // then on.
    if (d->environment)
        d->environment->setObserver(d.get());
}

// Destroys the private part before the QObject base, so the map controller goes there and not as a
// leftover child.
KEnvironmentCtrl::~KEnvironmentCtrl() { d.reset(); }

void KEnvironmentCtrl::setUndoStack(KUndoStack *stack)
{
    d->undoStack = stack;
    // Both controllers share one stack, so edits of elements and of the environment are undone in
    // the order they were made.
    if (d->mapCtrl)
        d->mapCtrl->setUndoStack(stack);
}

KUndoStack *KEnvironmentCtrl::undoStack() const { return d->undoStack; }

void KEnvironmentCtrl::setImageCache(KImageCache *cache)
{
    d->imageCache = cache;
    if (d->mapCtrl)
        d->mapCtrl->setImageCache(cache);
}

KImageCache *KEnvironmentCtrl::imageCache() const { return d->imageCache; }

void KEnvironmentCtrl::setStudioEnvironment(bool studio)
{
    // Written directly, with neither an undo step nor a lock test.
    if (d->environment)
        d->environment->setStudioEnvironment(studio);
}

EnvironmentId KEnvironmentCtrl::id() const { return d->environment ? d->environment->id() : EnvironmentId(); }

QString KEnvironmentCtrl::name() const
{
    const QString stored = d->environment ? QString::fromStdString(d->environment->name()) : QString();
    // An unnamed environment shows a translated default; the stored name stays empty.
    return stored.isEmpty() ? tr("Environment") : stored;
}

EnvironmentPtr KEnvironmentCtrl::environment() const { return d->environment; }
KMapCtrl *KEnvironmentCtrl::mapCtrl() const { return d->mapCtrl; }
bool KEnvironmentCtrl::isValid() const { return d->environment != nullptr; }
bool KEnvironmentCtrl::isLocked() const { return d->environment && d->environment->isLocked(); }

bool KEnvironmentCtrl::isStudioEnvironment() const
{
    return d->environment && d->environment->isStudioEnvironment();
}

bool KEnvironmentCtrl::isPlainImage() const
{
    return d->environment && d->environment->map() && d->environment->map()->isPlainImage();
}

QString KEnvironmentCtrl::mapFileName() const
{
    return d->environment ? resolved(d->environment->mapName()) : QString();
}

bool KEnvironmentCtrl::hasBackplate() const { return d->environment && !d->environment->backplateName().empty(); }

QString KEnvironmentCtrl::backplateFileName() const
{
    return d->environment ? resolved(d->environment->backplateName()) : QString();
}

QPixmap KEnvironmentCtrl::backplateThumbnail()
{
    // Loaded at the first request. While no thumbnail can be had the pixmap stays null, so each
    // call tries again.
    if (d->backplateThumbnail.isNull())
        d->loadBackplateThumbnail();
    return d->backplateThumbnail;
}

QSize KEnvironmentCtrl::backplateSize()
{
    // Size and thumbnail come from the same load, so a gap in either one triggers it.
    if (d->backplateThumbnail.isNull() || d->backplateSize.isEmpty())
        d->loadBackplateThumbnail();
    return d->backplateSize;
}

float KEnvironmentCtrl::rotation() const { return d->environment ? d->environment->mapRotation() : 0.f; }
float KEnvironmentCtrl::height() const { return d->environment ? d->environment->mapHeight() : 0.f; }
float KEnvironmentCtrl::size() const { return d->environment ? d->environment->mapSizeMeters() : 0.f; }
float KEnvironmentCtrl::groundSize() const { return d->environment ? d->environment->groundSizeMeters() : 0.f; }

// The pattern of the property setters: a local traits struct names the command and says how to
// read and write the value, and newStateCommand builds the command from it. The merging traits let
// a run of changes, such as a slider drag, become one undo step.
void KEnvironmentCtrl::setGain(float gain)
{
    struct Gain : MergingStateTraits<float> {
        static KCommandId id() { return CmdEnvironmentBrightness; }
        static QString text() { return KUndoCommand::tr("Environment Brightness"); }
        static float get(const Environment &e) { return e.mapGain(); }
        static void set(const float &v, Environment &e) { e.setMapGain(v); }
    };
    // The finite test is needed because NaN differs from every value and would pass the
    // comparison. The environment is tested here because it is read before push() can do so.
    if (d->environment && allFinite(gain) && gain != d->environment->mapGain())
        d->push(newStateCommand<Gain>(d->environment, gain));
}

void KEnvironmentCtrl::setGamma(float gamma)
{
    struct Gamma : MergingStateTraits<float> {
        static KCommandId id() { return CmdEnvironmentContrast; }
        static QString text() { return KUndoCommand::tr("Environment Contrast"); }
        static float get(const Environment &e) { return e.mapGamma(); }
        static void set(const float &v, Environment &e) { e.setMapGamma(v); }
    };
    if (d->environment && allFinite(gamma) && gamma != d->environment->mapGamma())
        d->push(newStateCommand<Gamma>(d->environment, gamma));
}

void KEnvironmentCtrl::setRotation(float degrees)
{
    struct Rotation : MergingStateTraits<float> {
        static KCommandId id() { return CmdEnvironmentRotation; }
        static QString text() { return KUndoCommand::tr("Environment Rotation"); }
        static float get(const Environment &e) { return e.mapRotation(); }
        static void set(const float &v, Environment &e) { e.setMapRotation(v); }
    };
    // Degrees are not wrapped here: 370 is compared and passed on as 370.
    if (d->environment && allFinite(degrees) && degrees != d->environment->mapRotation())
        d->push(newStateCommand<Rotation>(d->environment, degrees));
}

void KEnvironmentCtrl::setHeight(float height)
{
    struct Height : MergingStateTraits<float> {
        static KCommandId id() { return CmdEnvironmentHeight; }
        static QString text() { return KUndoCommand::tr("Environment Height"); }
        static float get(const Environment &e) { return e.mapHeight(); }
        static void set(const float &v, Environment &e) { e.setMapHeight(v); }
    };
    if (d->environment && allFinite(height) && height != d->environment->mapHeight())
        d->push(newStateCommand<Height>(d->environment, height));
}

void KEnvironmentCtrl::setSize(float metres)
{
    struct Size : MergingStateTraits<float> {
        static KCommandId id() { return CmdEnvironmentSize; }
        static QString text() { return KUndoCommand::tr("Environment Size"); }
        static float get(const Environment &e) { return e.mapSizeMeters(); }
        static void set(const float &v, Environment &e) { e.setMapSizeMeters(v); }
    };
    if (d->environment && allFinite(metres) && metres != d->environment->mapSizeMeters())
        d->push(newStateCommand<Size>(d->environment, metres));
}

void KEnvironmentCtrl::setGroundShadows(bool on)
{
    struct GroundShadows : MergingStateTraits<bool> {
        static KCommandId id() { return CmdGroundShadows; }
        static QString text() { return KUndoCommand::tr("Ground Shadows"); }
        static bool get(const Environment &e) { return e.groundShadows(); }
        static void set(const bool &v, Environment &e) { e.setGroundShadows(v); }
    };
    // Flags need no finite test; the comparison alone keeps a repeated click from adding a
    // command.
    if (d->environment && on != d->environment->groundShadows())
        d->push(newStateCommand<GroundShadows>(d->environment, on));
}

void KEnvironmentCtrl::setOcclusionShadows(bool on)
{
    struct OcclusionShadows : MergingStateTraits<bool> {
        static KCommandId id() { return CmdOcclusionGroundShadows; }
        static QString text() { return KUndoCommand::tr("Occlusion Ground Shadows"); }
        static bool get(const Environment &e) { return e.groundOcclusionShadows(); }
        static void set(const bool &v, Environment &e) { e.setGroundOcclusionShadows(v); }
    };
    if (d->environment && on != d->environment->groundOcclusionShadows())
        d->push(newStateCommand<OcclusionShadows>(d->environment, on));
}

void KEnvironmentCtrl::setGroundShadowColor(const KColor &color)
{
    struct GroundColor : MergingStateTraits<KColor> {
        static KCommandId id() { return CmdGroundShadowColor; }
        static QString text() { return KUndoCommand::tr("Ground Shadow Color"); }
        // The environment stores a vyrColor, so the traits convert on the way in and out while the
        // command holds a KColor.
        static KColor get(const Environment &e) { return KColor(e.groundShadowColor()); }
        static void set(const KColor &v, Environment &e) { e.setGroundShadowColor(v.getVyrColor()); }
    };
    if (d->environment && finiteColor(color) &&
        !sameColor(color.getVyrColor(), d->environment->groundShadowColor()))
        d->push(newStateCommand<GroundColor>(d->environment, color));
}

void KEnvironmentCtrl::setGroundReflection(bool on)
{
    struct GroundReflection : MergingStateTraits<bool> {
        static KCommandId id() { return CmdGroundReflections; }
        static QString text() { return KUndoCommand::tr("Ground Reflections"); }
        static bool get(const Environment &e) { return e.groundReflection(); }
        static void set(const bool &v, Environment &e) { e.setGroundReflection(v); }
    };
    if (d->environment && on != d->environment->groundReflection())
        d->push(newStateCommand<GroundReflection>(d->environment, on));
}

void KEnvironmentCtrl::setGroundFlatten(bool on)
{
    struct GroundFlatten : MergingStateTraits<bool> {
        static KCommandId id() { return CmdFlattenGround; }
        static QString text() { return KUndoCommand::tr("Flatten Ground"); }
        static bool get(const Environment &e) { return e.groundFlatten(); }
        static void set(const bool &v, Environment &e) { e.setGroundFlatten(v); }
    };
    if (d->environment && on != d->environment->groundFlatten())
        d->push(newStateCommand<GroundFlatten>(d->environment, on));
}

void KEnvironmentCtrl::setGroundSize(float metres)
{
    // Local to this function like its namesake in setSize; the command id keeps the two properties
    // apart.
    struct Size : MergingStateTraits<float> {
        static KCommandId id() { return CmdGroundSize; }
        static QString text() { return KUndoCommand::tr("Ground Size"); }
        static float get(const Environment &e) { return e.groundSizeMeters(); }
        static void set(const float &v, Environment &e) { e.setGroundSizeMeters(v); }
    };
    if (d->environment && allFinite(metres) && metres != d->environment->groundSizeMeters())
        d->push(newStateCommand<Size>(d->environment, metres));
}

void KEnvironmentCtrl::setBackgroundType(BackgroundType type)
{
    // Uses the plain traits and not the merging ones, so each switch of the background remains a
    // step of its own.
    struct Type : StateTraits<BackgroundType> {
        static KCommandId id() { return CmdBackground; }
        static QString text() { return KUndoCommand::tr("Background"); }
        static BackgroundType get(const Environment &e) { return e.backgroundType(); }
        static void set(const BackgroundType &v, Environment &e) { e.setBackgroundType(v); }
    };
    if (!d->environment || type == d->environment->backgroundType())
        return;
    // Refused while no backplate file is set. setBackplate can choose this type because it sets
    // the file with it.
    if (type == BackgroundBackplate && !hasBackplate()) {
        qDebug() << "Trying to set backplate background without a backplate.";
        return;
    }
    d->push(newStateCommand<Type>(d->environment, type));
}

void KEnvironmentCtrl::setBackgroundColor(const KColor &color)
{
    struct BackgroundColor : MergingStateTraits<KColor> {
        static KCommandId id() { return CmdBackgroundColor; }
        static QString text() { return KUndoCommand::tr("Background Color"); }
        static KColor get(const Environment &e) { return KColor(e.backgroundColor()); }
        static void set(const KColor &v, Environment &e) { e.setBackgroundColor(v.getVyrColor()); }
    };
    // The finite test precedes the comparison, as for the ground shadow colour.
    if (d->environment && finiteColor(color) && !sameColor(color.getVyrColor(), d->environment->backgroundColor()))
        d->push(newStateCommand<BackgroundColor>(d->environment, color));
}

void KEnvironmentCtrl::setBackplate(const QString &file)
{
    struct BackplateSet : StateTraits<Backplate> {
        static KCommandId id() { return CmdBackplate; }
        static QString text() { return KUndoCommand::tr("Backplate"); }
        static Backplate get(const Environment &e) { return {e.backplateName(), e.backgroundType()}; }
        static void set(const Backplate &v, Environment &e)
        {
            // The name is written before the type, so the environment is not switched to a
            // backplate whose file it does not know yet.
            e.setBackplateName(v.name);
            e.setBackgroundType(v.type);
        }
    };
    if (!d->environment)
        return;
    const std::string name = file.toUtf8().toStdString();
    // Both parts must match: choosing the same file again while another background is shown still
    // switches back to the backplate.
    if (name == d->environment->backplateName() && d->environment->backgroundType() == BackgroundBackplate)
        return;
    // Cleared before the push: anyone asking for the thumbnail while the command runs loads it
    // afresh, and a failing load below cannot leave the previous picture. If the push is refused,
    // the next request fills both again.
    d->backplateThumbnail = QPixmap();
    d->backplateSize = QSize();
    // An empty file removes the backplate and falls back to the environment as background; any
    // other name shows the file at once.
    const Backplate value{name, name.empty() ? BackgroundEnvironment : BackgroundBackplate};
    // Loading and the signal follow only a command that was carried out, and only for a file. The
    // load comes first because the signal carries the new size.
    if (d->push(newStateCommand<BackplateSet>(d->environment, value)) && !name.empty()) {
        d->loadBackplateThumbnail();
        emit backplateChanged(backplateFileName(), d->backplateSize);
    }
}

void KEnvironmentCtrl::setBackplateAdjust(bool on)
{
    struct Adjust : MergingStateTraits<bool> {
        static KCommandId id() { return CmdAdjustBrightness; }
        static QString text() { return KUndoCommand::tr("Adjust Brightness"); }
        static bool get(const Environment &e) { return e.backplateAdjust(); }
        static void set(const bool &v, Environment &e) { e.setBackplateAdjust(v); }
    };
    if (d->environment && on != d->environment->backplateAdjust())
        d->push(newStateCommand<Adjust>(d->environment, on));
}

void KEnvironmentCtrl::setName(const QString &name)
{
    // Compared with the stored name and not with name(), whose default for an unnamed environment
    // would hide the difference.
    if (d->environment && name.toUtf8().toStdString() != d->environment->name())
        d->push(newEnvNameCommand(d->environment, name));
}

void KEnvironmentCtrl::setRotationInteractive(float degrees)
{
    // The mark has to precede the change, since environmentChanged() reads it when it reports that
    // change.
    if (d->environment)
        d->environment->markInteractiveChange();
    setRotation(degrees);
}

void KEnvironmentCtrl::rotateBy(float delta)
{
    if (!d->environment)
        return;
    d->environment->markInteractiveChange();
    // From 350 a step of 20 passes on 370. A delta of 0, NaN or infinity is stopped in setRotation
    // and makes no command.
    setRotation(d->environment->mapRotation() + delta);
}

void KEnvironmentCtrl::resetRotation() { setRotation(0); }

void KEnvironmentCtrl::scaleGain(float factor)
{
    // Written as factor > 0 so that NaN fails as well; an infinite product is caught in setGain. A
    // gain of 2 with factor 1.5 becomes 3, while a gain of 0 stays 0 and makes no command.
    if (d->environment && factor > 0 && factor != 1)
        setGain(d->environment->mapGain() * factor);
}

void KEnvironmentCtrl::toggleGroundFlatten()
{
    if (d->environment)
        setGroundFlatten(!d->environment->groundFlatten());
}

void KEnvironmentCtrl::setLocked(bool locked) { d->setLocked(locked); }

// True means that the environment is still locked and the caller must give up its edit; false
// means that it may go on, either because there was no lock or because the user agreed to remove
// it.
bool KEnvironmentCtrl::checkLocked(QWidget *parent)
{
    if (!isLocked())
        return false;
    const QMessageBox::StandardButton answer = KMessageBox::question(
        parent, tr("Environment Locked"),
        tr("This environment (%1) is locked and cannot be changed. Would you like to unlock?").arg(name()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::No)
        return true;
    // With a stack the unlocking is an undo step of its own, ahead of the edit that follows.
    setLocked(false);
    return false;
}

void KEnvironmentCtrl::setPaintedImage(EnvironmentImagePtr image)
{
    d->paintedImage = std::move(image);
    // The display copy is dropped before the signal, so a listener that calls image() gets one
    // made from the new picture. A null image clears both.
    d->displayImage = QImage();
    emit imageChanged();
}

const EnvironmentImagePtr &KEnvironmentCtrl::paintedImage() const { return d->paintedImage; }

// Builds an 8-bit copy for display from the painted image and keeps it until setPaintedImage
// replaces the source.
QImage KEnvironmentCtrl::image()
{
    if (!d->displayImage.isNull())
        return d->displayImage;
    const EnvironmentImagePtr &painted = d->paintedImage;
    // Nothing is cached here, so a later call tries again.
    if (!painted || painted->width() < 1 || painted->height() < 1)
        return QImage();
    const int W = painted->width(), H = painted->height();
    // Each side is limited by itself and small images are not enlarged.
    const int w = std::min(W, kDisplayWidth), h = std::min(H, kDisplayHeight);
    QImage out(w, h, QImage::Format_RGB888);
    const auto byte = [](float v) {
        // Negative values and NaN show black; the root is the display's
        // encoding.
        if (!(v > 0))
            return uchar(0);
        // The limit is applied before the conversion because a float beyond the range of uchar has
        // no defined result. 0.25 gives 0.5 * 255 = 127.5, stored as 127; 4 would give 510 and is
        // held at 255.
        return uchar(std::min(std::sqrt(v) * 255.f, 255.f));
    };
    const float sx = 1.f / float(w), sy = 1.f / float(h);
    for (int y = 0; y < h; ++y) {
        // Picks one source row without averaging. Reducing 8 rows to 4 takes floor(7 * y / 4),
        // that is rows 0, 1, 3 and 5. As y / h stays below 1, the index stays inside the image;
        // columns work alike.
        const int row = int(std::floor(float(H - 1) * (float(y) * sy)));
        const vyrColor *source = painted->row(row);
        // Fetched anew for each row because QImage pads its lines to multiples of four bytes; rows
        // cannot be treated as one run of pixels.
        uchar *line = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const vyrColor &c = source[int(std::floor(float(W - 1) * (float(x) * sx)))];
            // Format_RGB888 holds three bytes per pixel, in the order red, green, blue.
            line[3 * x] = byte(c.r);
            line[3 * x + 1] = byte(c.g);
            line[3 * x + 2] = byte(c.b);
        }
    }
    // QImage shares its data implicitly, so neither storing nor returning it copies the pixels.
    d->displayImage = out;
    return d->displayImage;
}

// True means that paintedImage() can be used now. False means that there is none yet; a paint is
// then queued, provided the API still exists, as it is held by a weak reference only.
bool KEnvironmentCtrl::requestPainting()
{
    if (d->paintedImage)
        return true;
    if (const std::shared_ptr<EnvironmentApi> api = d->api.lock())
        api->queuePaint(id());
    return false;
}

// This and the three methods below pass straight to the environment. They change no property, so
// they make no undo command and also work while the environment is locked.
void KEnvironmentCtrl::requestRepaint()
{
    if (d->environment)
        d->environment->requestRepaint();
}

void KEnvironmentCtrl::requestFullUpdate()
{
    if (d->environment)
        d->environment->requestFullUpdate();
}

void KEnvironmentCtrl::markBackplateChanged()
{
    if (d->environment)
        d->environment->markBackplateChanged();
}

void KEnvironmentCtrl::markMapChanged()
{
    if (d->environment)
        d->environment->markMapChanged();
}

} // namespace hdri
} // namespace vyr
