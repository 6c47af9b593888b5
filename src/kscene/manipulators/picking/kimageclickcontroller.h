// The panel of an image-click mode: a bold prompt and an optional Done
// button. One mode of a click context is active at a time.
#pragma once

#include "kscene/manipulators/tools/krealtimecontroller.h"

#include <QtCore/QPointer>

class QLabel;
class KGraphicsScene;
class KImageClickContext;
struct KImageClickData;

class KImageClickController : public KRealtimeController {
    Q_OBJECT
public:
    // Click-type bit: clicks that hit no object are dropped.
    static constexpr int NeedsObject = 4;

    KImageClickController(const QString &prompt, KImageClickContext *context, KGraphicsScene *scene, bool hidden,
                          bool withDone);
    ~KImageClickController() override;

    void activate();
    void deactivate();
    bool isActive() const;
    void setLabelText(const QString &text);
    QString labelText() const;
    void setClickType(int type) { clickType_ = type; }
    int clickType() const { return clickType_; }
    bool needsObject() const { return clickType_ & NeedsObject; }

signals:
    void imageClicked(KImageClickData &data);
    void deactivated();

private:
    QPointer<KImageClickContext> context_;
    QPointer<KGraphicsScene> ownScene_;
    QLabel *label_ = nullptr;
    bool hidden_;
    int clickType_ = 6;
};
