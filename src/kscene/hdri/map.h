// The paintable content of an environment: one background brush that
// covers the whole lat-long image and a tree of draw elements on top. The
// map keeps the flags that tell the painting side what is to be done and
// forwards every element report to the observer.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "kscene/hdri/hdrifwd.h"

namespace vyr {
namespace hdri {

class Map : public std::enable_shared_from_this<Map> {
public:
    static MapPtr create(const std::shared_ptr<EnvironmentApi> &owner);
    MapPtr clone() const;

    const BrushPtr &background() const { return m_background; }
    const GroupPtr &root() const { return m_root; }
    std::shared_ptr<EnvironmentApi> owner() const { return m_owner.lock(); }
    EnvironmentPtr environment() const;
    void setEnvironment(const std::weak_ptr<Environment> &environment) { m_environment = environment; }
    Observer *observer() const { return m_observer; }
    void setObserver(Observer *observer) { m_observer = observer; }

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    bool isDirty() const { return m_needsPaint || m_lastPaintPreview; }
    bool needsPaint() const { return m_needsPaint; }
    bool isInteractive() const { return m_interactive; }
    void setInteractive(bool interactive) { m_interactive = interactive; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    void clearModified() { m_modified = false; }

    std::pair<int32_t, int32_t> size() const;
    void setSize(int32_t width, int32_t height);

    // A copy brush or null is refused.
    void setBackground(const BrushPtr &brush);
    void setBackgroundImage(const std::string &fileName);
    void setRoot(const GroupPtr &root);

    // Nothing to paint beyond the background's image file.
    bool isPlainImage() const;
    bool equals(const Map &other) const;

    void preparePainter(IPainter &painter, bool preview);
    bool preparePreview(IPainter &painter, int maxWidth, int maxHeight) const;
    void prepareFull(IPainter &painter) const;

    void notifyElementAdded(const DrawElement &element);
    void notifyElementChanged(const Element &element);
    void notifyElementRemoved(const Group &group, int index, const DrawElement &element);

private:
    Map() = default;

    Observer *m_observer = nullptr;
    BrushPtr m_background;
    std::weak_ptr<Environment> m_environment;
    GroupPtr m_root;
    std::weak_ptr<EnvironmentApi> m_owner;
    bool m_modified = true;
    bool m_needsPaint = true;
    bool m_lastPaintPreview = false;
    bool m_interactive = false;
    bool m_backgroundChanged = true;
    bool m_locked = false;
};

} // namespace hdri
} // namespace vyr
