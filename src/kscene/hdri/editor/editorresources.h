// The environment editor's icons, compiled into its library.
#pragma once

#include <QtGui/QIcon>

namespace vyr {
namespace hdri {

// Registers the resources once; later calls do nothing.
void initEditorResources();
// The icon of a resource path, built on first use and kept in the
// process-wide icon cache.
QIcon editorIcon(const char *path);

} // namespace hdri
} // namespace vyr
