/*
 * Edits the file of an image brush and keeps the name and pixel size that go with it. The brush
 * stores the name as given, while m_filename holds the resolved form for display, refreshed on
 * each sync. The size is read on demand and cached until the name changes.
 */
#include "kscene/hdri/editor/controllers/kimagectrl.h"

#include <string>
#include <vector>

#include "kscene/hdri/editor/commands/commandids.h"
#include "kscene/hdri/editor/commands/statecommand.h"
#include "kscene/hdri/editor/controllers/kmapctrl.h"
#include "kscene/hdri/editor/panels/imagebrushwidget.h"
#include "vyrcore/kimageinfo.h"
#include "vyrrender/core/vyrrender.h"

namespace vyr {
namespace hdri {

KImageCtrl::KImageCtrl(std::shared_ptr<BrushImage> brush, KMapCtrl *parent)
    : KBrushCtrl(brush, parent), m_brush(std::move(brush))
{
}

QWidget *KImageCtrl::createPropertiesWidget() { return new ImageBrushWidget(this); }

void KImageCtrl::syncFromModel()
{
    KBrushCtrl::syncFromModel();
    if (!m_brush)
        return;
    const std::string &stored = m_brush->filename();
    // The library writes at most the buffer's size, NUL included, and fails
    // rather than truncate.
    std::vector<char> resolved(kPathBuffer, '\0');
    const bool found = !stored.empty() && vyr_fpath(stored.c_str(), resolved.data(), resolved.size());
    const QString candidate = found ? QString::fromUtf8(resolved.data()) : QString::fromStdString(stored);
    // A sync that yields the same name keeps the cached size, so unrelated brush changes do not
    // cause the image's information to be read again.
    if (candidate != m_filename)
        m_imageSize = QSize();
    m_filename = candidate;
}

QSize KImageCtrl::imageSize()
{
    if (!m_imageSize.isValid() && !m_filename.isEmpty()) {
        const KImageInfo info = imageInfo(m_filename);
        if (info.isValid())
            m_imageSize = info.size();
    }
    return m_imageSize;
}

void KImageCtrl::setFilename(const QString &name)
{
    struct SFilename : StateTraits<std::string> {
        static KCommandId id() { return CmdBrushImage; }
        static QString text() { return KUndoCommand::tr("Change Image"); }
        static std::string get(const BrushImage &b) { return b.filename(); }
        static void set(const std::string &v, BrushImage &b) { b.setFilename(v, true); }
    };
    // Compared with the stored name, not the displayed one: choosing the resolved path of a file
    // stored under a shorter name is still a change.
    const std::string bytes = name.toStdString();
    if (!m_brush || !editable() || bytes == m_brush->filename())
        return;
    // Shown as given for now; the next syncFromModel replaces it with the resolved path if there
    // is one.
    m_filename = name;
    m_imageSize = QSize();
    push(newStateCommand<SFilename>(m_brush, bytes));
}

void KImageCtrl::removeImage()
{
    if (m_brush && m_brush->isBackground() && mapCtrl())
        mapCtrl()->useColorBackground();
}

} // namespace hdri
} // namespace vyr
