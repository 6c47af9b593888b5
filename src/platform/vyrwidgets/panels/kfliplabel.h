// A label with an arrow that points right when closed and down when open;
// a click on it reports clicked() (the owner decides what opens).
#pragma once

#include <QtWidgets/QLabel>

class KFlipLabel : public QLabel {
    Q_OBJECT
public:
    explicit KFlipLabel(const QString &text, bool open = false, QWidget *parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    bool isArrowVisible() const { return m_arrow; }
    void setArrowVisible(bool visible);
    // The text without the arrow.
    QString title() const { return m_title; }
    void setTitle(const QString &text);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();

    QString m_title;
    bool m_open;
    bool m_arrow = true;
    bool m_pressed = false;
};
