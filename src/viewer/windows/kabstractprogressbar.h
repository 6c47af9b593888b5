// Something that shows the progress of a long operation: a text line and a
// fraction done.
#pragma once

#include <QtCore/QString>

class KAbstractProgressBar {
public:
    virtual ~KAbstractProgressBar() = default;
    virtual void setText(const QString &text) = 0;
    // 0 .. 1; values outside are clamped.
    virtual void setValue(float fraction) = 0;
    // Shown again after a pause, and the operation's end; both optional.
    virtual void restart() = 0;
    virtual void finish() {}

protected:
    KAbstractProgressBar() = default;
    KAbstractProgressBar(const KAbstractProgressBar &) = delete;
    KAbstractProgressBar &operator=(const KAbstractProgressBar &) = delete;
};
