// A modal "Setup" progress dialog for long engine operations. The engine
// announces each operation's begin and end from whichever thread runs it;
// the GUI thread polls the count and opens the dialog once an operation has
// run for more than half a second, then closes it shortly after the last
// one ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QProgressDialog>

#include "vyrrender/core/vyrrender.h"


// Registered with an engine scene, it hears of the render library's long
// operations.
class KSetupProgressDialog : public QObject, public vyrProgress_class {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual bool canShow() = 0;
        // 0 .. 1.
        virtual float progress() = 0;
        // The running operation's text, or null.
        virtual const char *modeText() = 0;
    };

    // Seconds; the render library's vyr_get_time unless set.
    using Clock = std::function<double()>;

    // Takes the observer. The timers are children named "checkTimer",
    // "updateTimer" and "closeTimer".
    KSetupProgressDialog(QObject *parent, Observer *observer, int closeDelayMs);
    ~KSetupProgressDialog() override;

    // Before any operation begins.
    void setClock(Clock clock);

    // Any thread. True when this begins the outermost operation.
    bool begin() override;
    // Any thread. True when no operation is left open.
    bool end() override;
    // Any thread.
    void setDisabled(bool disabled) override;

    // Closing resets the bar before the modal run returns: only a visible
    // dialog counts.
    bool isShowing() const { return m_dialog && m_dialog->isVisible(); }
    QProgressDialog *dialog() const { return m_dialog.data(); }
    // The bar's value for a progress fraction.
    static int percent(float progress);

private:
    bool shouldShow();
    void check();
    void open();
    void update();
    void close();

    QObject *m_parent;
    std::unique_ptr<Observer> m_observer;
    Clock m_clock;
    QPointer<QProgressDialog> m_dialog;
    QTimer m_closeTimer;
    QTimer m_updateTimer;
    QTimer m_checkTimer;
    std::mutex m_mutex;
    int32_t m_depth = 0;
    bool m_enabled = true;
    double m_startTime = 0.0;
};
