// The document's image-style manager behind a narrow surface, so that the
// scene's own unit need not see the style headers (their style id type
// clashes with the engine's typed ids).
#pragma once

#include <memory>

class KUndoStack;
class QEvent;
class QObject;

namespace vyr {
class ImageStyleModule;
}
namespace vyrImageStyle {
class KImageStyleManager;
}

namespace viewer {

class ImageStyleHost {
public:
    explicit ImageStyleHost(KUndoStack *undoStack);
    ~ImageStyleHost();
    ImageStyleHost(const ImageStyleHost &) = delete;
    ImageStyleHost &operator=(const ImageStyleHost &) = delete;

    vyrImageStyle::KImageStyleManager *manager() const { return m_manager.get(); }
    // The manager as the receiver of the scene's rebuild signal and of
    // engine events.
    QObject *object() const;
    void reload();
    void setStyleApi(const std::shared_ptr<vyr::ImageStyleModule> &module);
    void shutdown();
    int styleCount() const;

private:
    std::unique_ptr<vyrImageStyle::KImageStyleManager> m_manager;
};

} // namespace viewer
