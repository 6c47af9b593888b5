// What an editor panel is given of the real-time view it works with: the
// view's manipulator and click-mode factory, and its notification area.
#pragma once

class KManipulatorFactory;
class QAction;

class IRealtimeViewContext {
public:
    virtual ~IRealtimeViewContext() = default;
    IRealtimeViewContext(const IRealtimeViewContext &) = delete;
    IRealtimeViewContext &operator=(const IRealtimeViewContext &) = delete;

    // Null when the view makes no manipulators or click modes.
    virtual KManipulatorFactory *manipulatorFactory() = 0;
    // The area shows the action while it is visible; the caller keeps
    // owning it, and a deleted action leaves the area.
    virtual void addNotificationAction(QAction *action) = 0;

protected:
    IRealtimeViewContext() = default;
};
