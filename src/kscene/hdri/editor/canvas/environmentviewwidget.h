// The free-floating "HDRI Editor Canvas" window: the canvas view taken out
// of the environment page, under a toolbar of the map editor's actions. A
// window opened later in the process comes back where the last one was
// hidden, when that place still lies on a screen.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QAction;
class QToolBar;
class QVBoxLayout;

namespace vyr {
namespace hdri {

class EnvironmentViewWidget : public QWidget {
    Q_OBJECT
public:
    // The toolbar shows the action source's direct child actions by object
    // name, then the generate action; the view moves into the window.
    EnvironmentViewWidget(QObject *actionSource, QAction *generate, QWidget *view, QWidget *placementParent);
    ~EnvironmentViewWidget() override;

    // The old view leaves the layout without being deleted.
    void setView(QWidget *view);
    QWidget *view() const { return m_view; }
    void setOwnerPage(QWidget *page) { m_owner = page; }
    QToolBar *toolBar() const { return m_toolBar; }

    void setVisible(bool visible) override;

    // The place the last window was hidden at, for the process.
    static QRect rememberedGeometry();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QObject *m_source;
    QPointer<QWidget> m_view;
    QToolBar *m_toolBar = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_owner;
};

} // namespace hdri
} // namespace vyr
