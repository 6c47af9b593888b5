// The model behind the curve-editing widgets: a number of control points in
// curve coordinates, and the curve drawn as a path.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

class KCurveModel : public QObject {
    Q_OBJECT
public:
    explicit KCurveModel(QObject *parent = nullptr) : QObject(parent) {}

    virtual int pointCount() const = 0;
    virtual QPointF point(int index) const = 0;
    virtual void setPoint(int index, const QPointF &p) = 0;
    virtual QPainterPath path(const QRectF &rect) const = 0;

signals:
    void changed();
};
