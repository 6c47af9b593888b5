// The overlay of the presentation mode over the real-time view: thumbnail
// lists of the configurator's products, components and material options
// and the scene's studios in a bar along the bottom (or the right), a
// column of tool buttons and an optional logo. Clicks outside its frames reach the view below.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QToolButton>

#include <memory>

#include "kscene/configurator/configuratormodel.h"
#include "viewer/windows/kpresentationmodewidget.h"

class KContainerWidget;
class KGroupListWidget;

namespace studios {
class IStudioManager;
}

class KTouchPresentationWidget : public KPresentationModeWidget {
    Q_OBJECT
public:
    // Without a studio manager there is no studios panel.
    KTouchPresentationWidget(QWidget *parent, ICameraModel *cameraModel, std::shared_ptr<Configurator::Model> model,
                             studios::IStudioManager *studioManager = nullptr);
    ~KTouchPresentationWidget() override;

    void setLogo(const QPixmap &logo);
    void enterPresentationMode();
    void leavePresentationMode();

    void fitToParent() override;
    QRect freeViewArea() override;
    void resetConfiguration() override;
    bool mayFadeIn(QWidget *widget) override;

    KGroupListWidget *productsList() const { return m_productsList; }
    KGroupListWidget *componentsList() const { return m_componentsList; }
    KGroupListWidget *materialsList() const { return m_materialsList; }
    KContainerWidget *modelsContainer() const { return m_modelsContainer; }
    // Null without a studios panel.
    KGroupListWidget *studiosList() const { return m_studiosList; }
    KContainerWidget *studiosContainer() const { return m_studiosContainer; }
    QFrame *bar() const { return m_bar; }
    QFrame *buttonPanel() const { return m_buttonPanel; }
    QFrame *logoFrame() const { return m_logoFrame; }
    // The tool button that shows the action; null when there is none.
    QToolButton *buttonFor(QAction *action) const;
    void setMaterialsDelay(int ms) { m_materialsDelay = ms; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createLists(bool horizontal);
    void createStudioList(bool horizontal);
    void onStudioTriggered(QAction *action);
    void reapplyStudio();
    void createLayout(QWidget *parent, bool horizontal);
    void createButtonPanel();
    QFrame *createDivider(Qt::Orientation orientation);
    QToolButton *createToolButton(QAction *action);
    void populateProducts();
    void onProductClicked(QAction *action, bool fromTabBar);
    void onComponentClicked(QAction *action, bool fromTabBar);
    void onMaterialClicked(QAction *action, bool fromTabBar);
    void refreshMaterials();
    void listComponents(Configurator::Product *product);
    // The lists mark what the configurator and the studios show now, after
    // a change from anywhere (undo, redo, a studio switch, a reset).
    void followConfiguration();
    void followStudio(int32_t id);
    QList<int> checkedItemIds();
    void togglePanel(QWidget *panel, bool visible);
    void setPanelsHidden(bool hidden);
    void trigger(QAction *action, bool fromTabBar);
    void updateMask();
    void dropActionGroups(QList<QPointer<QActionGroup>> &groups);

    std::shared_ptr<Configurator::Model> m_model;
    Configurator::Model::Statistics m_counts;
    KGroupListWidget *m_productsList = nullptr;
    KGroupListWidget *m_componentsList = nullptr;
    KGroupListWidget *m_materialsList = nullptr;
    KContainerWidget *m_modelsContainer = nullptr;
    QFrame *m_modelsDivider = nullptr;
    QFrame *m_materialsDivider = nullptr;
    QAction *m_modelSetsToggle = nullptr;
    QAction *m_materialsToggle = nullptr;
    studios::IStudioManager *m_studioManager = nullptr;
    int32_t m_selectedStudio = -1;
    QPointer<QActionGroup> m_studioActions;
    KGroupListWidget *m_studiosList = nullptr;
    KContainerWidget *m_studiosContainer = nullptr;
    QFrame *m_studiosDivider = nullptr;
    QAction *m_studiosToggle = nullptr;
    QFrame *m_buttonPanel = nullptr;
    QFrame *m_logoFrame = nullptr;
    QFrame *m_bar = nullptr;
    int m_barHeight = 0;
    int m_barWidth = 0;
    bool m_horizontal = true;
    bool m_panelsHidden = false;
    QToolButton *m_exitButton = nullptr;
    QToolButton *m_configuratorButton = nullptr;
    QTimer m_materialsTimer;
    QTimer m_followTimer;
    QPointer<QActionGroup> m_productGroup;
    // The product whose component groups are listed, and the checked items
    // the materials were listed for (model item ids).
    int m_componentsProduct = 0;
    QList<int> m_materialsFor;
    int m_materialsDelay = 50;
    QString m_styleSheet;
    QList<QToolButton *> m_buttons;
    QList<QPointer<QActionGroup>> m_componentGroups;
    QList<QPointer<QActionGroup>> m_materialGroups;
};
