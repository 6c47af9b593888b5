// The Textures tab of a node: one button per texture input (a preview of
// what feeds it, a check box switching its edge), a type row choosing what
// feeds the selected input ("None" removes it) and the page of the node
// that feeds it. Graph changes refresh the tab once per turn of the event
// loop. GUI thread; it changes the graph only through the graph's
// operations.
#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

class KComboBox;
class QCheckBox;
class QVBoxLayout;

namespace vyrMaterialGraph {

class KShaderNode;

class KTextureButton : public QToolButton {
    Q_OBJECT
public:
    KTextureButton(KShaderNode *node, const ShaderParameterPtr &parameter, bool withCheckBox,
                   QWidget *parent = nullptr);

    ShaderParameterPtr parameter() const { return m_parameter; }
    QCheckBox *checkBox() const { return m_checkBox; }
    // The text drawn instead of a preview; empty while one is shown.
    QString shownText() const { return m_shownText; }
    void updateFromParameter();
    void showPlaceholder();
    void setTextPixmap(const QString &text);
    // A null pixmap shows "Texture Missing".
    void setPreview(const QPixmap &pixmap);
    // The text centred on a picture of the icon's size at the widget's
    // pixel ratio, its font shrunk (to 6 points at the least) to fit.
    QPixmap textPixmap(const QString &text) const;
    static QPixmap textPixmap(const QString &text, QFont font, const QSize &iconSize, qreal ratio);
    // Lines and size of the text as textPixmap measures it.
    static QSize measureText(const QString &text, const QFontMetrics &metrics);

signals:
    void checkClicked();
    void doubleClicked();
    void gotDrop();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_shownText;
    QCheckBox *m_checkBox = nullptr;
    QString m_noTextureText;
    KShaderNode *m_node;
    ShaderParameterPtr m_parameter;
    QPoint m_pressPosition;
    NodeId m_trackedNode;
    QMetaObject::Connection m_nodeChanged;
    QPixmap m_preview;
    bool m_placeholderShown = false;
};

class KTexturePage : public QWidget {
    Q_OBJECT
public:
    KTexturePage(KShaderNode *node, KShaderNode *labelOwner = nullptr, QWidget *parent = nullptr);
    ~KTexturePage() override;

    // A shown socket that takes a texture and is not a material input.
    static bool isTextureInput(const ShaderParameterPtr &parameter);
    static bool hasTextureInputs(const KShaderNode *node);

    NodeId currentNode() const { return m_currentNode; }
    QString currentParameter() const { return m_currentParameter; }
    QWidget *currentPage() const { return m_currentPage; }
    KComboBox *typeCombo() const { return m_typeCombo; }
    QWidget *typeRow() const { return m_typeRow; }
    const QList<KTextureButton *> &buttons() const { return m_buttons; }
    // How often a refresh rebuilt the shown page.
    int rebuildCount() const { return m_rebuilds; }

    void showFirstConnected();
    bool showParameter(const QString &name);
    void refreshTypeCombo();
    void addTexture(const ShaderParameterPtr &parameter);
    void clearPage();

signals:
    void showNode(vyrMaterialGraph::NodeId nodeId);

public slots:
    bool showProperties(vyrMaterialGraph::NodeId nodeId);

protected slots:
    void textureButtonClicked();
    void textureCheckClicked();
    void textureButtonDClicked();
    void textureButtonDrop();
    void textureTypeActivated(int index);
    void removeCurrentTexture();
    void updateButtonState();
    void pull();

private:
    KShaderNode *m_node;
    KComboBox *m_typeCombo = nullptr;
    QWidget *m_typeRow = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    NodeId m_currentNode;
    QPointer<QWidget> m_currentPage;
    QString m_currentParameter;
    KShaderNode *m_labelOwner;
    QList<KTextureButton *> m_buttons;
    QTimer m_refreshTimer;
    int m_rebuilds = 0;
};

} // namespace vyrMaterialGraph
