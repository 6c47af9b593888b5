// "pin-edit N": a large bright pin on the current environment moved from
// one side of the view to the other in one drag step of the canvas, N
// times, each timed from the edit to the first swap of the real-time view
// whose picture shows it: its lean (left half against right half) has gone
// more than half the way to the settled lean of the new place. Beside it,
// one preview pass: the interval between two swaps of new frames.
#include "support/testdriver/testdriver.h"

#include <cmath>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtWidgets/QOpenGLWidget>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/controllers/kpinctrl.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/ienvmanager.h"
#include "viewer/document/viewerscene.h"
#include "viewer/windows/centralwidget.h"
#include "viewer/windows/mainwindow.h"
#include "viewer/windows/realtimescene.h"
#include "vyrrender/core/vyrrender.h"

namespace viewer {

namespace {

constexpr float kAzimuths[2] = {-90.f, 90.f};

// The lean of what the view's framebuffer holds, as its last swap showed it.
double screenLean(QOpenGLWidget *gl)
{
    gl->makeCurrent();
    QOpenGLFunctions *f = gl->context()->functions();
    const qreal ratio = gl->devicePixelRatioF();
    const int w = int(gl->width() * ratio), h = int(gl->height() * ratio);
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    f->glBindFramebuffer(GL_FRAMEBUFFER, gl->defaultFramebufferObject());
    f->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->doneCurrent();
    double left = 0, right = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            (x < w / 2 ? left : right) += double(p[0]) + p[1] + p[2];
        }
    return left + right > 0 ? (left - right) / (left + right) : 0.0;
}

} // namespace

void TestDriver::pinEdit(int edits)
{
    auto *gl = qobject_cast<QOpenGLWidget *>(viewport());
    RealtimeScene *view = m_window->centralView() ? m_window->centralView()->realtimeScene() : nullptr;
    vyr::hdri::IEnvManager *manager = m_window->scene() ? m_window->scene()->environmentManager() : nullptr;
    vyr::hdri::KEnvironmentCtrl *env = manager ? manager->currentController() : nullptr;
    vyr::hdri::KMapCtrl *map = env ? env->mapCtrl() : nullptr;
    if (!gl || !view || !map) {
        report(QStringLiteral("pin-edit failed no view or no editable environment"));
        return;
    }
    const vyr::hdri::PinPtr added = map->addPin();
    auto *pin = added ? qobject_cast<vyr::hdri::KPinCtrl *>(map->controller(added)) : nullptr;
    if (!pin) {
        report(QStringLiteral("pin-edit failed no pin"));
        return;
    }
    pin->setRadius(40.f);
    if (auto *white = dynamic_cast<vyr::hdri::BrushColor *>(added->brush().get()))
        white->setColor(vyrColor(20.f, 20.f, 20.f));

    // Each swap of a new frame: when it came and what it showed.
    double swapAt = -1, lean = std::nan("");
    int painted = view->newFramesPainted();
    const QMetaObject::Connection watch = connect(gl, &QOpenGLWidget::frameSwapped, this, [&] {
        if (view->newFramesPainted() == painted)
            return;
        painted = view->newFramesPainted();
        swapAt = vyr_get_time();
        lean = screenLean(gl);
    });
    // The next swap of a new frame before the limit; false at the limit.
    const auto nextSwap = [&](double limit) {
        swapAt = -1;
        while (swapAt < 0 && vyr_get_time() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return swapAt >= 0;
    };
    const auto settle = [&](float azimuth) {
        pin->moveTo(QPointF(double(azimuth), 0.0));
        const double end = vyr_get_time() + 3.0 * m_waitScale;
        double last = std::nan("");
        while (nextSwap(end))
            last = lean;
        return last;
    };
    double settled[2];
    for (int i : {1, 0})
        settled[i] = settle(kAzimuths[i]);
    QString failure;
    if (std::isnan(settled[0]) || std::isnan(settled[1]) || std::abs(settled[0] - settled[1]) < 1e-3)
        failure = QStringLiteral("the pin's two places show alike");
    double toScreen = 0, pass = 0;
    int swaps = 0, done = 0, next = 1;
    const double halfway = 0.5 * (settled[0] + settled[1]);
    for (int i = 0; i < edits && failure.isEmpty(); ++i) {
        const double limit = vyr_get_time() + 60.0 * m_waitScale;
        if (!nextSwap(limit) || !nextSwap(limit)) {
            failure = QStringLiteral("no frames");
            break;
        }
        const double first = swapAt;
        if (!nextSwap(limit)) {
            failure = QStringLiteral("no frames");
            break;
        }
        pass += swapAt - first;
        const double edit = vyr_get_time();
        // One drag step of the canvas.
        pin->moveTo(QPointF(double(kAzimuths[next]), 0.0));
        bool shown = false;
        while (!shown && nextSwap(limit)) {
            ++swaps;
            shown = settled[next] > settled[1 - next] ? lean > halfway : lean < halfway;
        }
        if (!shown) {
            failure = QStringLiteral("the edit did not show in time");
            break;
        }
        toScreen += swapAt - edit;
        ++done;
        next = 1 - next;
    }
    disconnect(watch);
    map->removeElement(added);
    if (!failure.isEmpty() || done == 0) {
        report(QStringLiteral("pin-edit failed ") + failure);
        return;
    }
    report(QStringLiteral("pin-edit edits=%1 edit_to_screen_ms=%2 preview_pass_ms=%3 frames_to_show=%4 "
                          "view=%5x%6 lean=%7,%8")
               .arg(done)
               .arg(toScreen * 1000 / done, 0, 'f', 1)
               .arg(pass * 1000 / done, 0, 'f', 1)
               .arg(double(swaps) / done, 0, 'f', 2)
               .arg(gl->width())
               .arg(gl->height())
               .arg(settled[0], 0, 'f', 4)
               .arg(settled[1], 0, 'f', 4));
}

} // namespace viewer
