// Thin widgets of the widget library: each is used like its Qt base class
// and adds what the viewer's pages and menus ask of it.
#pragma once

#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

// A button with an icon and a text beside or below it, and a value of the
// caller's (a file path for a recent-file tile).
class KIconButton : public QToolButton {
    Q_OBJECT
public:
    explicit KIconButton(QWidget *parent = nullptr);

    void setAlignTextToBottom(bool bottom);
    bool alignTextToBottom() const { return toolButtonStyle() == Qt::ToolButtonTextUnderIcon; }
    void setUserData(const QVariant &data) { m_userData = data; }
    QVariant userData() const { return m_userData; }

private:
    QVariant m_userData;
};

// The placeholder is also a property, so a style sheet can select on it.
class KLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KLineEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}
    void setStyleablePlaceholderText(const QString &text);
};

// A menu that tells when a tool tip shown for it should go: when the pointer
// leaves it, moves off every action, or the menu hides.
class KMenu : public QMenu {
    Q_OBJECT
public:
    explicit KMenu(const QString &title, QWidget *parent = nullptr);

signals:
    void hideTooltip();

protected:
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

class KComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit KComboBox(QWidget *parent = nullptr) : QComboBox(parent) {}
};

// Holds one page that follows the area's width; scrolls only vertically
// when the page is taller.
class KScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit KScrollArea(QWidget *parent = nullptr) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
};

// Remembers where the last mouse press landed (viewport coordinates), so a
// click handler can tell which part of a row was hit.
class KTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit KTreeView(QWidget *parent = nullptr) : QTreeView(parent) {}

    QPoint pressPosition() const { return m_pressPosition; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressPosition = event->pos();
        QTreeView::mousePressEvent(event);
    }

private:
    QPoint m_pressPosition{-1, -1};
};

class KSlider : public QSlider {
    Q_OBJECT
public:
    explicit KSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr)
        : QSlider(orientation, parent)
    {
    }
};

// Background colours to choose from: a few presets, the current one
// checked, and a colour dialog for any other.
class KBackgroundColorContextMenu : public QMenu {
    Q_OBJECT
public:
    explicit KBackgroundColorContextMenu(const QString &currentColor, QWidget *parent = nullptr);

    QColor currentColor() const { return m_current; }
    // Chooses a colour as the user would; invalid colours are ignored.
    void choose(const QColor &color);

signals:
    void colorChanged(const QColor &color);

private:
    void chooseCustom();
    QColor m_current;
};

// The colours of painted overlay texts.
class KTextPainterStyle {
public:
    QColor borderColor() const { return m_border; }
    QColor fillColor() const { return m_fill; }
    QColor textColor() const { return m_text; }
    void setBorderColor(const QColor &c) { m_border = c; }
    void setFillColor(const QColor &c) { m_fill = c; }
    void setTextColor(const QColor &c) { m_text = c; }

private:
    QColor m_border{0, 0, 0, 200};
    QColor m_fill{0x21, 0x21, 0x21, 170};
    QColor m_text{0xee, 0xee, 0xee};
};
