// The controller of an image brush: its file as an undo command of its own
// per change, the name shown (the render library's resolved path, or the
// stored name when that does not resolve) and the image's size through the
// map controller's image cache.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

#include "kscene/hdri/editor/controllers/kbrushctrl.h"

namespace vyr {
namespace hdri {

class KImageCtrl : public KBrushCtrl {
    Q_OBJECT
public:
    static constexpr size_t kPathBuffer = 4096;

    KImageCtrl(std::shared_ptr<BrushImage> brush, KMapCtrl *parent);

    QWidget *createPropertiesWidget() override;
    void syncFromModel() override;

    const std::shared_ptr<BrushImage> &imageBrush() const { return m_brush; }
    QString filename() const { return m_filename; }
    // Invalid while the image's information cannot be had; asked again then.
    QSize imageSize();
    // Nothing for the brush's own name.
    void setFilename(const QString &name);
    // A background becomes a colour background; a pin's brush stays.
    void removeImage();

private:
    std::shared_ptr<BrushImage> m_brush;
    QSize m_imageSize;
    QString m_filename;
};

} // namespace hdri
} // namespace vyr
