// One engine camera of the scene hierarchy. Its parent is the group it was
// built under, but it is not among that group's children: cameras live in
// the camera manager's list. Its children are its animations and the
// camera-switch events that name it. The engine's free camera ("active")
// is shown as "Free Camera".
#pragma once

#include "kscene/scene/nodes/knode.h"

struct vyrCamera;

// Engine camera flag bits.
enum : uint32_t {
    KCF_LOCKED = 0x1,
    KCF_ACTIVE = 0x2,
    KCF_DELETED = 0x4,
    KCF_SKIPPED = 0x8,
};

class KCameraNode : public KNode {
public:
    KCameraNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent);

    void accept(KNodeVisitor &visitor) override;
    int type() override { return KNT_CAMERA; }
    void setName(const QString &name) override;
    bool hide(bool, bool) override { return false; }
    bool unhide(bool, bool) override { return false; }
    bool setDeleted(bool deleted, bool recursive) override;
    void setLocked(bool locked, bool recursive) override;
    bool isLocked() const override;
    bool isCamera() const override { return true; }
    KCameraNode *asCamera() override { return this; }
    KNode *clone(KNode *newParent, bool flag) override;

    vyrCamera *engineCamera() const;
    bool isFreeCamera() const;
    // A camera-switch event of this camera at the time; null when the
    // animation cannot be made.
    KAnimationNode *addSwitchEvent(const QString &name, KNode *otherCamera, float time);
    bool hasCameraPath();

    static QString freeCameraName();
    // The engine's name of the free camera.
    static constexpr const char *kEngineFreeCameraName = "active";

private:
    // The camera's own name only; events that name it are left alone.
    void setEngineName(const QString &name);
};
