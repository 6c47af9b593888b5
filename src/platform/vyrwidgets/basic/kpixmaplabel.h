// A fixed-size picture that the user may drag away as data of one MIME type.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class KPixmapLabel : public QWidget {
    Q_OBJECT
public:
    explicit KPixmapLabel(const QSize &size, QWidget *parent = nullptr);

    // Drawn scaled into the label, keeping its aspect; null draws nothing.
    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const { return m_pixmap; }
    void clear();
    // An empty type makes the label no drag source.
    void setDragMimeData(const QString &type, const QByteArray &data);
    QString dragMimeType() const { return m_type; }
    QByteArray dragData() const { return m_data; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QSize m_size;
    QPixmap m_pixmap;
    QString m_type;
    QByteArray m_data;
    QPoint m_pressAt;
    bool m_pressed = false;
};
