// The textured cloth's page: the generic layout after two buttons, one
// showing the weave window (the thread counts and the grid of crossings,
// each clicked to swap the thread on top) and one guessing the weave from a
// picture by which thread colour each pixel is nearer to.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "kscene/materialgraph/ui/pages/kshaderproperties.h"

class KIntegerEdit;
class KToolButton;
class QImage;

namespace vyrMaterialGraph {
class KWeavePattern;
}

// Paints the weave in the widget's top-left square; a click swaps the
// thread on top at the (wrapped) cell under it.
class KWeaveEdit : public QWidget {
    Q_OBJECT
public:
    explicit KWeaveEdit(QWidget *parent = nullptr);

    void setWeave(vyrMaterialGraph::KWeavePattern *pattern);
    // 0 the warp, 1 the weft.
    void setThreadColor(int index, const QColor &color);
    // A share of the cell in 0..1; anything else (NaN too) is ignored.
    void setThreadWidth(int index, float fraction);
    QColor threadColor(int index) const { return index ? m_weftColor : m_warpColor; }
    float threadWidth(int index) const { return index ? m_weftWidth : m_warpWidth; }
    double cellWidth() const { return m_cellWidth; }

signals:
    void weaveChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void updateCellSize();

    vyrMaterialGraph::KWeavePattern *m_pattern = nullptr;
    double m_cellWidth = 0;
    double m_cellHeight = 0;
    float m_warpWidth = 0.8f;
    float m_weftWidth = 0.8f;
    QColor m_warpColor = Qt::red;
    QColor m_weftColor = Qt::green;
};

namespace vyrMaterialGraph {

// The thread counts (2..100 each; a change clears the weave) over the grid.
class KWeaveProperties : public QWidget {
    Q_OBJECT
public:
    explicit KWeaveProperties(KWeavePattern *pattern, QWidget *parent = nullptr);

    void setThreadColor(int index, const QColor &color);
    void setThreadWidth(int index, float fraction);
    void updateCounts();
    KIntegerEdit *widthEdit() const { return m_widthEdit; }
    KIntegerEdit *heightEdit() const { return m_heightEdit; }
    KWeaveEdit *editor() const { return m_editor; }

signals:
    void weaveChanged();

private:
    void countsEdited();

    KWeavePattern *m_pattern;
    int m_width = 2;
    int m_height = 2;
    KIntegerEdit *m_widthEdit;
    KIntegerEdit *m_heightEdit;
    KWeaveEdit *m_editor;
};

class KClothNode;

class KClothProperties : public KShaderProperties {
    Q_OBJECT
public:
    explicit KClothProperties(KClothNode *node);
    ~KClothProperties() override;
    // Null unless the node is a cloth.
    static KShaderProperties *create(KShaderNode *node);

    void buildPage() override;
    void updatePage() override;

    void updateWeave();
    void selectImage();
    // One cell per pixel, 0 where the pixel is nearer the warp colour than
    // the weft colour; an image beyond the thread counts' 100 is scaled down.
    void guessFromImage(const QImage &image);

    KToolButton *editButton() const { return m_edit; }
    KToolButton *guessButton() const { return m_guess; }
    KWeaveProperties *weaveWindow() const { return m_window; }

private:
    KClothNode *cloth() const;

    KToolButton *m_edit = nullptr;
    KToolButton *m_guess = nullptr;
    KWeaveProperties *m_window = nullptr;
};

} // namespace vyrMaterialGraph
