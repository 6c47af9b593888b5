/*
 * Holds the settings of one lighting environment and tracks what changed in them. Most setters
 * store a value and pass a change bit to changeBit; clearChanges resets the bits, so whoever acts
 * on them has to read them first. The image name lives in the background brush of the attached
 * map, or in m_mapName when there is no map. Environment and map share one observer, which is
 * guarded here by a recursive mutex. The functions at the end turn an id into an image name and
 * back.
 */
#include "kscene/hdri/environment.h"

#include <cmath>
#include <cstdint>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/map.h"
#include "kscene/hdri/observer.h"

namespace vyr {

std::ostream &operator<<(std::ostream &s, EnvironmentId id)
{
    // Ids are printed unsigned, and only -1 reads as Invalid: -2 would print as 4294967294.
    s << "EnvironmentId(";
    if (id.value == -1)
        s << "Invalid";
    else
        s << uint32_t(id.value);
    return s << ")";
}

namespace hdri {

namespace {

// Pins in depth-first child order, disabled groups included.
template <class Fn>
void forEachPin(const Group &group, Fn &&fn)
{
    for (const DrawElementPtr &child : group) {
        if (child->kind() == 0)
            forEachPin(static_cast<const Group &>(*child), fn);
        else if (child->kind() == 1)
            fn(static_cast<const Pin &>(*child));
    }
}

BrushImage *asImage(const BrushPtr &brush)
{
    return brush && brush->kind() == KindImage ? static_cast<BrushImage *>(brush.get()) : nullptr;
}

} // namespace

EnvironmentPtr Environment::create(EnvironmentId id) { return EnvironmentPtr(new Environment(id)); }

Environment::~Environment() = default;

void Environment::notify()
{
    // The lock is held during the callback, so setObserver on another thread waits until the call
    // has returned. The mutex is recursive because the observer may call a setter that notifies
    // again on the same thread.
    const std::lock_guard<std::recursive_mutex> lock(m_observerMutex);
    if (m_observer)
        m_observer->environmentChanged();
}

// With a map, m_mapName is not consulted: the background image's file counts, and a background
// that is no image gives an empty name.
std::string Environment::mapName() const
{
    if (!m_map)
        return m_mapName;
    const BrushImage *image = asImage(m_map->background());
    return image ? image->filename() : std::string();
}

vyrMatrix Environment::rotationMatrix() const
{
    vyrMatrix m(1.0);
    m.rotate_deg(0, m_mapRotation, 0);
    return m;
}

bool Environment::isInteractiveChange() const
{
    return (m_map && m_map->isInteractive()) || m_changes.test(ChangeInteractive);
}

// A map that is just a plain image needs no painting, even when a repaint was requested.
bool Environment::needsPaint() const
{
    return m_map && !m_map->isPlainImage() && (m_map->needsPaint() || m_changes.test(ChangeRepaint));
}

void Environment::setName(const std::string &name)
{
    if (name == m_name)
        return;
    m_name = name;
    notify();
}

void Environment::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    // The map carries the lock too, because elements ask their map, not the environment, in
    // isLockedRecursive.
    if (m_map)
        m_map->setLocked(locked);
    notify();
}

void Environment::setDeleted(bool deleted)
{
    if (deleted == m_deleted)
        return;
    m_deleted = deleted;
    notify();
}

// Does not compare, so setting the same gain again still goes through changeBit.
void Environment::setMapGain(float gain)
{
    m_mapGain = gain;
    changeBit(ChangeMapGain);
}

void Environment::setMapGamma(float gamma)
{
    m_mapGamma = gamma;
    changeBit(ChangeMapGamma);
}

void Environment::setMapSizeMeters(float size)
{
    m_mapSizeMeters = size;
    changeBit(ChangeMapSize);
}

void Environment::setMapHeight(float height)
{
    m_mapHeight = height;
    changeBit(ChangeMapHeight);
}

void Environment::setMapRotation(float degrees)
{
    // Brings the angle into [0, 360): -90 becomes 270. A tiny negative angle such as -0.000001
    // rounds to exactly 360 after the addition, which the second test turns into 0.
    float r = std::fmod(degrees, 360.0f);
    if (r < 0)
        r += 360.0f;
    if (r >= 360.0f)
        r = 0;
    if (r == m_mapRotation)
        return;
    m_mapRotation = r;
    changeBit(ChangeMapRotation);
}

void Environment::setGroundShadowColor(const vyrColor &color)
{
    m_groundShadowColor = color;
    changeBit(ChangeGroundShadowColor);
}

// Generates setters that return early on an equal value, so an edit without effect sets no change
// bit.
#define VYR_COMPARED_SETTER(fn, member, type, bit) \
    void Environment::fn(type value)                \
    {                                               \
        if (value == member)                        \
            return;                                 \
        member = value;                             \
        changeBit(bit);                             \
    }

VYR_COMPARED_SETTER(setGroundShadows, m_groundShadows, bool, ChangeGroundShadows)
VYR_COMPARED_SETTER(setGroundOcclusionShadows, m_groundOcclusionShadows, bool, ChangeGroundOcclusionShadows)
VYR_COMPARED_SETTER(setGroundReflection, m_groundReflection, bool, ChangeGroundReflection)
VYR_COMPARED_SETTER(setGroundFlatten, m_groundFlatten, bool, ChangeGroundFlatten)
VYR_COMPARED_SETTER(setGroundSizeMeters, m_groundSizeMeters, float, ChangeGroundSize)
VYR_COMPARED_SETTER(setBackgroundType, m_backgroundType, BackgroundType, ChangeBackgroundType)
VYR_COMPARED_SETTER(setBackplateName, m_backplateName, const std::string &, ChangeBackplateName)
VYR_COMPARED_SETTER(setBackplateAdjust, m_backplateAdjust, bool, ChangeBackplateAdjust)
#undef VYR_COMPARED_SETTER

void Environment::setBackgroundColor(const vyrColor &color)
{
    m_backgroundColor = color;
    changeBit(ChangeBackgroundColor);
}

void Environment::setMapName(const std::string &name)
{
    assignMapName(name);
    changeBit(ChangeMap);
}

void Environment::setMap(const MapPtr &map)
{
    // Throws bad_weak_ptr before anything is stored when not owned by a
    // shared pointer.
    std::weak_ptr<Environment> self;
    // For a null map self stays empty, so detaching a map also works on an environment without a
    // shared owner.
    if (map)
        self = shared_from_this();
    m_map = map;
    if (m_map) {
        m_map->setObserver(m_observer);
        // The link back is passed as a weak pointer; a strong one could form a cycle with m_map
        // and keep both alive.
        m_map->setEnvironment(self);
    }
    changeBit(ChangeMap);
}

void Environment::setObserver(Observer *observer)
{
    const std::lock_guard<std::recursive_mutex> lock(m_observerMutex);
    m_observer = observer;
    if (m_map)
        m_map->setObserver(observer);
}

void Environment::markMapChanged() { changeBit(ChangeMapContent); }
void Environment::markBackplateChanged() { changeBit(ChangeBackplateFile); }
void Environment::requestRepaint() { changeBit(ChangeRepaint); }
void Environment::requestFullUpdate() { changeBit(ChangeFullUpdate); }
// Sets the bit directly, without going through changeBit as the calls above do.
void Environment::markInteractiveChange() { m_changes.set(ChangeInteractive); }

void Environment::markAllChanged()
{
    // The range is given in numbers, so a change bit numbered above 15 is not covered unless it is
    // set by name, as ChangeRepaint is.
    for (int bit = 0; bit <= 15; ++bit)
        m_changes.set(size_t(bit));
    m_changes.set(ChangeRepaint);
}

void Environment::clearChanges()
{
    m_changes.reset();
    // isInteractiveChange also reads the map's flag, so resetting the bits alone could leave the
    // change interactive.
    if (m_map)
        m_map->setInteractive(false);
}

void Environment::assignMapName(const std::string &name)
{
    m_mapName = name;
    if (m_map)
        if (BrushImage *image = asImage(m_map->background()))
            image->setFilename(name, true);
}

// Fields are written directly, bypassing the setters and their change bits, with one notify at the
// end. Id, name, lock, deleted flag and the map object stay as they are.
void Environment::copySettings(const Environment &o)
{
    m_mapGain = o.m_mapGain;
    m_mapGamma = o.m_mapGamma;
    m_mapSizeMeters = o.m_mapSizeMeters;
    m_mapHeight = o.m_mapHeight;
    m_mapRotation = o.m_mapRotation;
    m_backgroundType = o.m_backgroundType;
    m_backgroundColor = o.m_backgroundColor;
    m_backplateName = o.m_backplateName;
    m_backplateAdjust = o.m_backplateAdjust;
    m_groundFlatten = o.m_groundFlatten;
    m_groundReflection = o.m_groundReflection;
    m_groundShadowColor = o.m_groundShadowColor;
    m_groundShadows = o.m_groundShadows;
    m_groundOcclusionShadows = o.m_groundOcclusionShadows;
    m_groundSizeMeters = o.m_groundSizeMeters;
    assignMapName(o.m_mapName);
    notify();
}

// Appends to the list without clearing it: first the background, then the pins, then the backplate
// if it is in use. Duplicates and empty names are kept.
void Environment::collectImageFiles(std::vector<std::string> &files) const
{
    if (m_map) {
        if (const BrushImage *image = asImage(m_map->background()))
            files.push_back(image->filename());
        forEachPin(*m_map->root(), [&](const Pin &pin) {
            if (const BrushImage *image = asImage(pin.brush()))
                files.push_back(image->filename());
        });
    } else {
        files.push_back(m_mapName);
    }
    if (m_backgroundType == BackgroundBackplate)
        files.push_back(m_backplateName);
}

// Only exact matches are renamed. The backplate name is replaced even while another background
// type is active, and nothing is notified.
void Environment::renameImageFile(const std::string &oldName, const std::string &newName)
{
    auto rename = [&](const BrushPtr &brush) {
        if (BrushImage *image = asImage(brush))
            if (image->filename() == oldName)
                image->setFilename(newName, false);
    };
    if (m_map) {
        rename(m_map->background());
        forEachPin(*m_map->root(), [&](const Pin &pin) { rename(pin.brush()); });
    } else if (m_mapName == oldName) {
        m_mapName = newName;
    }
    if (m_backplateName == oldName)
        m_backplateName = newName;
}

bool Environment::operator==(const Environment &o) const
{
    if (!(m_id == o.m_id && m_name == o.m_name && mapName() == o.mapName() && m_mapGain == o.m_mapGain &&
          m_mapGamma == o.m_mapGamma && m_mapSizeMeters == o.m_mapSizeMeters && m_mapHeight == o.m_mapHeight &&
          m_mapRotation == o.m_mapRotation && m_backgroundType == o.m_backgroundType &&
          m_backplateName == o.m_backplateName && m_backplateAdjust == o.m_backplateAdjust &&
          m_groundShadows == o.m_groundShadows && m_groundReflection == o.m_groundReflection &&
          m_groundFlatten == o.m_groundFlatten && m_groundSizeMeters == o.m_groundSizeMeters &&
          m_locked == o.m_locked && m_backgroundColor == o.m_backgroundColor &&
          m_groundShadowColor == o.m_groundShadowColor))
        return false;
    // Occlusion shadows matter only with ground shadows on; that flag is already known to be equal
    // on both sides.
    if (m_groundShadows && m_groundOcclusionShadows != o.m_groundOcclusionShadows)
        return false;
    if (!m_map && !o.m_map)
        return true;
    // The names matched above, so having no map equals having a map that is just the plain image.
    if (!m_map)
        return o.m_map->isPlainImage();
    if (!o.m_map)
        return m_map->isPlainImage();
    return m_map->equals(*o.m_map);
}

std::string environmentImageName(EnvironmentId id)
{
    return ":" + std::to_string(uint32_t(id.value)) + ".dhdr";
}

// Reads the digits after the colon and ignores what follows them, so ":7.dhdr" gives 7. Blanks
// before the digits are skipped; a sign is not accepted.
EnvironmentId environmentIdFromImageName(const std::string &name)
{
    if (name.empty() || name[0] != ':')
        return EnvironmentId();
    size_t i = 1;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        ++i;
    if (i == name.size() || name[i] < '0' || name[i] > '9')
        return EnvironmentId();
    // The digits one by one: a number past the id range is no id, however long.
    int64_t value = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        value = value * 10 + (name[i] - '0');
        // Checking after each digit also keeps the 64-bit value from overflowing: 2147483647
        // passes, 2147483648 does not.
        if (value > INT32_MAX)
            return EnvironmentId();
    }
    return EnvironmentId(int32_t(value));
}

} // namespace hdri
} // namespace vyr
