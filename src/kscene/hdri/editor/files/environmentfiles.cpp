// The environment controller's file operations: an image or environment
// file as the map, the map of an .hdz file, and the painted map or the
// whole environment written to a file. Every change of the map is one
// undoable step through the map controller; the exports change nothing.
#include <QtCore/QBuffer>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>

#include <exception>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/editor/controllers/kenvironmentctrl_p.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environmentapi.h"
#include "kscene/hdri/files/hdrwriters.h"
#include "kscene/hdri/files/hdzfile.h"
#include "kscene/hdri/map.h"
#include "vyrrender/core/vyrrender.h"
#include "vyrrender/images/vyrimageloader.h"
#include "vyrrender/scene/vyrscene.h"

namespace vyr {
namespace hdri {

namespace {

// Wider images keep their own size as the map's; narrower ones are painted
// at the map's default size.
constexpr int32_t kLargeImageWidth = 4000;
constexpr int kPreviewSide = 256;

enum class Format { Radiance, Exr, Hdz, None };

Format formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("hdr"), Qt::CaseInsensitive) == 0)
        return Format::Radiance;
    if (suffix.compare(QLatin1String("exr"), Qt::CaseInsensitive) == 0)
        return Format::Exr;
    if (suffix.compare(QLatin1String("hdz"), Qt::CaseInsensitive) == 0)
        return Format::Hdz;
    return Format::None;
}

// A writer that throws (a full disk, no memory) is a failed write.
bool write(Format format, const std::string &path, const RgbPixels &pixels)
{
    try {
        switch (format) {
        case Format::Radiance: return writeRadiance(path, pixels);
        case Format::Exr: return writeExrRgb(path, pixels);
        case Format::Hdz: return writeHdz(path, pixels);
        case Format::None: return false;
        }
    } catch (const std::exception &e) {
        vyr_warning("Saving '%s' failed: %s\n", path.c_str(), e.what());
    } catch (...) {
        vyr_warning("Saving '%s' failed\n", path.c_str());
    }
    return false;
}

RgbPixels pixelsOf(const vyrImage &image)
{
    static_assert(sizeof(vyrColor) == 3 * sizeof(float), "colours are three floats");
    const size_t expected = size_t(image.width) * size_t(image.height) * 3 * sizeof(float);
    if (image.channels != 3 || image.component_type != 3 || image.width < 1 || image.height < 1 ||
        image.pixels.size() != expected)
        return {};
    return {reinterpret_cast<const vyrColor *>(image.pixels.data()), image.width, image.height};
}

} // namespace

bool KEnvironmentCtrl::setLightingEnvironment(const QString &file)
{
    if (!d->environment || d->environment->isLocked() || file.isEmpty() || !d->mapCtrl)
        return false;
    const QFileInfo info(file);
    if (!file.startsWith(QLatin1Char(':')) && !info.exists())
        return false;
    const std::string name = file.toUtf8().toStdString();
    if (name == d->environment->mapName())
        return true;
    if (info.suffix().compare(QLatin1String("zlf"), Qt::CaseInsensitive) == 0) {
        if (!d->importEnvironmentFile(name))
            return false;
        requestRepaint();
        return true;
    }
    if (isPlainImage())
        d->mapCtrl->setBackgroundImage(file);
    else
        d->mapCtrl->import(BrushImage::create(name), Group::create());
    return true;
}

bool KEnvironmentCtrl::Private::importEnvironmentFile(const std::string &file)
{
    const std::shared_ptr<EnvironmentApi> engine = api.lock();
    if (!engine || !mapCtrl)
        return false;
    const EnvironmentPtr read = engine->importFromSceneFile(file);
    if (!read || !read->map())
        return false;
    read->setDeleted(true);
    const BrushPtr background = read->map()->background();
    const GroupPtr root = read->map()->root();
    if (!background || !root)
        return false;
    mapCtrl->import(background->clone(), root->clone());
    return true;
}

void KEnvironmentCtrl::importHdz(const HdzFile &file)
{
    if (!d->mapCtrl || isLocked())
        return;
    const BrushPtr background = file.toBackgroundBrush();
    const GroupPtr root = file.toRootGroup();
    if (!background || !root)
        return;
    if (file.image() && file.width() > kLargeImageWidth)
        background->setSize(file.width(), file.height());
    d->mapCtrl->import(background, root);
}

bool KEnvironmentCtrl::saveImage(const QString &path)
{
    const std::shared_ptr<EnvironmentApi> engine = d->api.lock();
    vyrScene *scene = engine ? engine->scene() : nullptr;
    if (!scene || !d->environment)
        return false;
    const std::string name = isPlainImage() ? d->environment->mapName() : environmentImageName(id());
    // A reference of our own for the write: an engine thread that has read
    // the image lets its pixels go once nothing references it, also between
    // a look-up and the lock. Pixels not resident before are made so by the
    // engine's own load of the name (which paints a painted map) and let go
    // afterwards; resident ones stay.
    const bool resident = vyr_image_find(scene, name.c_str()) != nullptr;
    vyrImage *image = vyr_image_load(scene, name.c_str(), true, nullptr);
    if (!image)
        return false;
    if (!vyr_image_lock(scene, image)) {
        vyr_image_free(scene, image, resident);
        return false;
    }
    const RgbPixels pixels = pixelsOf(*image);
    const std::string target = path.toUtf8().toStdString();
    qDebug().nospace() << "Saving image of size " << pixels.width << "x" << pixels.height << " to " << path;
    const bool ok = write(formatOf(path), target, pixels);
    vyr_image_unlock(scene, image);
    vyr_image_free(scene, image, resident);
    return ok;
}

bool KEnvironmentCtrl::saveEnvironmentFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!requestPainting())
        qDebug() << "Failed updating thumbnail";
    QImage preview = image();
    if (preview.width() > kPreviewSide || preview.height() > kPreviewSide)
        preview = preview.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::FastTransformation);
    QByteArray bytes;
    if (preview.isNull()) {
        qDebug() << "No thumbnail found for environment.";
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        preview.save(&buffer, "PNG");
    }
    bytes.prepend('0');
    const std::shared_ptr<EnvironmentApi> engine = d->api.lock();
    return engine && engine->saveEnvironment(id(), path.toUtf8().toStdString(), bytes.constData(), size_t(bytes.size()));
}

} // namespace hdri
} // namespace vyr
