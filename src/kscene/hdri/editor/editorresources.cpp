/*
 * Turns a resource path into a cached icon, registering the resources first.
 */
#include "kscene/hdri/editor/editorresources.h"

#include <QtCore/QString>

#include "vyrcore/kglobaliconcache.h"

// Stays outside the namespaces, because Q_INIT_RESOURCE declares a function that must be global.
static void registerEditorResources() { Q_INIT_RESOURCE(hdrieditor); }

namespace vyr {
namespace hdri {

void initEditorResources()
{
    static const bool once = (registerEditorResources(), true);
    (void)once;
}

QIcon editorIcon(const char *path)
{
    initEditorResources();
    return KGlobalIconCache::get(QString::fromLatin1(path));
}

} // namespace hdri
} // namespace vyr
