// The view of a graph scene: wheel zoom, fit, 100 %, centre, hand panning
// or Shift rubber-band selection, and the canvas colours the style sheets
// set as properties.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QGraphicsView>

namespace vyrMaterialGraph {

class KGraphScene;

// Shows a KGraphScene and holds the canvas palette. NodeItem fetches colours from the scene's
// first view by property name while painting, so renaming a property still compiles but leaves
// NodeItem with an invalid colour. With several views on one scene, node items take their colours
// from the first.
class KGraphView : public QGraphicsView {
    Q_OBJECT
    Q_PROPERTY(QColor nodeBackgroundColor READ nodeBackgroundColor WRITE setNodeBackgroundColor)
    Q_PROPERTY(QColor nodeSocketColor READ nodeSocketColor WRITE setNodeSocketColor)
    Q_PROPERTY(QColor nodeSocketConnectedColor READ nodeSocketConnectedColor WRITE setNodeSocketConnectedColor)
    Q_PROPERTY(QColor nodeSocketBorderColor READ nodeSocketBorderColor WRITE setNodeSocketBorderColor)
    Q_PROPERTY(QColor nodeTextColor READ nodeTextColor WRITE setNodeTextColor)
    Q_PROPERTY(QColor edgeEnabledColor READ edgeEnabledColor WRITE setEdgeEnabledColor)
    Q_PROPERTY(QColor edgeSelectedColor READ edgeSelectedColor WRITE setEdgeSelectedColor)
    Q_PROPERTY(QColor edgeDisabledColor READ edgeDisabledColor WRITE setEdgeDisabledColor)
    Q_PROPERTY(QColor activeMaterialColor READ activeMaterialColor WRITE setActiveMaterialColor)
    Q_PROPERTY(QColor editColor READ editColor WRITE setEditColor)
    Q_PROPERTY(QColor previewNodeColor READ previewNodeColor WRITE setPreviewNodeColor)

public:
    QColor nodeBackgroundColor() const { return m_nodeBackgroundColor; }
    // Like the other colour setters this goes through setColor, so what is already drawn keeps the
    // old colour until something else repaints it.
    void setNodeBackgroundColor(const QColor &c) { setColor(m_nodeBackgroundColor, c); }
    QColor nodeSocketColor() const { return m_nodeSocketColor; }
    void setNodeSocketColor(const QColor &c) { setColor(m_nodeSocketColor, c); }
    QColor nodeSocketConnectedColor() const { return m_nodeSocketConnectedColor; }
    void setNodeSocketConnectedColor(const QColor &c) { setColor(m_nodeSocketConnectedColor, c); }
    QColor nodeSocketBorderColor() const { return m_nodeSocketBorderColor; }
    void setNodeSocketBorderColor(const QColor &c) { setColor(m_nodeSocketBorderColor, c); }
    QColor nodeTextColor() const { return m_nodeTextColor; }
    void setNodeTextColor(const QColor &c) { setColor(m_nodeTextColor, c); }
    QColor edgeEnabledColor() const { return m_edgeEnabledColor; }
    void setEdgeEnabledColor(const QColor &c) { setColor(m_edgeEnabledColor, c); }
    QColor edgeSelectedColor() const { return m_edgeSelectedColor; }
    void setEdgeSelectedColor(const QColor &c) { setColor(m_edgeSelectedColor, c); }
    QColor edgeDisabledColor() const { return m_edgeDisabledColor; }
    void setEdgeDisabledColor(const QColor &c) { setColor(m_edgeDisabledColor, c); }
    QColor activeMaterialColor() const { return m_activeMaterialColor; }
    void setActiveMaterialColor(const QColor &c) { setColor(m_activeMaterialColor, c); }
    QColor editColor() const { return m_editColor; }
    void setEditColor(const QColor &c) { setColor(m_editColor, c); }
    QColor previewNodeColor() const { return m_previewNodeColor; }
    void setPreviewNodeColor(const QColor &c) { setColor(m_previewNodeColor, c); }

public:
    // Wheel zoom stays within these scales.
    static constexpr double kMinScale = 1e-3;
    // std::clamp needs this to be no less than kMinScale, and kMinScale has to stay above zero.
    // Only wheelEvent applies the limits; zoomToFit and zoom100 set their scale directly.
    static constexpr double kMaxScale = 1e3;

    // Hands the scene to QGraphicsView, which does not take ownership of it, and keeps a typed
    // copy of the pointer.
    KGraphView(KGraphScene *scene, QWidget *parent = nullptr);

    // Fixed at construction: a later setScene() on the base class does not change it.
    KGraphScene *graphScene() const { return m_graphScene; }

public slots:
    // Shrinks a large graph to fit but never enlarges a small one beyond 100 %.
    void zoomToFit();
    void zoom100();
    // Scrolls to the middle of the scene rectangle and leaves the zoom as it is.
    void center();

protected:
    // Shift is read at the press alone, so pressing or releasing it later does not change a drag
    // already under way.
    void mousePressEvent(QMouseEvent *event) override;
    // Accepts the event without calling the base class, so the wheel zooms instead of scrolling.
    void wheelEvent(QWheelEvent *event) override;

private:
    // Stores only a different colour; no signal, no repaint.
    static void setColor(QColor &member, const QColor &c)
    {
        if (member != c)
            member = c;
    }

    // The constructor's defaults hold until a style sheet or a setter replaces them.
    QColor m_nodeBackgroundColor;
    QColor m_nodeSocketColor;
    QColor m_nodeSocketConnectedColor;
    QColor m_nodeSocketBorderColor;
    QColor m_nodeTextColor;
    QColor m_edgeEnabledColor;
    QColor m_edgeSelectedColor;
    QColor m_edgeDisabledColor;
    QColor m_activeMaterialColor;
    QColor m_editColor;
    QColor m_previewNodeColor;
    // Not owned and possibly null, so it is tested before each use in the zoom code.
    KGraphScene *m_graphScene;
};

} // namespace vyrMaterialGraph
