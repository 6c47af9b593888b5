// The two entry points every illumination plug-in exports: registration with
// the library (once per process) and installation into a scene.
#pragma once

#define VYR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

struct vyrLibrary;
struct vyrScene;

VYR_PLUGIN_EXPORT bool vyr_plugin_register(vyrLibrary *library);
VYR_PLUGIN_EXPORT bool vyr_plugin_install(vyrScene *scene);
