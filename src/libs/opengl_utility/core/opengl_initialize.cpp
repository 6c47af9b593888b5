// Context initialisation, the built-in meshes and the group geometry.
#include "libs/opengl_utility/core/opengl_utility.h"

#include "libs/opengl_utility/core/geometrycache.h"
#include "libs/opengl_utility/core/glgeometry.h"
#include "libs/opengl_utility/core/openglpainter.h"
#include "libs/opengl_utility/shader/glshadercontext.h"
#include "rtapi/geometry/vyrscenequery.h"
#include "vyrrender/scene/vyrscene.h"

#include <QDebug>
#include <QOpenGLWidget>

namespace {

constexpr const char *kSource = "src/libs/opengl_utility/core/OpenGL_Initialize";

// Object flags that keep an instance out of its group's geometry.
constexpr uint32_t kSkippedObjectFlags = 0x4000 | 0x8000 | 0x80000 | 0x2000000;

using Builder = opengl::MeshData (*)();

// These wrappers fix the arguments so that parameterised mesh builders fit the argument-free
// Builder pointer stored in the slot table.
opengl::MeshData ring() { return opengl::ringMesh(0.03f, 1.5f, 18, 180); }
opengl::MeshData dashedRing() { return opengl::dashedRingMesh(0.03f, 1.5f, 18, 180); }
opengl::MeshData thinTube() { return opengl::tubeMesh(0.02f); }
opengl::MeshData thickTube() { return opengl::tubeMesh(0.04f); }

// Indexed by OpenGL_Utility::MeshSlot.
constexpr Builder kBuilders[OpenGL_Utility::MeshSlotCount] = {
    opengl::boxMesh, opengl::sphereMesh, opengl::skyCubeMesh, ring, dashedRing, opengl::arrowMesh,
    opengl::scaleHandleMesh, opengl::wireSphereMesh, opengl::wireBoxMesh, opengl::wireCylinderMesh,
    thinTube, thickTube, opengl::lineMesh, opengl::cameraMesh, opengl::cubeMesh, opengl::cylinderMesh,
    opengl::circleMesh};

} // namespace

// Returns 0 on success, 2 when GLEW fails, 3 below OpenGL 2.0 and 5 when a GL error is pending at
// the end. The widget is stored first because makeCurrent() reads it, and glewInit() needs a
// current context to load its entry points.
int OpenGL_Utility::initialize(QOpenGLWidget *widget)
{
    widget_ = widget;
    makeCurrent();
    const GLenum glew = glewInit();
    if (glew != GLEW_OK) {
        qWarning() << "Failed initializing glew : " << unsigned(glew);
        return 2;
    }
    // GLEW may leave an invalid-enum behind on core-style drivers.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!GLEW_VERSION_2_0)
        return 3;
    // supports() answers 0 for a usable feature, so the full painter belongs to the zero case.
    if (supports(GL_FEATURE_PROGRAMS) == 0)
        painter_ = std::make_unique<OpenGLPainterFull>();
    else
        painter_ = std::make_unique<OpenGLPainterNoShaders>();
    // The shader context gets a plain pointer while painter_ stays the owner, so the painter has
    // to exist first. setPainter() passes on any replacement.
    shaderContext_ = std::make_unique<GLShaderContext>(this, painter_.get());
    return checkError(__LINE__, kSource) ? 0 : 5;
}

IGLGeometry *OpenGL_Utility::uploadMesh(const opengl::MeshData &data)
{
    // Without indices only the positions are used; uvs in such a mesh are ignored.
    if (data.indices.empty())
        return createVectorGeometry(data.mode, data.positions);
    auto *g = new GLGeometryVectors(this);
    if (data.uvs.empty())
        g->setIndexed(data.mode, data.positions, data.indices);
    else
        g->setTexturedIndexed(data.mode, data.positions, data.uvs, data.indices);
    checkError(__LINE__, kSource);
    // Returning null leaves the slot in ensureMesh() empty, so its next call tries the build
    // again.
    if (!g->isValid()) {
        delete g;
        return nullptr;
    }
    return g;
}

// The slot indexes two arrays unchecked and must be below MeshSlotCount.
int OpenGL_Utility::ensureMesh(MeshSlot slot)
{
    if (!meshes_[slot])
        meshes_[slot].reset(uploadMesh(kBuilders[slot]()));
    return meshes_[slot] ? 0 : 5;
}

// Collects the meshes of the group's instances, places them relative to the group and has
// groupGeometry() build and cache one geometry. The result is null when no instance qualifies.
std::shared_ptr<GLGeometryBodyGroup> OpenGL_Utility::geometryForGroup(const vyrGroup &group, vyrScene &scene)
{
    const int key = group.own_item ? int(group.own_item->id) : -1;
    GeometryCache &cache = GeometryCache::instance();
    if (cache.contains(key, GeometryCache::GroupKeys))
        if (auto g = std::dynamic_pointer_cast<GLGeometryBodyGroup>(cache.find(key, GeometryCache::GroupKeys)))
            return g;
    vyrMatrix inverse = group.full_transform;
    // If inversion fails, the identity stands in, and the instance matrices then stay in world
    // space.
    if (!inverse.invert())
        inverse.make_identity();
    std::vector<vyrTrimesh> meshes;
    std::vector<vyrMatrix> matrices;
    int referenceId = -1;
    vyrMatrix referenceMatrix;
    for (const vyrGroup_item *item = group.first_item; item; item = item->next) {
        if (item->kind != VYR_ITEM_INSTANCE || !item->ref)
            continue;
        auto *object = static_cast<vyrObject *>(item->ref);
        // A single one of the flags is enough to leave the object out.
        if (object->flags & kSkippedObjectFlags)
            continue;
        vyrTrimesh mesh;
        // Skipping before either push keeps meshes and matrices parallel.
        if (!vyr_object_query(object->id, &scene, &mesh))
            continue;
        const vyrMatrix toWorld = object->transform ? object->transform->object_to_world : vyrMatrix();
        // Takes the instance from world space into the group's space: an object moved to x = 5 in
        // a group moved to x = 2 ends up at x = 3.
        const vyrMatrix m = toWorld * inverse;
        // The first accepted instance supplies the id and matrix that are set on the finished
        // geometry.
        if (meshes.empty()) {
            referenceId = int(object->id);
            referenceMatrix = m;
        }
        meshes.push_back(mesh);
        matrices.push_back(m);
    }
    auto g = groupGeometry(meshes, matrices, key);
    if (g) {
        g->setObjectId(referenceId);
        g->setMatrix(referenceMatrix);
    }
    return g;
}

// Entry i of matrices places entry i of meshes. Empty input returns null and caches nothing.
std::shared_ptr<GLGeometryBodyGroup> OpenGL_Utility::groupGeometry(const std::vector<vyrTrimesh> &meshes,
                                                                   const std::vector<vyrMatrix> &matrices,
                                                                   int groupId)
{
    if (meshes.empty())
        return nullptr;
    GeometryCache &cache = GeometryCache::instance();
    // Looked up again because this method is public and can be called without geometryForGroup().
    // An entry of another geometry type fails the cast and leads to a new build.
    if (cache.contains(groupId, GeometryCache::GroupKeys))
        if (auto g = std::dynamic_pointer_cast<GLGeometryBodyGroup>(cache.find(groupId, GeometryCache::GroupKeys)))
            return g;
    auto g = std::make_shared<GLGeometryBodyGroup>();
    g->build(meshes, matrices, false);
    cache.insert(g, groupId, GeometryCache::GroupKeys);
    checkError(__LINE__, kSource);
    return g;
}
