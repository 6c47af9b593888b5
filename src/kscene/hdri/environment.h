// One lighting environment of a scene: identity, flags, the settings sent
// to the render engine and the map document painted into its lat-long
// image. Every change of an engine-facing setting sets one of 22 change
// bits, which the engine-settings builder reads and clears, and is reported
// to the observer. No locks: edited on the GUI thread.
#pragma once

#include <bitset>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kscene/hdri/environmentid.h"
#include "kscene/hdri/hdrifwd.h"
#include "vyrrender/math/vyrmath.h"

namespace vyr {
namespace hdri {

enum BackgroundType : int32_t { BackgroundEnvironment = 0, BackgroundColor = 1, BackgroundBackplate = 2 };

enum ChangeBit : int {
    ChangeMap = 0,
    ChangeMapGain = 1,
    ChangeMapGamma = 2,
    ChangeMapSize = 3,
    ChangeMapHeight = 4,
    ChangeMapRotation = 5,
    ChangeGroundShadowColor = 6,
    ChangeGroundShadows = 7,
    ChangeGroundOcclusionShadows = 8,
    ChangeGroundReflection = 9,
    ChangeGroundFlatten = 10,
    ChangeGroundSize = 11,
    ChangeBackgroundType = 12,
    ChangeBackgroundColor = 13,
    ChangeBackplateName = 14,
    ChangeBackplateAdjust = 15,
    ChangeMapContent = 17,
    ChangeBackplateFile = 18,
    ChangeInteractive = 19,
    ChangeRepaint = 20,
    ChangeFullUpdate = 21,
};

using Changes = std::bitset<22>;

class Environment : public std::enable_shared_from_this<Environment> {
public:
    static EnvironmentPtr create(EnvironmentId id = EnvironmentId());
    ~Environment();
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    EnvironmentId id() const { return m_id; }
    const std::string &name() const { return m_name; }
    bool isLocked() const { return m_locked; }
    bool isDeleted() const { return m_deleted; }
    bool isStudioEnvironment() const { return m_studioEnvironment; }
    const MapPtr &map() const { return m_map; }
    ConstMapPtr constMap() const { return m_map; }
    // The background image brush's file with a map, else the stored name.
    std::string mapName() const;
    float mapGain() const { return m_mapGain; }
    float mapGamma() const { return m_mapGamma; }
    float mapSizeMeters() const { return m_mapSizeMeters; }
    float mapHeight() const { return m_mapHeight; }
    float mapRotation() const { return m_mapRotation; }
    bool groundShadows() const { return m_groundShadows; }
    bool groundOcclusionShadows() const { return m_groundOcclusionShadows; }
    bool groundReflection() const { return m_groundReflection; }
    bool groundFlatten() const { return m_groundFlatten; }
    float groundSizeMeters() const { return m_groundSizeMeters; }
    vyrColor groundShadowColor() const { return m_groundShadowColor; }
    BackgroundType backgroundType() const { return m_backgroundType; }
    vyrColor backgroundColor() const { return m_backgroundColor; }
    const std::string &backplateName() const { return m_backplateName; }
    bool backplateAdjust() const { return m_backplateAdjust; }
    // A turn about the vertical (second) axis by mapRotation degrees.
    vyrMatrix rotationMatrix() const;
    bool isInteractiveChange() const;
    // Throws std::out_of_range for a bit of 22 or more.
    bool testChange(int bit) const { return m_changes.test(size_t(bit)); }
    Changes changes() const { return m_changes; }
    bool hasChanges() const { return m_changes.any(); }
    bool needsPaint() const;

    void setName(const std::string &name);
    void setLocked(bool locked);
    void setDeleted(bool deleted);
    void setStudioEnvironment(bool studio) { m_studioEnvironment = studio; }
    void setMapGain(float gain);
    void setMapGamma(float gamma);
    void setMapSizeMeters(float size);
    void setMapHeight(float height);
    // Wrapped into [0, 360).
    void setMapRotation(float degrees);
    void setGroundShadowColor(const vyrColor &color);
    void setGroundShadows(bool on);
    void setGroundOcclusionShadows(bool on);
    void setGroundReflection(bool on);
    void setGroundFlatten(bool on);
    void setGroundSizeMeters(float size);
    void setBackgroundType(BackgroundType type);
    void setBackgroundColor(const vyrColor &color);
    void setBackplateName(const std::string &name);
    void setBackplateAdjust(bool on);
    void setMapName(const std::string &name);
    void setMap(const MapPtr &map);
    void setObserver(Observer *observer);

    void markMapChanged();
    void markBackplateChanged();
    void requestRepaint();
    void requestFullUpdate();
    // Without notifying: the next setter is part of a drag.
    void markInteractiveChange();
    void markAllChanged();
    void setChange(int bit, bool value) { m_changes.set(size_t(bit), value); }
    void setChanges(const Changes &changes) { m_changes = changes; }
    // Also the map's interactive flag.
    void clearChanges();

    void assignMapName(const std::string &name);
    void copySettings(const Environment &other);
    // Image files in use, in tree order; duplicates kept.
    void collectImageFiles(std::vector<std::string> &files) const;
    void renameImageFile(const std::string &oldName, const std::string &newName);

    bool operator==(const Environment &other) const;
    bool operator!=(const Environment &other) const { return !(*this == other); }

private:
    explicit Environment(EnvironmentId id) : m_id(id) {}
    void notify();
    void changeBit(int bit)
    {
        m_changes.set(size_t(bit));
        notify();
    }

    Changes m_changes;
    EnvironmentId m_id;
    std::string m_name;
    // The engine's feedback notifies from the render thread while the
    // controller that observes may go on the GUI thread: an observer is
    // called and replaced only under the lock (recursive: an observer may
    // change the environment it is told about).
    std::recursive_mutex m_observerMutex;
    Observer *m_observer = nullptr;
    MapPtr m_map;
    bool m_deleted = false;
    bool m_locked = false;
    bool m_studioEnvironment = false;
    std::string m_mapName;
    float m_mapGain = 1;
    float m_mapGamma = 1;
    float m_mapSizeMeters = 25;
    float m_mapHeight = 0;
    float m_mapRotation = 0;
    bool m_groundShadows = true;
    bool m_groundOcclusionShadows = false;
    bool m_groundReflection = false;
    bool m_groundFlatten = false;
    float m_groundSizeMeters = 1;
    vyrColor m_groundShadowColor{0, 0, 0};
    BackgroundType m_backgroundType = BackgroundEnvironment;
    vyrColor m_backgroundColor{1, 1, 1};
    std::string m_backplateName;
    bool m_backplateAdjust = false;
};

// ":" + id + ".dhdr": the engine image of an environment's painted map.
std::string environmentImageName(EnvironmentId id);
// The inverse: the decimal number after the colon (leading white space
// skipped, reading stops at the first non-digit); -1 for a name that is
// empty, does not start with ":", has no digit there or a number outside
// the id range.
EnvironmentId environmentIdFromImageName(const std::string &name);

} // namespace hdri
} // namespace vyr
