// The dock that browses every shader type: a folder tree of the categories
// beside (or above) the types of the chosen one, shown as icons or as a
// list and filtered by a search line. Types are dragged onto the graph or
// double-clicked, which emits their engine name. The view mode and icon
// size are kept in the settings.
#pragma once

#include <QtCore/QModelIndex>

#include "vyrwidgets/panels/kdockwidget.h"

class KIntegerSlider;
class KListView;
class KSearchLineEdit;
class KToolButton;
class QButtonGroup;
class QSplitter;
class QTreeView;
class QVBoxLayout;

namespace vyrMaterialGraph {

class KShaderClassProxyModel;
class KShaderTypeModel;
class KShaderTypeProxyModel;

class KShaderTypeWindow : public KDockWidget {
    Q_OBJECT
public:
    static constexpr int kMinIconSize = 16;
    static constexpr int kMaxIconSize = 128;
    static constexpr int kIconStep = 16;
    static constexpr int kDefaultIconSize = 32;

    // The type model is not owned.
    explicit KShaderTypeWindow(KShaderTypeModel *types, QWidget *parent = nullptr);
    // Writes the view mode and icon size to the settings.
    ~KShaderTypeWindow() override;

    int iconSize() const { return m_iconSize; }
    bool isIconMode() const;

    KListView *typeList() const { return m_typeList; }
    QTreeView *folderTree() const { return m_folderTree; }
    KSearchLineEdit *searchLine() const { return m_search; }
    KIntegerSlider *sizeSlider() const { return m_sizeSlider; }
    QSplitter *splitter() const { return m_splitter; }
    QVBoxLayout *typePaneLayout() const { return m_typePaneLayout; }
    KToolButton *listButton() const { return m_listButton; }
    KToolButton *iconButton() const { return m_iconButton; }
    KToolButton *zoomOutButton() const { return m_zoomOut; }
    KToolButton *zoomInButton() const { return m_zoomIn; }
    KShaderTypeProxyModel *typeProxy() const { return m_typeProxy; }
    KShaderClassProxyModel *classProxy() const { return m_classProxy; }

signals:
    void shaderTypeDoubleClicked(const QString &shaderName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void setFolderViewRootIndex(const QModelIndex &proxyIndex);
    void setFolder(const QModelIndex &index);
    void shaderViewDoubleClicked(const QModelIndex &index);

private:
    QWidget *buildFolderPane();
    QWidget *buildTypePane();
    void setIconMode();
    void setListMode();
    void setIconSize(int size);
    void restoreViewState();
    void saveViewState();

    KShaderTypeModel *m_types;
    KShaderClassProxyModel *m_classProxy;
    KShaderTypeProxyModel *m_typeProxy;
    KIntegerSlider *m_sizeSlider = nullptr;
    KListView *m_typeList = nullptr;
    QTreeView *m_folderTree = nullptr;
    QSplitter *m_splitter = nullptr;
    QButtonGroup *m_modeButtons = nullptr;
    QVBoxLayout *m_typePaneLayout = nullptr;
    int m_iconSize = kDefaultIconSize;
    KSearchLineEdit *m_search = nullptr;
    KToolButton *m_listButton = nullptr;
    KToolButton *m_iconButton = nullptr;
    KToolButton *m_zoomOut = nullptr;
    KToolButton *m_zoomIn = nullptr;
};

} // namespace vyrMaterialGraph
