// The process entry's steps and the application main.
#pragma once

namespace viewer {

// Registers the document's identifier types (vyr::MaterialId,
// vyr::ObjectId, vyr::GroupItemId) with Qt once; repeated calls do nothing.
void registerIdentifierMetaTypes();
// Registers the compiled resource trees; registering twice is harmless.
void registerResourceTrees();
// The icon tree below ":/ui/" and the viewer's base tree below ":/res/" on
// their own; each returns 1.
int registerUiResourceTree();
int unregisterUiResourceTree();
int registerBaseResourceTree();
int unregisterBaseResourceTree();
// Screenshots get their metadata sidecar through the scene report.
void installMetadataWriter();
// Priority, crash-dump writer, GLUT, meta types, library paths, attributes
// and names: everything the process entry does before the application main.
void prepareProcess(int &argc, char **argv);

// Builds the application, binds the settings, runs the event loop (SIGTERM
// and SIGINT end it as closing the window does) while each change of the
// settings is written soon after it, and saves the settings once more after
// the application is gone; returns the event loop's result.
int viewerMain(int argc, char **argv);

} // namespace viewer
