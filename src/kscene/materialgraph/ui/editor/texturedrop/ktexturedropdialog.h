// "Texture Map Type": where a texture dropped on a material goes. One large
// button per colour input of the material's surface (and "Add Label" for a
// surface material); the button under the pointer or with the focus shows
// the texture there at once, the focus leaving it takes the preview back
// through the undo history, a click keeps it, and closing the dialog
// otherwise leaves the material as it was.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QVector>
#include <QtWidgets/QDialog>
#include <QtWidgets/QToolButton>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/ids/graphid.h"
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

namespace vyrMaterialGraph {

class KShaderNode;

// The drop and its current preview.
struct KTextureDropState {
    QPointer<KShaderGraph> graph;
    NodeId root;
    QString file;
    QPoint position;
    // The history's position before the drop; -1 once a choice is kept.
    int undoIndex = -1;
    bool label = false;
    // The node that holds the texture in the preview; invalid when none.
    NodeId result;

    // Takes back whatever the preview did.
    void revert();
    void preview(const QString &parameter, NodeId node);
};

class TextureToolButton : public QToolButton {
    Q_OBJECT
public:
    TextureToolButton(const QString &name, const QString &text, NodeId node);

    QString parameterName() const { return m_name; }
    NodeId nodeId() const { return m_node; }

signals:
    void focusEnter();
    void focusLeave();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_name;
    NodeId m_node;
    bool m_hasFocus = false;
};

class KTextureDropDialog : public QDialog {
    Q_OBJECT
public:
    // The label choice's parameter name.
    static const QString &addLabelName();

    KTextureDropDialog(KShaderNode *root, const QString &file, const QPoint &position, QWidget *parent = nullptr);
    ~KTextureDropDialog() override;

    // 0 at once, showing nothing, without choices.
    int exec() override;
    NodeId resultNodeId() const { return m_state.result; }
    bool hasChoices() const { return m_hasChoices; }
    QList<TextureToolButton *> buttons() const { return m_buttons; }
    // The root parameter the accepted choice names: its place among the
    // buttons plus 1; 0 when none was kept.
    int chosenIndex() const { return m_chosen; }
    const KTextureDropState &state() const { return m_state; }

    void reject() override;

protected slots:
    void setTextureMap();
    void onFocusEnter();
    void onFocusLeave();

private:
    KTextureDropState m_state;
    bool m_hasChoices = false;
    int m_chosen = 0;
    QList<TextureToolButton *> m_buttons;
};

} // namespace vyrMaterialGraph
