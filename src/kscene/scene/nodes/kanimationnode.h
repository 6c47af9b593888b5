// One engine animation attached to a group, a part or a camera. Animations
// that share a link id move together: hiding, locking and renaming one does
// the same to the others.
#pragma once

#include <QtCore/QByteArray>

#include "kscene/scene/nodes/knode.h"

struct vyrAnimation;
struct vyrAnimation_edit;
struct vyrShader_edit_parm;
class vyrRT_api;

// Animation kinds; the kind comes from the name of the animation's installer.
enum KAnimationKind : int32_t {
    KAK_TURNTABLE = 0,
    KAK_TRANSLATION = 1,
    KAK_ROTATION = 2,
    KAK_FADE = 3,
    KAK_DOLLY_INVERTED = 4,
    KAK_CAMERA_SWITCH_EVENT = 5,
    KAK_PANORAMA = 6,
    KAK_INCLINATION = 7,
    KAK_CAMERA_DOF = 8,
    KAK_CAMERA_ZOOM = 9,
    KAK_ORBIT = 10,
    KAK_CAMERA_PATH = 11,
    KAK_FBX_ANIMATION = 12,
    KAK_VR_CAMERA = 13,
    KAK_DEFORMABLE = 14,
    KAK_VR = 15,
    KAK_STUDIO_SWITCH_EVENT = 16,
};

// Engine animation flag bits.
enum : uint32_t {
    KAF_HIDDEN = 0x1,
    KAF_DELETED = 0x2,
    KAF_SUSPENDED = 0x8,
    KAF_LOCKED = 0x20,
};

int animationKindFromName(const char *name);
// Empty for a kind outside the table.
const char *animationKindName(int kind);
// "name N" with the scene manager's next number of the kind; the VR kinds
// keep the name. UTF-8.
QByteArray animationNameFor(int kind, vyrScene_manager *sceneManager, const QString &name);

class KAnimationNode : public KNode {
public:
    KAnimationNode(vyrScene_manager *sceneManager, vyrGroup_item *item, KNode *parent);

    void accept(KNodeVisitor &visitor) override;
    int type() override { return KNT_ANIMATION; }
    void setName(const QString &name) override;
    bool hide(bool recursive, bool force) override;
    bool unhide(bool recursive, bool force) override;
    bool setDeleted(bool deleted, bool recursive) override;
    void setLocked(bool locked, bool recursive) override;
    bool isLocked() const override;
    bool isAnimation() const override { return true; }
    KAnimationNode *asAnimation() override { return this; }
    bool isCameraAnimation() const override;
    void collectAnimations(std::vector<KAnimationNode *> &animations) override;
    void suspendAnimations() override;
    void resumeAnimations() override;
    KNode *clone(KNode *newParent, bool flag) override;

    vyrAnimation *engineAnimation() const;
    int animationKind() const { return m_animationKind; }
    float startTime() const;
    void setStartTime(float time);
    float duration() const;
    void setDuration(float duration);
    int linkId() const;
    void setLinkId(int id);
    QString text() const;
    void setText(const QString &text);
    bool isCameraSwitchEvent() const { return m_animationKind == KAK_CAMERA_SWITCH_EVENT; }
    bool isDeformable() const { return m_animationKind == KAK_DEFORMABLE; }
    bool isStudioSwitchEvent() const { return m_animationKind == KAK_STUDIO_SWITCH_EVENT; }
    KAnimationNode *duplicate(int linkId);
    KAnimationNode *mirror(float start, float end, int linkId);
    // The name without its trailing number, numbered afresh for the kind.
    void renumberName();
    // The node's deleted state alone; the engine flags stay as they are.
    void setDeletedState(bool deleted) { m_deleted = deleted; }

private:
    uint32_t engineFlags() const;
    void setEngineFlags(uint32_t flags);
    // This animation and its linked ones, deleted ones when asked.
    std::vector<KAnimationNode *> withLinked(bool includeDeleted);
    // Hides or shows it and its live linked animations; false when locked
    // and not forced.
    bool setHidden(bool hidden, bool force);
    // A copy of a camera-switch event under the camera its parameter names;
    // null without that camera.
    KAnimationNode *copyEvent(const char *cameraKey, bool mirrored, int linkId);

    int32_t m_animationKind = KAK_FBX_ANIMATION;
};

// An editable copy of one animation's installer parameters.
class InstallerParameters {
public:
    InstallerParameters(vyrRT_api *api, vyrAnimation *animation);
    ~InstallerParameters();
    InstallerParameters(const InstallerParameters &) = delete;
    InstallerParameters &operator=(const InstallerParameters &) = delete;

    bool isValid() const { return m_edit != nullptr; }
    vyrShader_edit_parm *find(const QString &name) const;
    // The value as text; empty when the entry is missing or has none.
    QByteArray value(const QString &name) const;
    bool replaceValue(const QString &name, const QString &oldValue, const QString &newValue);
    void commit();
    // Refused (false) for a copy of another length.
    bool copyValuesFrom(const InstallerParameters &other);
    void setEditFlag(bool on);
    InstallerParameters *clone(bool deep) const;

private:
    InstallerParameters(vyrRT_api *api, vyrAnimation_edit *edit) : m_api(api), m_edit(edit) {}

    vyrRT_api *m_api = nullptr;
    vyrAnimation_edit *m_edit = nullptr;
};

// Every animation below the nodes that has no link gets a new link id.
void linkUnlinkedAnimations(const std::vector<KNode *> &nodes);
// Each group of linked animations below the node gets one new link id of its
// own, so copies stay linked among themselves but not to their originals.
void unlinkedAnimations(KNode *node);
