// vyr.SceneNode: a handle on one item of the scene tree, made of the item's
// id and a kind label. It holds nothing else; every query and edit asks the
// installed script host afresh.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QtGlobal>

// Handle kinds: 0 none, 1 group, 2 part, 3 animation, 4 model set, 5 model.
enum SceneNodeKind : int { kNodeNone = 0, kNodeGroup = 1, kNodeObject = 2, kNodeAnimation = 3, kNodeModelSet = 4,
                           kNodeModel = 5 };

struct SceneNodeObject {
    PyObject_HEAD
    quint32 id;
    int kind;
};

extern "C" PyTypeObject SceneNodeType;

// Adds the type as "SceneNode" with the NODE_TYPE_* constants; nothing when
// the type cannot be readied.
bool registerSceneNodeType(PyObject *module);
bool isSceneNode(PyObject *object);
// A new handle with the id and kind, the host not asked.
PyObject *newSceneNode(quint32 id, int kind);
// Gives an allocated handle the id and the kind the host reports for it;
// an unknown host code leaves the handle as allocated.
void sceneNodeFromId(PyObject *handle, quint32 id);
