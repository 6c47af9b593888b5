/*
 * Owns one style manager and forwards the calls to it, with the undo stack handed over at
 * construction.
 */
#include "viewer/imagestylehost.h"

#include "kscene/imagestyle/imagestylemodule.h"
#include "kscene/imagestyle/kimagestylemanager.h"

namespace viewer {

ImageStyleHost::ImageStyleHost(KUndoStack *undoStack)
    : m_manager(std::make_unique<vyrImageStyle::KImageStyleManager>())
{
    m_manager->setUndoStack(undoStack);
}

// Defaulted here and not in the header, because unique_ptr needs the manager's complete type to
// delete it and the header only declares it.
ImageStyleHost::~ImageStyleHost() = default;

QObject *ImageStyleHost::object() const { return m_manager.get(); }
void ImageStyleHost::reload() { m_manager->reload(); }
void ImageStyleHost::setStyleApi(const std::shared_ptr<vyr::ImageStyleModule> &module) { m_manager->setStyleApi(module); }
int ImageStyleHost::styleCount() const { return m_manager->styleCount(); }

void ImageStyleHost::shutdown()
{
    m_manager->shutdown();
    m_manager->clear();
}

} // namespace viewer
