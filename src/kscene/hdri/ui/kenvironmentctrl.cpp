/*
 * Links one environment to the GUI: document callbacks become Qt signals, and the painted float
 * image is converted to 8 bits on demand. The constructor registers the controller as observer and
 * the destructor clears it, so the environment does not keep a dangling pointer.
 */
#include "kscene/hdri/ui/kenvironmentctrl.h"

#include <QtGui/QImageReader>

#include <algorithm>
#include <cmath>

#include "kscene/hdri/environment.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/map.h"

namespace vyr {
namespace hdri {

KEnvironmentCtrl::KEnvironmentCtrl(EnvironmentPtr environment, std::shared_ptr<EnvironmentApi> api)
    : m_environment(std::move(environment)), m_api(api)
{
    if (!m_environment)
        return;
    if (!m_environment->map()) {
        MapPtr map = Map::create(api);
        map->setBackgroundImage(m_environment->mapName());
        m_environment->setMap(map);
    }
    // Taken before observing starts, so the first environmentChanged() compares with the present
    // name and reports a backplate only when it differs.
    m_backplate = m_environment->backplateName();
    m_environment->setObserver(this);
}

KEnvironmentCtrl::~KEnvironmentCtrl()
{
    if (m_environment)
        m_environment->setObserver(nullptr);
}

EnvironmentId KEnvironmentCtrl::id() const { return m_environment ? m_environment->id() : EnvironmentId(); }

void KEnvironmentCtrl::setPaintedImage(EnvironmentImagePtr image)
{
    m_image = std::move(image);
    // The cached conversion is dropped before the signal, because a slot may call displayImage()
    // at once and must get the new image.
    m_display = QImage();
    emit imageChanged();
}

QImage KEnvironmentCtrl::displayImage()
{
    if (!m_image || !m_display.isNull())
        return m_display;
    const int w = m_image->width(), h = m_image->height();
    QImage out(w, h, QImage::Format_RGB888);
    // An input of 0.5 becomes 0.5^(1/2.2), about 0.73, and is stored as 186; values above 1 are
    // clamped first and give 255.
    auto byte = [](float v) {
        // Display gamma; NaN and negatives show black.
        const float c = v > 0 ? std::pow(std::min(v, 1.f), 1.f / 2.2f) : 0.f;
        return uchar(std::lround(c * 255.f));
    };
    for (int y = 0; y < h; ++y) {
        uchar *line = out.scanLine(y);
        const vyrColor *row = m_image->row(y);
        for (int x = 0; x < w; ++x) {
            line[3 * x] = byte(row[x].r);
            line[3 * x + 1] = byte(row[x].g);
            line[3 * x + 2] = byte(row[x].b);
        }
    }
    m_display = out;
    return m_display;
}

bool KEnvironmentCtrl::requestPainting()
{
    if (m_image)
        return true;
    if (const std::shared_ptr<EnvironmentApi> api = m_api.lock())
        api->queuePaint(id());
    return false;
}

void KEnvironmentCtrl::elementChanged(ConstElementPtr) { emit changed(false); }
void KEnvironmentCtrl::elementAdded(ConstDrawElementPtr) { emit changed(false); }
void KEnvironmentCtrl::elementRemoved(ConstGroupPtr, int, ConstDrawElementPtr) { emit changed(false); }
void KEnvironmentCtrl::backgroundReplaced(ConstBrushPtr) { emit changed(false); }

void KEnvironmentCtrl::environmentChanged()
{
    if (!m_environment)
        return;
    emit changed(m_environment->isInteractiveChange());
    if (m_environment->backplateName() != m_backplate) {
        m_backplate = m_environment->backplateName();
        const QString name = QString::fromStdString(m_backplate);
        // An empty name is reported with an invalid QSize; otherwise the reader is asked for the
        // size alone, and the image is not loaded here.
        emit backplateChanged(name, name.isEmpty() ? QSize() : QImageReader(name).size());
    }
}

} // namespace hdri
} // namespace vyr
