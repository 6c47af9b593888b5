// The combo boxes of the studio controls, one per studio part. The display
// mode says what a combo shows and where a choice goes: 0 no active studio
// (the scene's value; a choice changes the scene), 1 the active studio does
// not store the part, 2 it does (a choice is written into the studio).
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QLineEdit>

#include "kscene/scene/models/kmaterialmodelfilter.h"
#include "kscene/studios/studioid.h"
#include "rtapi/values/vyrids.h"
#include "vyrwidgets/basic/kwidgets.h"

class KCameraModel;
class KCameraNode;
class KModelSetNode;
class KModelSetSceneModel;
class KProjectMaterialModel;
class KSceneModel;

namespace vyr::hdri {
class IEnvManager;
}
namespace vyrImageStyle {
class IImageStyleManager;
}

namespace studios {

class StudioManager;

// A read-only line edit that reports a click before the base handles it.
class KComboLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KComboLineEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class StudioComboBox : public KComboBox {
    Q_OBJECT
public:
    static constexpr int kReopenDelayMs = 100;

    explicit StudioComboBox(bool hasLineEdit);

    virtual void setDisplayMode(int mode, vyr::StudioId studio);
    // The current item's text.
    virtual QString displayText() const;
    int displayMode() const { return m_displayMode; }
    bool isPopupOpen() const { return m_popupOpen; }
    // "-" in mode 1, the display text otherwise; nothing without a line edit.
    void updateText();

    void showPopup() override;
    void hidePopup() override;

protected:
    int m_displayMode = 0;

private:
    void lineEditClicked();

    bool m_hasLineEdit;
    bool m_popupOpen = false;
    QElapsedTimer m_popupTimer;
};

// The source's data less its icons.
class RemoveIconProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// The multi-materials of the scene, listed only in display mode 2.
class StudioModelFilter : public KMaterialModelFilter {
    Q_OBJECT
public:
    using KMaterialModelFilter::KMaterialModelFilter;
    void setDisplayMode(int mode) { m_displayMode = mode; }
    int displayMode() const { return m_displayMode; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int m_displayMode = 0;
};

class CameraComboBox : public StudioComboBox {
    Q_OBJECT
public:
    CameraComboBox(StudioManager *manager, KSceneModel *sceneModel);
    ~CameraComboBox() override;

    void setDisplayMode(int mode, vyr::StudioId studio) override;
    KCameraModel *cameraModel() const { return m_cameraModel; }

signals:
    // -1 for the free camera.
    void cameraChanged(vyr::GroupItemId id);

private:
    void select(KCameraNode *camera);
    void selectActiveCamera();
    void show(KCameraNode *camera);
    void onModelReset();
    void choose(int row);

    StudioManager *m_manager;
    KCameraModel *m_cameraModel;
    bool m_sceneMissing = false;
};

class EnvComboBox : public StudioComboBox {
    Q_OBJECT
public:
    EnvComboBox(vyr::hdri::IEnvManager *environments, StudioManager *manager);

    void setDisplayMode(int mode, vyr::StudioId studio) override;

private:
    void showEnvironment(int32_t id);
    void choose(int row);

    QPointer<vyr::hdri::IEnvManager> m_environments;
    StudioManager *m_manager;
};

class ImageStyleComboBox : public StudioComboBox {
    Q_OBJECT
public:
    ImageStyleComboBox(vyrImageStyle::IImageStyleManager *styles, StudioManager *manager);

    void setDisplayMode(int mode, vyr::StudioId studio) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showCurrentStyle();
    void choose(int row);

    QPointer<vyrImageStyle::IImageStyleManager> m_styles;
    StudioManager *m_manager;
};

class ModelSetComboBox : public StudioComboBox {
    Q_OBJECT
public:
    ModelSetComboBox(StudioManager *manager, KModelSetSceneModel *model);

    // The single active model set's name, else "Model Sets (N)".
    QString displayText() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void clickedSet(const QModelIndex &index);
    void doubleClickedSet(const QModelIndex &index);
    void apply(const std::vector<KModelSetNode *> &sets);

    StudioManager *m_manager;
    KModelSetSceneModel *m_model;
};

class MultiMaterialComboBox : public StudioComboBox {
    Q_OBJECT
public:
    static constexpr int kMaterialIdRole = Qt::UserRole + 2;

    explicit MultiMaterialComboBox(StudioManager *manager);

    void setDisplayMode(int mode, vyr::StudioId studio) override;
    int currentMaterialId() const;
    StudioModelFilter *filter() const { return m_filter; }

signals:
    void multiMaterialSelected(vyr::MaterialId id);

private:
    StudioManager *m_manager;
    StudioModelFilter *m_filter = nullptr;
};

// "Model Sets (N)" in the combo's translation context.
QString modelSetCountText(const char *context, int count);

} // namespace studios
