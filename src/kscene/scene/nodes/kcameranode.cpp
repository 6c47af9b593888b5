/*
 * Keeps a scene node in step with one engine camera. Lock and delete changes go to the engine's
 * flag word under the render lock, while the name and the deleted state are also held in the node.
 * Switch events refer to cameras by name, so renaming a camera also means rewriting its events,
 * and a copy needs a name of its own. A clone joins the engine group first, then gets its node and
 * its unique name, and only then is handed to the camera manager.
 */
#include "kscene/scene/nodes/kcameranode.h"

#include "kscene/scene/nodes/kanimationnode.h"
#include "kscene/scene/document/kcameramanager.h"
#include "kscene/scene/nodes/kgroupnode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "rtapi/api/vyrrt_api.h"
#include "rtapi/api/vyrrt_apilock.h"
#include "vyrrender/scene/vyrimportmerge.h"
#include "vyrrender/scene/vyrscenedb.h"
#include "vyrrender/scene/vyrscenedoc.h"

KCameraNode::KCameraNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent)
    : KNode(sceneManager, item, parent)
{
    m_kind = KN_CAMERA;
    vyrCamera *camera = engineCamera();
    if (!camera)
        return;
    m_name = QString::fromUtf8(camera->name ? camera->name : "");
    // The free camera is recognised by the engine's name here and by the display name afterwards,
    // in isFreeCamera. It is never taken as deleted, whatever its flag word says, and the early
    // return leaves its engine items without nodes.
    if (m_name == QLatin1String(kEngineFreeCameraName)) {
        m_name = freeCameraName();
        camera->flags &= ~uint32_t(KCF_ACTIVE);
        m_deleted = false;
        return;
    }
    m_deleted = (camera->flags & KCF_DELETED) != 0;
    for (vyrGroup_item *animation = camera->first_item; animation; animation = animation->next)
        addAnimationNode(animation);
}

QString KCameraNode::freeCameraName() { return QStringLiteral("Free Camera"); }

vyrCamera *KCameraNode::engineCamera() const
{
    if (!m_groupItem || m_groupItem->kind != VYR_ITEM_CAMERA)
        return nullptr;
    return static_cast<vyrCamera *>(m_groupItem->ref);
}

bool KCameraNode::isFreeCamera() const { return m_name == freeCameraName(); }

void KCameraNode::accept(KNodeVisitor &visitor)
{
    if (!visitor.visitCamera(this))
        return;
    for (KNode *child : m_children)
        child->accept(visitor);
}

void KCameraNode::setName(const QString &name)
{
    if (name == m_name)
        return;
    // The events are renamed first, while m_name still holds the old name they are looked up by;
    // setEngineName overwrites it.
    if (KCameraManager *cameras = m_sceneManager ? m_sceneManager->cameraManager() : nullptr)
        cameras->renameCameraInEvents(m_name, name);
    setEngineName(name);
}

void KCameraNode::setEngineName(const QString &name)
{
    vyr_camera_set_name(engineCamera(), name.toUtf8().constData());
    m_name = name;
}

bool KCameraNode::setDeleted(bool deleted, bool recursive)
{
    if (deleted != m_deleted) {
        m_deleted = deleted;
        if (vyrCamera *camera = engineCamera()) {
            // withBits works on a copy of the whole flag word, so without the lock a bit the
            // render thread sets between the read and the write would be lost.
            vyrRT_api_lock_unless_held lock(m_sceneManager ? m_sceneManager->renderApi() : nullptr);
            camera->flags = withBits(camera->flags, KCF_DELETED, deleted);
        }
    }
    // Children are visited even when this camera's own state did not change, since theirs may
    // differ from it.
    if (recursive)
        for (KNode *child : m_children)
            child->setDeleted(deleted, recursive);
    return m_deleted;
}

void KCameraNode::setLocked(bool locked, bool recursive)
{
    vyrCamera *camera = engineCamera();
    // The free camera cannot be locked, and the return also keeps a recursive call from reaching
    // its children.
    if (isFreeCamera() || !camera)
        return;
    {
        vyrRT_api_lock_unless_held lock(m_sceneManager ? m_sceneManager->renderApi() : nullptr);
        camera->flags = withBits(camera->flags, KCF_LOCKED, locked);
    }
    if (recursive)
        for (KNode *child : m_children)
            child->setLocked(locked, true);
}

// The render thread sets the engine camera's other flags under the scene
// lock when it applies a camera.
bool KCameraNode::isLocked() const
{
    const vyrCamera *camera = engineCamera();
    if (!camera)
        return false;
    vyrRT_api_lock_unless_held lock(m_sceneManager ? m_sceneManager->renderApi() : nullptr);
    return camera->flags & KCF_LOCKED;
}

KNode *KCameraNode::clone(KNode *newParent, bool)
{
    vyrGroup *parentGroup = KGroupNode::engineGroupOf(newParent);
    vyrScene *scene = m_sceneManager ? m_sceneManager->engineScene() : nullptr;
    if (!parentGroup || !scene)
        return nullptr;
    vyrGroup_item *copy = vyr_group_item_clone(scene, m_groupItem);
    if (!copy)
        return nullptr;
    m_sceneManager->beginClone();
    vyr_group_add_item(scene, parentGroup, copy);
    auto *node = new KCameraNode(m_sceneManager, copy, newParent);
    // Cameras are in no group's children; the manager owns them.
    m_sceneManager->adoptDetachedNode(node);
    m_sceneManager->endClone();
    KCameraManager *cameras = m_sceneManager->cameraManager();
    if (cameras) {
        // The copy's events are not the original's: a rename through setName
        // would hand the original's events to the copy.
        node->setEngineName(cameras->uniqueCameraName(node->name()));
        // The manager gets the camera only after its final name is set, so it never sees the copy
        // under the original's name.
        cameras->addCamera(node);
    }
    emit m_sceneManager->nodeAdded(node);
    return node;
}

KAnimationNode *KCameraNode::addSwitchEvent(const QString &name, KNode *otherCamera, float time)
{
    KNode *root = m_sceneManager ? m_sceneManager->root() : nullptr;
    KAnimationNode *event = root ? root->addAnimation(KAK_CAMERA_SWITCH_EVENT, name) : nullptr;
    // An event can only come from the manager's root, so past this check m_sceneManager is known
    // to be non-null and is used without a test.
    if (!event)
        return nullptr;
    // The event lives under the camera it starts from, not under the root.
    root->removeChild(event);
    event->setDuration(0.f);
    event->setStartTime(time);
    event->setLinkId(-1);
    vyrRT_api *api = m_sceneManager->renderApi();
    {
        InstallerParameters parameters(api, event->engineAnimation());
        // replaceValue wants the old value along with the new one, so the current value is read
        // back first.
        auto set = [&](const char *key, const QString &value) {
            const QString current = QString::fromUtf8(parameters.value(QLatin1String(key)));
            parameters.replaceValue(QLatin1String(key), current, value);
        };
        set("camera1", m_name);
        // Without a target camera, camera2 keeps the value the new animation came with.
        if (otherCamera)
            set("camera2", otherCamera->name());
        parameters.commit();
    }
    // The inner scope ends before this, so the parameters are committed and their object is gone
    // when the renderer syncs.
    if (api)
        api->sync();
    event->setShownInTree(true);
    appendChild(event);
    if (KCameraManager *cameras = m_sceneManager->cameraManager())
        cameras->insertNamedNode(m_name, event);
    emit m_sceneManager->animationAdded(event);
    emit m_sceneManager->nodeAdded(event);
    return event;
}

bool KCameraNode::hasCameraPath()
{
    std::vector<KAnimationNode *> animations;
    collectAnimations(animations);
    for (KAnimationNode *animation : animations)
        if (animation->animationKind() == KAK_CAMERA_PATH)
            return true;
    return false;
}
