/*
 * Holds the background brush and the element tree of an environment and turns edits into repaint
 * flags and observer calls. Edits come in through the setters or as notify calls naming the
 * element, and both raise m_needsPaint. preparePainter uses the flags up: it hands the background,
 * the size and the tree to a painter, then clears them.
 */
#include "kscene/hdri/map.h"

#include <algorithm>

#include "kscene/hdri/brush.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/observer.h"

namespace vyr {
namespace hdri {

// Root and background get their map after construction, because shared_from_this needs an owning
// shared_ptr first.
MapPtr Map::create(const std::shared_ptr<EnvironmentApi> &owner)
{
    MapPtr m(new Map());
    m->m_owner = owner;
    m->m_root = Group::create();
    auto background = BrushColor::create(0.25f, 0.25f, 0.25f);
    background->setIsBackground(true);
    m->m_background = background;
    m->m_root->setMap(m);
    m->m_background->setMap(m);
    return m;
}

// The copy has no observer yet, so the setters report to nobody. The flags are forced last:
// unmodified, but with everything still to be painted.
MapPtr Map::clone() const
{
    MapPtr m = create(m_owner.lock());
    m->setRoot(m_root->clone());
    m->setBackground(m_background->clone());
    m->m_modified = false;
    m->m_needsPaint = true;
    m->m_lastPaintPreview = false;
    m->m_backgroundChanged = true;
    return m;
}

EnvironmentPtr Map::environment() const { return m_environment.lock(); }

// Reports straight to the observer instead of through the notify methods, so locking neither marks
// the map modified nor asks for a repaint.
void Map::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (m_observer) {
        m_observer->elementChanged(m_root);
        m_observer->elementChanged(m_background);
    }
}

std::pair<int32_t, int32_t> Map::size() const { return m_background->size(); }

void Map::setSize(int32_t width, int32_t height) { m_background->setSize(width, height); }

void Map::setBackground(const BrushPtr &brush)
{
    if (!brush || brush->kind() == KindCopy)
        return;
    // In place before the observer is called, so background() already gives the new brush during
    // the reports.
    m_background = brush;
    brush->setIsBackground(true);
    brush->setMap(shared_from_this());
    m_needsPaint = true;
    m_backgroundChanged = true;
    if (m_observer) {
        m_observer->backgroundReplaced(brush);
        m_observer->elementChanged(brush);
    }
}

void Map::setBackgroundImage(const std::string &fileName) { setBackground(BrushImage::create(fileName)); }

void Map::setRoot(const GroupPtr &root)
{
    if (!root)
        return;
    root->setMap(shared_from_this());
    // Keeps the replaced tree alive until the observer has been told of its removal.
    const GroupPtr old = m_root;
    m_root = root;
    m_needsPaint = true;
    if (m_observer) {
        m_observer->elementRemoved(nullptr, -1, old);
        m_observer->elementAdded(root);
    }
}

bool Map::isPlainImage() const
{
    if (m_root->childCount() != 0 || m_background->kind() != KindImage)
        return false;
    // Blur, tilt or a changed colour modifier would make the painted pixels differ from those in
    // the file.
    const Brush &b = *m_background;
    return b.blur() == 0 && b.tiltAzimuth() == 0 && b.tiltInclination() == 0 && b.colorModifier() == ColorModifier();
}

bool Map::equals(const Map &other) const
{
    return m_background->equals(*other.m_background) && m_root->equals(*other.m_root);
}

void Map::preparePainter(IPainter &painter, bool preview)
{
    if (preview)
        preparePreview(painter, 1024, 512);
    else
        prepareFull(painter);
    // Cleared only now because preparePreview reads m_backgroundChanged. After a preview
    // m_lastPaintPreview keeps isDirty() true until a full preparation follows.
    m_needsPaint = false;
    m_backgroundChanged = false;
    m_lastPaintPreview = preview;
}

bool Map::preparePreview(IPainter &painter, int maxWidth, int maxHeight) const
{
    // Must come before hasBackground(), since the reset may drop the painted background.
    painter.reset();
    if (m_backgroundChanged || !painter.hasBackground())
        painter.setBackground(m_background.get());
    // Each side is capped by itself: at 1024 x 512, a 4000 x 2000 background is cut to the limits
    // and an 800 x 400 one keeps its size.
    const std::pair<int32_t, int32_t> s = m_background->size();
    painter.setSize(std::min(maxWidth, s.first), std::min(maxHeight, s.second));
    return m_root->draw(painter);
}

void Map::prepareFull(IPainter &painter) const
{
    // The size goes in before the tree is drawn, as Painter fixes the footprint of a pin when it
    // is added.
    painter.reset();
    if (m_background->kind() == KindImage) {
        if (!painter.setSizeFromImage(static_cast<const BrushImage &>(*m_background).filename()))
            painter.setSize(4000, 2000);
    } else {
        const std::pair<int32_t, int32_t> s = m_background->size();
        painter.setSize(s.first, s.second);
    }
    painter.setBackground(m_background.get());
    m_root->draw(painter);
}

void Map::notifyElementAdded(const DrawElement &element)
{
    m_modified = true;
    m_needsPaint = true;
    if (m_observer)
        m_observer->elementAdded(std::static_pointer_cast<const DrawElement>(element.shared_from_this()));
}

void Map::notifyElementChanged(const Element &element)
{
    m_modified = true;
    m_needsPaint = true;
    // Only the background itself counts here; a change to a pin's brush leaves a painted
    // background usable.
    if (&element == m_background.get())
        m_backgroundChanged = true;
    if (m_observer)
        m_observer->elementChanged(element.shared_from_this());
}

void Map::notifyElementRemoved(const Group &group, int index, const DrawElement &element)
{
    m_modified = true;
    m_needsPaint = true;
    if (m_observer)
        m_observer->elementRemoved(std::static_pointer_cast<const Group>(group.shared_from_this()), index,
                                   std::static_pointer_cast<const DrawElement>(element.shared_from_this()));
}

} // namespace hdri
} // namespace vyr
