/*
 * Puts a Python handle on scene tree nodes, with the real work left to the script host. A typical
 * method checks the handle's kind and the arguments, gets the host through requireScriptHost,
 * passes the stored id on and converts the answer to Python. Child maps from the host become
 * tuples of handles in one shared helper, while dumps, descendant tests and paths are walked here
 * node by node, guarded against cycles and excessive depth. Handles made by scripts have their id
 * validated in the constructor; those made through newSceneNode do not. The type must be readied
 * before a handle can be allocated.
 */
#include "scripting/types/pyscenenode.h"

#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pymatrix.h"
#include "scripting/types/pytypesupport.h"
#include "scripting/types/pyvector.h"

#include <QtCore/QSet>

#include <algorithm>

using scripting::keywords;
using scripting::method;

namespace {

// Stands for "no id" in two places: the host's answer for a node without a parent, and the default
// of the constructor's id arguments. An id argument of exactly this value therefore counts as not
// given.
constexpr quint32 kNoId = 0xFFFFFFFFu;
// A tree the host reports deeper than this, or with a node inside its own
// subtree, is refused rather than walked for ever.
constexpr int kMaxDepth = 1000;

// Ties a key of the host's child map to the kind label its ids get. The map carries bare ids, so
// the key is the only source of the kind when handles are built or a subtree is dumped.
struct Category {
    const char *name;
    int kind;
};

// The fixed order in which the categories of a child map are visited.
constexpr Category kCategories[] = {
    {"modelsets", kNodeModelSet}, {"models", kNodeModel}, {"groups", kNodeGroup},
    {"objects", kNodeObject},     {"animations", kNodeAnimation},
};

// Indexed by SceneNodeKind, so the order must follow the enum: entry 2 is "Part" for kNodeObject,
// entry 4 is "ModelSet". A new kind needs an entry here and a higher bound in kindName.
constexpr const char *kKindNames[] = {"No Kind", "Group", "Part", "Animation", "ModelSet", "Model"};

// Kinds outside 0 to 5 fall back to the first entry, so 7 or -1 reads "No Kind" and the table is
// not indexed out of bounds.
QString kindName(int kind)
{
    return QString::fromLatin1(kind >= 0 && kind <= 5 ? kKindNames[kind] : kKindNames[0]);
}

SceneNodeObject *asNode(PyObject *o) { return reinterpret_cast<SceneNodeObject *>(o); }

// The kinds that may have children; the tree walks descend into these and getChildren, find and
// the group arguments insist on them. This set differs from isTransformable: a model set has
// children but takes no transform, an object is the reverse, and an animation is in neither.
bool isGroupLike(int kind) { return kind == kNodeGroup || kind == kNodeModelSet || kind == kNodeModel; }
bool isTransformable(int kind) { return kind == kNodeGroup || kind == kNodeObject || kind == kNodeModel; }

// Lets a method raise and return in one statement. It suits functions returning PyObject pointers;
// those returning int, bool or a SceneNodeObject pointer call setPythonError themselves and return
// their own failure value.
PyObject *fail(const QString &text)
{
    setPythonError(text);
    return nullptr;
}

void raiseTooDeep() { setPythonError(QStringLiteral("The scene tree is deeper than %1 levels!").arg(kMaxDepth)); }
void raiseCycle(quint32 id)
{
    setPythonError(QStringLiteral("The scene tree holds node %1 inside its own subtree!").arg(id));
}

// The handles of a child map, categories in their fixed order, those whose
// kind is not in the list left out (no list: all of them).
PyObject *nodesFromChildMap(const SceneNodeChildMap &map, const QList<quint32> *kinds)
{
    // The ids are gathered first because the tuple needs its final size when it is created. The
    // kind is stored beside each id, since it is known only while its category is being read.
    std::vector<std::pair<quint32, int>> handles;
    for (const Category &c : kCategories) {
        // The filter works on whole categories: with kinds {2}, only the ids under "objects" pass.
        // A list that is present but empty lets nothing through and gives an empty tuple, unlike a
        // null list.
        if (kinds && !kinds->contains(quint32(c.kind)))
            continue;
        for (quint32 id : map.value(QString::fromLatin1(c.name)))
            handles.emplace_back(id, c.kind);
    }
    PyRef tuple(PyTuple_New(Py_ssize_t(handles.size())));
    if (!tuple)
        return nullptr;
    for (size_t i = 0; i < handles.size(); ++i) {
        PyObject *node = newSceneNode(handles[i].first, handles[i].second);
        if (!node)
            return nullptr;
        // The tuple takes over the reference to the node, so it must not be released here. If a
        // later handle fails, PyRef drops the partly filled tuple together with the handles
        // already stored; the unset slots are null, which tuple deallocation accepts.
        PyTuple_SET_ITEM(tuple.get(), Py_ssize_t(i), node);
    }
    return tuple.release();
}

// The text of dump for the node and its subtree; false with the error
// raised when the tree is too deep or cyclic.
bool dumpNode(KScriptHost *host, quint32 id, int kind, int depth, QSet<quint32> &path, QString &text)
{
    // The start node has depth 0, so depths 0 to 1000 are written and 1001 raises. The limit also
    // bounds the recursion of this function on the C++ stack.
    if (depth > kMaxDepth) {
        raiseTooDeep();
        return false;
    }
    // Four spaces per level, so a node at depth 2 is indented by 8. Plain groups get no suffix; an
    // object named "Wheel" at depth 1 gives "    + Wheel (Part)".
    text += QString(depth * 4, QLatin1Char(' ')) + QStringLiteral("+ ") + host->nodeGetName(id) +
            (kind == kNodeGroup ? QString() : QStringLiteral(" (%1)").arg(kindName(kind))) + QLatin1Char('\n');
    if (!isGroupLike(kind))
        return true;
    // The set holds the ancestors of the current node, not everything visited. An id that turns up
    // in two separate branches is therefore written twice, and only one that recurs below itself
    // is an error.
    if (path.contains(id)) {
        raiseCycle(id);
        return false;
    }
    path.insert(id);
    const SceneNodeChildMap children = host->nodeGetChildren(id);
    for (const Category &c : kCategories)
        for (quint32 child : children.value(QString::fromLatin1(c.name)))
            if (!dumpNode(host, child, c.kind, depth + 1, path, text))
                return false;
    // Takes the node off again so that its siblings' subtrees start with just their own ancestors.
    // The failure returns above skip this, which does no harm because the caller then gives up the
    // whole walk and its set.
    path.remove(id);
    return true;
}

// Whether the candidate lies in the group's subtree (a node is not its own
// descendant); -1 with the error raised for a too deep or cyclic tree.
int isNodeDescendant(KScriptHost *host, quint32 candidate, quint32 group, int depth, QSet<quint32> &path)
{
    if (depth > kMaxDepth) {
        raiseTooDeep();
        return -1;
    }
    // As in dumpNode, the set holds only the groups between the start and here. The check comes
    // before the host is asked for children, so a cycle ends at the first repeated group.
    if (path.contains(group)) {
        raiseCycle(group);
        return -1;
    }
    path.insert(group);
    const SceneNodeChildMap children = host->nodeGetChildren(group);
    int found = 0;
    // Only these three categories are descended into, depth first; objects and animations have no
    // children to walk. Ids alone are compared, so the candidate's kind plays no part.
    for (const char *groupLike : {"modelsets", "models", "groups"}) {
        for (quint32 id : children.value(QString::fromLatin1(groupLike))) {
            if (id == candidate)
                found = 1;
            else
                found = isNodeDescendant(host, candidate, id, depth + 1, path);
            // Passes on both outcomes that end the search: 1 for a hit and -1 for an error already
            // raised. Only 0 goes on to the next child. The set is left as it is on this early
            // exit, so callers must use a fresh one for each search.
            if (found != 0)
                return found;
        }
    }
    // The leaves directly under this group are tested only after all its nested groups came up
    // empty; those deeper down were tested by the recursive calls.
    for (const char *leaf : {"objects", "animations"})
        if (children.value(QString::fromLatin1(leaf)).contains(candidate))
            return 1;
    path.remove(group);
    return 0;
}

// ---------------------------------------------------------------- methods

PyObject *getID(PyObject *self, PyObject *) { return PyLong_FromUnsignedLong(asNode(self)->id); }
PyObject *getKind(PyObject *self, PyObject *) { return PyLong_FromLong(asNode(self)->kind); }

// Answers from the label in the handle without asking the host, so it works with no host installed
// and reports the kind the handle was made with.
template <int Kind>
PyObject *isKind(PyObject *self, PyObject *)
{
    return PyBool_FromLong(asNode(self)->kind == Kind);
}

PyObject *getName(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->nodeGetName(asNode(self)->id)) : nullptr;
}

PyObject *setName(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"name", nullptr};
    const char *name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &name))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The argument is optional to the parser; when it is left out the pointer stays null, which
    // QString::fromUtf8 turns into an empty name.
    host->nodeSetName(asNode(self)->id, QString::fromUtf8(name));
    Py_RETURN_NONE;
}

PyObject *getChildren(PyObject *self, PyObject *)
{
    if (!isGroupLike(asNode(self)->kind))
        return fail(QStringLiteral("Only a group can have children!"));
    KScriptHost *host = requireScriptHost();
    return host ? nodesFromChildMap(host->nodeGetChildren(asNode(self)->id), nullptr) : nullptr;
}

// A node without a parent, such as the root, raises an error here rather than giving None, so a
// script climbing the tree has to expect the exception or use getPath.
PyObject *getParent(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const quint32 parent = host->nodeGetParent(asNode(self)->id);
    if (parent == kNoId)
        return fail(QStringLiteral("No parent found for node!"));
    return newSceneNode(parent, kNodeGroup);
}

PyObject *getPath(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"text", nullptr};
    // The "b" format writes an unsigned char, so the variable must have that type and not bool.
    // True and False work as the integers 1 and 0; a negative value or one above 255 makes the
    // parser raise.
    unsigned char text = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|b", keywords(kw), &text))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Upwards until the root; a parent met twice or a path past the depth
    // limit ends the walk with an error instead of a hang.
    QList<quint32> path{asNode(self)->id};
    QSet<quint32> seen{asNode(self)->id};
    // The front of the list is the topmost node found so far, and the next parent is asked from
    // there. For a node 7 under 3 under root 1 the list grows from [7] to [3, 7] to [1, 3, 7], so
    // it ends in root-to-node order without reversing.
    for (quint32 parent = host->nodeGetParent(path.front()); parent != kNoId;
         parent = host->nodeGetParent(path.front())) {
        if (seen.contains(parent)) {
            raiseCycle(parent);
            return nullptr;
        }
        // The list already holds the starting node, so 1000 ancestors are accepted and one more
        // raises. That matches the depth limit of the downward walks, where the start counts as
        // level 0.
        if (path.size() > kMaxDepth) {
            raiseTooDeep();
            return nullptr;
        }
        seen.insert(parent);
        path.prepend(parent);
    }
    PyRef tuple(PyTuple_New(path.size()));
    if (!tuple)
        return nullptr;
    for (int i = 0; i < path.size(); ++i) {
        PyObject *item = text ? stringToPython(host->nodeGetName(path[i])) : newSceneNode(path[i], kNodeGroup);
        if (!item)
            return nullptr;
        PyTuple_SET_ITEM(tuple.get(), i, item);
    }
    return tuple.release();
}

// One body for the six methods that switch a flag: the host's setter and the value to write are
// template arguments, so each entry in the method table gets its own function with the signature
// Python calls. getFlag does the same for the queries.
template <void (KScriptHost::*Set)(quint32, bool), bool Value>
PyObject *setFlag(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    (host->*Set)(asNode(self)->id, Value);
    Py_RETURN_NONE;
}

template <bool (KScriptHost::*Get)(quint32)>
PyObject *getFlag(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong((host->*Get)(asNode(self)->id)) : nullptr;
}

PyObject *getMaterial(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringToPython(host->nodeGetMaterial(asNode(self)->id)) : nullptr;
}

PyObject *setMaterial(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"mat", nullptr};
    const char *mat = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &mat))
        return nullptr;
    const QString material = QString::fromUtf8(mat);
    // A missing argument and an empty string both end here, as the null pointer converts to an
    // empty text.
    if (material.isEmpty())
        return fail(QStringLiteral("Must specify a material!"));
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The name must match one of the host's materials exactly, including case, so a misspelt name
    // raises before the node is touched.
    if (!host->materialNames().contains(material, Qt::CaseSensitive))
        return fail(QStringLiteral("Unknown material!"));
    host->nodeSetMaterial(asNode(self)->id, material);
    Py_RETURN_NONE;
}

PyObject *find(PyObject *self, PyObject *args, PyObject *kwargs)
{
    if (!isGroupLike(asNode(self)->kind))
        return fail(QStringLiteral("find() can only be invoked on a group!"));
    static const char *kw[] = {"name", "mat", "all", "types", "depth", nullptr};
    PyObject *nameArg = nullptr, *matArg = nullptr, *typesArg = nullptr;
    unsigned char all = 0;
    int depth = -1;
    // The "O" arguments are borrowed references and stay null when left out, which is how the code
    // below tells an omitted filter from an empty one.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OObOi", keywords(kw), &nameArg, &matArg, &all, &typesArg,
                                     &depth))
        return nullptr;
    bool ok = true;
    QStringList names, materials;
    // The comma operator converts first and then tests the flag, so the branch is taken only when
    // a given argument could not be converted. An omitted argument leaves its list empty.
    if (nameArg && (names = pythonToStringList(nameArg, &ok), !ok))
        return nullptr;
    if (matArg && (materials = pythonToStringList(matArg, &ok), !ok))
        return nullptr;
    QList<quint32> kinds{kNodeModelSet, kNodeModel, kNodeGroup, kNodeObject, kNodeAnimation};
    if (typesArg) {
        kinds = pythonToUIntList(typesArg, &ok);
        if (!ok)
            return nullptr;
        // The bounds are the first and last real kinds, group and model. 0, the "none" kind, is
        // refused as well, so a handle's kind can be passed back only when it names a real node.
        for (quint32 k : kinds)
            if (k < 1 || k > 5)
                return fail(QStringLiteral("Invalid node type: %1").arg(k));
    }
    // -1 means no limit and 1 means direct children only; 0 and values below -1 are refused.
    if (depth != -1 && depth < 1)
        return fail(QStringLiteral("Depth must be either -1 or larger than 0!"));
    // With neither filter the host is given a single empty name, its form for "match everything".
    // When only a material is given the names stay empty, so the search goes by material alone.
    if (names.isEmpty() && materials.isEmpty())
        names << QString();
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The host is not told the wanted types; it returns all matches by category and the conversion
    // drops the unwanted ones. Depth and the match-all switch, by contrast, are applied by the
    // host.
    return nodesFromChildMap(host->nodeFind(asNode(self)->id, names, materials, all != 0, depth), &kinds);
}

PyObject *dump(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    QString text;
    QSet<quint32> path;
    if (!dumpNode(host, asNode(self)->id, asNode(self)->kind, 0, path, text))
        return nullptr;
    return stringToPython(text);
}

// The matrix and the kind are checked before the host is fetched, so a wrong call changes nothing
// in the scene. Objects accept both modes, groups and models only relative transforms, model sets
// and animations neither.
PyObject *applyTransform(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"trans", "absolute", nullptr};
    PyObject *trans = nullptr;
    unsigned char absolute = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Ob", keywords(kw), &trans, &absolute))
        return nullptr;
    if (!isMatrix(trans))
        return fail(QStringLiteral("Must specify a transformation matrix!"));
    const int kind = asNode(self)->kind;
    if (absolute && kind != kNodeObject)
        return fail(QStringLiteral("Absolute transformations can only be applied to object nodes!"));
    if (!absolute && !isTransformable(kind))
        return fail(QStringLiteral("Relative transformations can only be applied to object nodes, groups, and models!"));
    vyrMatrix m;
    if (!readMatrixObject(trans, m))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    host->nodeApplyTransform(asNode(self)->id, m, absolute != 0);
    Py_RETURN_NONE;
}

PyObject *duplicate(PyObject *self, PyObject *args, PyObject *kwargs)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // The root is recognised by its name, not by its id. This runs before the arguments are
    // parsed, so on the root this message appears even when the arguments are wrong too.
    if (host->nodeGetName(asNode(self)->id) == QLatin1String("vyr_root"))
        return fail(QStringLiteral("Can't duplicate root node!"));
    static const char *kw[] = {"amount", "linkMats", nullptr};
    int amount = 1;
    unsigned char linkMats = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ib", keywords(kw), &amount, &linkMats))
        return nullptr;
    if (amount <= 0)
        return fail(QStringLiteral("Duplicate amount must be a positive number greater than zero!"));
    // Filled by the host with the ids of the copies. If the host reports failure the script gets
    // None, not an exception, so callers have to test the result before iterating over it.
    QList<quint32> ids;
    if (!host->nodeDuplicate(asNode(self)->id, amount, linkMats != 0, ids))
        Py_RETURN_NONE;
    PyRef list(PyList_New(ids.size()));
    if (!list)
        return nullptr;
    for (int i = 0; i < ids.size(); ++i) {
        PyObject *node = newSceneNode(ids[i], kNodeGroup);
        if (!node)
            return nullptr;
        PyList_SET_ITEM(list.get(), i, node);
    }
    return list.release();
}

// Shared by the three methods that take a single "world" switch, which keeps the argument's name
// and parsing the same for all of them.
bool parseWorld(PyObject *args, PyObject *kwargs, bool &world) { return scripting::parseSwitch(args, kwargs, "world", world); }

PyObject *getBoundingBox(PyObject *self, PyObject *args, PyObject *kwargs)
{
    bool world = false;
    if (!parseWorld(args, kwargs, world))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    vyrVector low, high;
    if (!host->nodeGetBoundingBox(asNode(self)->id, world, low, high))
        Py_RETURN_NONE;
    // Both vectors are held by PyRef because PyTuple_Pack adds its own references instead of
    // taking these over. If one allocation fails, the other vector is released on return.
    PyRef a(newVectorObject(low)), b(newVectorObject(high));
    if (!a || !b)
        return nullptr;
    return PyTuple_Pack(2, a.get(), b.get());
}

PyObject *getCenter(PyObject *self, PyObject *args, PyObject *kwargs)
{
    bool world = false;
    if (!parseWorld(args, kwargs, world))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    vyrVector low, high;
    if (!host->nodeGetBoundingBox(asNode(self)->id, world, low, high))
        Py_RETURN_NONE;
    // The middle of the bounding box in the chosen space, not the node's origin: a box from (0, 0,
    // 0) to (2, 4, 6) gives (1, 2, 3). A node for which the host has no box gives None.
    return newVectorObject(vyrVector((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2));
}

PyObject *getTransform(PyObject *self, PyObject *args, PyObject *kwargs)
{
    bool world = false;
    if (!parseWorld(args, kwargs, world))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    vyrMatrix m;
    if (!host->nodeGetTransform(asNode(self)->id, world, m))
        Py_RETURN_NONE;
    return newMatrixObject(m);
}

// The "group" argument: a handle of a group-like kind; null with the error.
SceneNodeObject *groupArgument(PyObject *args, PyObject *kwargs, const char *notAGroup)
{
    static const char *kw[] = {"group", nullptr};
    PyObject *group = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O", keywords(kw), &group))
        return nullptr;
    // The parser treats the argument as optional, so its absence is caught here and gets its own
    // message. The pointer handed back is borrowed from the call's arguments: it is valid for the
    // duration of the call and must not be released.
    if (!group) {
        setPythonError(QStringLiteral("Group must be specified!"));
        return nullptr;
    }
    if (!isSceneNode(group)) {
        setPythonError(QStringLiteral("Group must be a vyr.SceneNode object!"));
        return nullptr;
    }
    if (!isGroupLike(asNode(group)->kind)) {
        setPythonError(QString::fromUtf8(notAGroup));
        return nullptr;
    }
    return asNode(group);
}

PyObject *moveToGroup(PyObject *self, PyObject *args, PyObject *kwargs)
{
    SceneNodeObject *group = groupArgument(args, kwargs, "Group node must be an actual group!");
    if (!group)
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Hanging a group below one of its own descendants would cut that branch off the root and
    // close a loop, so the target is searched for in this node's subtree first. Objects and
    // animations have no subtree and skip the walk.
    if (isGroupLike(asNode(self)->kind)) {
        QSet<quint32> path;
        const int inside = isNodeDescendant(host, group->id, asNode(self)->id, 0, path);
        if (inside < 0)
            return nullptr;
        if (inside > 0)
            return fail(QStringLiteral("Cannot move group to descendant of itself!"));
    }
    return PyBool_FromLong(host->nodeMoveToGroup(asNode(self)->id, group->id));
}

// Runs the same walk as moveToGroup with the roles swapped: here the argument's subtree is
// searched for this node. A node is not a descendant of itself, so passing its own handle gives
// False on a sound tree.
PyObject *isDescendantOf(PyObject *self, PyObject *args, PyObject *kwargs)
{
    SceneNodeObject *group = groupArgument(args, kwargs, "Group node must be an actual group/model set/model!");
    if (!group)
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    QSet<quint32> path;
    const int inside = isNodeDescendant(host, asNode(self)->id, group->id, 0, path);
    return inside < 0 ? nullptr : PyBool_FromLong(inside);
}

PyObject *centerAndFit(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    if (!host->nodeCenterAndFit(asNode(self)->id))
        return fail(QStringLiteral("Could not center-and-fit! Make sure active camera isn't locked!"));
    Py_RETURN_NONE;
}

// A refusal by the host comes back as False, whereas centerAndFit turns one into an exception.
PyObject *snapToGround(PyObject *self, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? PyBool_FromLong(host->nodeSnapToGround(asNode(self)->id)) : nullptr;
}

PyObject *getRenderLayer(PyObject *self, PyObject *)
{
    if (!isTransformable(asNode(self)->kind))
        return fail(QStringLiteral("getRenderLayer() can only be invoked on a part or group!"));
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    const QString layer = host->nodeGetRenderLayer(asNode(self)->id);
    // An empty layer name is the host's way of saying that the node has no layer, and scripts see
    // it as None.
    if (layer.isEmpty())
        Py_RETURN_NONE;
    return stringToPython(layer);
}

PyObject *setRenderLayer(PyObject *self, PyObject *args, PyObject *kwargs)
{
    if (!isTransformable(asNode(self)->kind))
        return fail(QStringLiteral("setRenderLayer() can only be invoked on a part or group!"));
    static const char *kw[] = {"name", nullptr};
    const char *name = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &name))
        return nullptr;
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    // Leaving the name out gives an empty text, just as passing "" does, and that takes the node
    // off its current layer.
    host->nodeSetRenderLayer(asNode(self)->id, QString::fromUtf8(name));
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------- slots

PyObject *nodeNew(PyTypeObject *type, PyObject *, PyObject *)
{
    // The handle starts as id 0 with no kind. It has to be a defined state, because a script can
    // reach an object whose constructor failed or never ran, and sceneNodeFromId may leave it
    // untouched.
    PyObject *self = type->tp_alloc(type, 0);
    if (self) {
        asNode(self)->id = 0;
        asNode(self)->kind = kNodeNone;
    }
    return self;
}

int nodeInit(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"gid", "oid", "aid", nullptr};
    unsigned int gid = kNoId, oid = kNoId, aid = kNoId;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|III", keywords(kw), &gid, &oid, &aid))
        return -1;
    // Counts the ids that were really given, and exactly one is allowed: gid=3 with oid=4 gives 2
    // and is refused. Only then is the host needed.
    const int given = int(gid != kNoId) + int(oid != kNoId) + int(aid != kNoId);
    if (given == 0) {
        setPythonError(QStringLiteral("Must specify a group, object, or animation ID!"));
        return -1;
    }
    if (given > 1) {
        setPythonError(QStringLiteral("Must specify either a group, object, or animation ID! Not two or more kinds."));
        return -1;
    }
    KScriptHost *host = requireScriptHost();
    if (!host)
        return -1;
    struct Choice {
        unsigned int id;
        bool (KScriptHost::*valid)(quint32);
        int kind;
        const char *message;
    };
    const Choice choices[] = {{gid, &KScriptHost::isValidGroupId, kNodeGroup, "Invalid group ID!"},
                              {oid, &KScriptHost::isValidObjectId, kNodeObject, "Invalid object ID!"},
                              {aid, &KScriptHost::isValidAnimationId, kNodeAnimation, "Invalid animation ID!"}};
    // Just one entry passes the test below, as the count was 1. Its own validity check is asked,
    // and the handle is written only after that succeeds, so a refused id leaves it as it was.
    for (const Choice &c : choices) {
        if (c.id == kNoId)
            continue;
        if (!(host->*c.valid)(c.id)) {
            setPythonError(QString::fromLatin1(c.message));
            return -1;
        }
        asNode(self)->id = c.id;
        asNode(self)->kind = c.kind;
    }
    return 0;
}

// Also serves as str(). The name is read from the host, so printing a handle without an installed
// host raises an error.
PyObject *nodeRepr(PyObject *self)
{
    KScriptHost *host = requireScriptHost();
    if (!host)
        return nullptr;
    return scripting::typedRepr("vyr.SceneNode", self,
                                QStringLiteral(", name: \"%1\", kind: %2>")
                                    .arg(host->nodeGetName(asNode(self)->id), kindName(asNode(self)->kind)));
}

PyObject *nodeCompare(PyObject *self, PyObject *other, int op)
{
    // Comparing with any other type raises instead of giving False, so even node == None is an
    // error and scripts have to use "is None". Ordering operators are refused as well.
    if (!isSceneNode(other))
        return fail(QStringLiteral("Other value of comparison %1 must be a vyr.SceneNode!").arg(compareOpName(op)));
    if (op != Py_EQ && op != Py_NE)
        return fail(QStringLiteral("Comparison not implemented: %1").arg(compareOpName(op)));
    const bool equal = asNode(self)->id == asNode(other)->id && asNode(self)->kind == asNode(other)->kind;
    return PyBool_FromLong(op == Py_EQ ? equal : !equal);
}

// Hashes the same pair that nodeCompare tests, so equal handles land in the same bucket of a dict
// or set. Any change to what counts as equal has to be made here too. -1 is Python's failure value
// and goes with the error already raised.
Py_hash_t nodeHash(PyObject *self)
{
    PyRef key(Py_BuildValue("(II)", asNode(self)->id, static_cast<unsigned int>(asNode(self)->kind)));
    return key ? PyObject_Hash(key.get()) : -1;
}

// The handle owns no Python references, only two numbers, so freeing the memory is all there is to
// do. A field holding an object would have to be released here first.
void nodeDealloc(PyObject *self) { Py_TYPE(self)->tp_free(self); }

constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

// Python keeps pointers into this table and its texts, so it needs static lifetime. The flags must
// fit each signature: METH_NOARGS entries take two parameters, and those with a third for keywords
// go through method() and kKw. The null entry ends the table.
PyMethodDef nodeMethods[] = {
    {"getID", getID, METH_NOARGS, "Get node ID."},
    {"getKind", getKind, METH_NOARGS,
     "Get node kind. Can be one of the following values: vyr.NODE_TYPE_GROUP, vyr.NODE_TYPE_OBJECT, "
     "vyr.NODE_TYPE_ANIMATION, vyr.NODE_TYPE_MODEL_SET, or vyr.NODE_TYPE_MODEL."},
    {"isModelSet", isKind<kNodeModelSet>, METH_NOARGS, "Check if node is a model set."},
    {"isModel", isKind<kNodeModel>, METH_NOARGS, "Check if node is a model (direct child of a model set)."},
    {"isGroup", isKind<kNodeGroup>, METH_NOARGS, "Check if node is a group."},
    {"isObject", isKind<kNodeObject>, METH_NOARGS, "Check if node is an object."},
    {"isAnimation", isKind<kNodeAnimation>, METH_NOARGS, "Check if node is an animation."},
    {"getName", getName, METH_NOARGS, "Get node name."},
    {"setName", method(setName), kKw, "Set name of node.\nname = New name of node. *"},
    {"getChildren", getChildren, METH_NOARGS, "Get children of group."},
    {"getParent", getParent, METH_NOARGS, "Get parent node of this node."},
    {"getPath", method(getPath), kKw,
     "Get path from root to this node as a tuple of vyr.SceneNode objects.\ntext = Whether to return the names "
     "instead of vyr.SceneNode objects (default = false)."},
    {"hide", setFlag<&KScriptHost::nodeSetHidden, true>, METH_NOARGS, "Hide node."},
    {"show", setFlag<&KScriptHost::nodeSetHidden, false>, METH_NOARGS, "Show node if hidden."},
    {"isHidden", getFlag<&KScriptHost::nodeIsHidden>, METH_NOARGS, "Check if node is hidden."},
    {"lock", setFlag<&KScriptHost::nodeSetLocked, true>, METH_NOARGS, "Lock node."},
    {"unlock", setFlag<&KScriptHost::nodeSetLocked, false>, METH_NOARGS, "Unlock node."},
    {"isLocked", getFlag<&KScriptHost::nodeIsLocked>, METH_NOARGS, "Check if node is locked."},
    {"select", setFlag<&KScriptHost::nodeSetSelected, true>, METH_NOARGS, "Visually selects node in the scene."},
    {"deselect", setFlag<&KScriptHost::nodeSetSelected, false>, METH_NOARGS,
     "Visually deselects node in the scene."},
    {"isSelected", getFlag<&KScriptHost::nodeIsSelected>, METH_NOARGS, "Check if node is selected in the scene."},
    {"getMaterial", getMaterial, METH_NOARGS, "Get material of a node."},
    {"setMaterial", method(setMaterial), kKw,
     "Set material of a node. If applying to a group then it will apply to all sub nodes.\nmat = The name of the "
     "material to apply. *"},
    {"find", method(find), kKw,
     "Find nodes in the subtree of this node by searching part names and material names. If no names or materials "
     "are given then it will find everything.\nname = Part name to search for (string/tuple/list). \nmat = Material "
     "name to search for (string/tuple/list). \nall = Match all part names or all material names (default = "
     "false).\ntypes = Filter results to match types (int/tuple/list) which can be the following the values: "
     "vyr.NODE_TYPE_GROUP, vyr.NODE_TYPE_OBJECT, vyr.NODE_TYPE_ANIMATION, vyr.NODE_TYPE_MODEL_SET, and "
     "vyr.NODE_TYPE_MODEL default = all types). \ndepth = The amount of levels to go down the tree. A value of 1 "
     "means to only match the direct children of this node etc. (default = -1 = all)"},
    {"dump", dump, METH_NOARGS, "Returns a string representation of the node and its children."},
    {"applyTransform", method(applyTransform), kKw,
     "Apply a transformation (vyrmath.Matrix) to the node and its children.\nFor example, to scale the node to 1/10 "
     "of the size:\n  T = vyrmath.Matrix().makeIdentity().scale(0.1)\n  node.applyTransform(T)\nWhere 'node' is "
     "your vyr.SceneNode.\nOr move an object to absolute position (1, 2, 3):\n  T = "
     "vyrmath.Matrix().makeIdentity().translate(vyrmath.Vector((1, 2, 3)))\n  node.applyTransform(T, absolute = "
     "True)\n\ntrans = The transformation (vyrmath.Matrix) to apply. *\nabsolute = Whether to make an absolute "
     "transformation instead of a relative one. Must be an object node for absolute transform. (default = False)"},
    {"duplicate", method(duplicate), kKw,
     "Duplicate current node and subtree.\namount = The amount of duplicates to create (default = 1).\nlinkMats = "
     "Whether to link materials or not (default = false)."},
    {"getBoundingBox", method(getBoundingBox), kKw,
     "Get bounding box of node as a tuple of two vectors: min and max.\nworld = Whether to be in world space or not "
     "(default = false)."},
    {"getCenter", method(getCenter), kKw,
     "Get the center of this node.\nworld = Whether to be in world space or not (default = false)."},
    {"getTransform", method(getTransform), kKw,
     "Get the transformation matrix of this node.\nworld = Whether to be in world space or not (default = false)."},
    {"moveToGroup", method(moveToGroup), kKw,
     "Move this node to another group node. Note: This changes the scene tree.\ngroup = Group node to move this "
     "node to. *"},
    {"isDescendantOf", method(isDescendantOf), kKw,
     "Checks if this node is a descendant of the input group node.\ngroup = Group node to check sub-tree of. *"},
    {"centerAndFit", centerAndFit, METH_NOARGS, "Centers and fits the node."},
    {"snapToGround", snapToGround, METH_NOARGS, "Snaps node to ground plane."},
    {"getRenderLayer", getRenderLayer, METH_NOARGS, "Get render layer for associated node, if any."},
    {"setRenderLayer", method(setRenderLayer), kKw,
     "Associate node with render layer, creating it if name is non-existent. Current render layer will be unset if "
     "name is unspecified or empty.\nname = Render layer name. (See available ones with vyr.getRenderLayers())"},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeType()
{
    PyTypeObject t = scripting::staticType(
        "vyr.SceneNode", sizeof(SceneNodeObject),
        "SceneNode encapsulates a node in the scene tree and enables for manipulation, such as hiding/showing, "
        "locking/unlocking, setting materials etc., and traversal of the tree. It provides a means for searching and "
        "accessing groups, objects and animations for global and local operations. Get an instance of the root of "
        "the scene tree using ||vyr.getSceneTree()||.");
    t.tp_new = nodeNew;
    t.tp_init = nodeInit;
    t.tp_dealloc = nodeDealloc;
    t.tp_repr = nodeRepr;
    t.tp_str = nodeRepr;
    // The hash has to be set along with the comparison: a type that defines only tp_richcompare
    // does not inherit a hash and could not be used in sets or as a dict key.
    t.tp_hash = nodeHash;
    t.tp_richcompare = nodeCompare;
    t.tp_methods = nodeMethods;
    return t;
}

} // namespace

// Filled during static initialisation. The method table stands earlier in the same file and is
// therefore initialised before it; the type itself is not usable until PyType_Ready has run.
PyTypeObject SceneNodeType = makeType();

bool registerSceneNodeType(PyObject *module)
{
    if (!scripting::addType(module, "SceneNode", &SceneNodeType))
        return false;
    constexpr std::pair<const char *, long> kConstants[] = {{"NODE_TYPE_GROUP", kNodeGroup},
                                                           {"NODE_TYPE_OBJECT", kNodeObject},
                                                           {"NODE_TYPE_ANIMATION", kNodeAnimation},
                                                           {"NODE_TYPE_MODEL_SET", kNodeModelSet},
                                                           {"NODE_TYPE_MODEL", kNodeModel}};
    for (const auto &c : kConstants)
        if (PyModule_AddIntConstant(module, c.first, c.second) < 0)
            return false;
    return true;
}

// Accepts null and answers false. The match is exact, so an instance of a subclass is not taken
// for a scene node, neither as a group argument nor in a comparison.
bool isSceneNode(PyObject *object) { return object && Py_IS_TYPE(object, &SceneNodeType); }

PyObject *newSceneNode(quint32 id, int kind)
{
    // Allows handles to be made before the type is registered: nodeNew calls tp_alloc, which is
    // filled in only when the type is readied. On a type that is ready the call returns at once.
    if (PyType_Ready(&SceneNodeType) < 0)
        return nullptr;
    PyObject *node = nodeNew(&SceneNodeType, nullptr, nullptr);
    if (node) {
        asNode(node)->id = id;
        asNode(node)->kind = kind;
    }
    return node;
}

void sceneNodeFromId(PyObject *handle, quint32 id)
{
    // Uses scriptHost rather than requireScriptHost, since this function has no way to report
    // failure: without a host or handle it simply returns. The handle is cast unchecked, so
    // callers must pass a SceneNodeObject.
    KScriptHost *host = scriptHost();
    if (!host || !handle)
        return;
    // The host's kind codes: 0 animation, 1 group, 2 part, 5 model, 6 model set.
    constexpr std::pair<int, int> kCodes[] = {
        {0, kNodeAnimation}, {1, kNodeGroup}, {2, kNodeObject}, {5, kNodeModel}, {6, kNodeModelSet}};
    // The host's codes and the handle kinds are numbered differently and must not be mixed: code 0
    // becomes kind 3 and code 6 becomes kind 4. A code outside the table, such as 3, matches
    // nothing, and then the id is not stored either.
    const int code = host->nodeKind(id);
    for (const auto &c : kCodes)
        if (c.first == code) {
            asNode(handle)->id = id;
            asNode(handle)->kind = c.second;
            return;
        }
}
