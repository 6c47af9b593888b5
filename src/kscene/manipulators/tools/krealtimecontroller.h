// The base of the small panels that float over the real-time view while a
// tool runs. On a plain 1:1 screen with high-DPI scaling on, the panel's
// children are drawn from cached pixmaps and rendered again only when they
// changed.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

class KGraphicsScene;

class KRealtimeController : public QWidget {
    Q_OBJECT
public:
    KRealtimeController();
    ~KRealtimeController() override;

    void setScene(KGraphicsScene *scene);
    KGraphicsScene *scene() const;
    // Places the panel on the screen of the scene's view and re-polishes it.
    void ensureCorrectScene();
    // True makes the scene centre the panel in the stack instead of
    // stretching it.
    virtual bool isCentered() const { return false; }

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The cache, for inspection.
    int cachedPixmapCount() const { return pixmaps_.size(); }
    bool hasCachedPixmap(QWidget *child) const { return pixmaps_.contains(child); }
    qint64 cachedPixmapKey(QWidget *child) const { return pixmaps_.value(child).cacheKey(); }
    static QString stateText(QWidget *child);

signals:
    void visibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool cacheInForce() const;
    void refreshCache();

    QPointer<KGraphicsScene> scene_;
    QMap<QWidget *, QPixmap> pixmaps_;
    QMap<QWidget *, QString> stateTexts_;
    QSet<QWidget *> dirty_;
};
