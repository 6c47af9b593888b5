/*
 * Draws the rows of the studio list by hand and handles clicks on their check boxes and edits of
 * their names. geometry() works out the shared measures from a style option that initStyleOption()
 * has already filled. paint(), editorEvent() and updateEditorGeometry() all take their positions
 * from it, so the drawn box, the clickable box and the name editor stay in line. paint() has the
 * style draw a row without icon, text or check mark, then adds those itself, followed by the
 * badges and the thumbnail. sizeHint() reserves the height that the thumbnail takes.
 */
#include "kscene/studios/ui/studiolistviewdelegate.h"

#include <algorithm>

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "kscene/studios/studiomanager.h"
#include "kscene/studios/ui/kstudioshierarchymodel.h"
#include "kscene/studios/ui/studiosuiresources.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/kshowntext.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/scrollbarhelper.h"
#include "vyrwidgets/basic/kstateicon.h"

namespace studios {

namespace {

// QIcon may return a pixmap of another size than asked for, which is why geometry() measures the
// result instead of relying on kBadgeExtent.
QPixmap badge(const char *base)
{
    return kStateIcon(QString::fromLatin1(base))
        .pixmap(StudioListViewDelegate::kBadgeExtent, QIcon::Normal, QIcon::Off);
}

} // namespace

StudioListViewDelegate::StudioListViewDelegate(KFilteredStudiosHierarchyModel *model, StudioManager *manager,
                                               QWidget *view)
    : QStyledItemDelegate(view), m_model(model), m_manager(manager), m_view(view)
{
    // The badges below load from resource paths, so registration comes first.
    initStudiosUiResources();
    // A transparent icon stands in for the row's own in paint(), so the style draws nothing
    // visible there.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    m_blank = QIcon(blank);
    m_environment = badge(":ui/project/project_environment_icon");
    m_camera = badge(":ui/studios/Studios_Camera-icon");
    m_modelSet = badge(":ui/studios/Studios_Model_Set-icon");
    m_multiMaterial = badge(":ui/studios/Studios_multimat-icon");
    m_imageStyle = badge(":ui/project/image_icon");
    m_thumbnailHeight = KSettings(QLatin1String(StudioManager::kSettingsGroup))
                            .value(QStringLiteral("thumbnail_icon_height"), 48)
                            .toInt();
}

// Row heights depend on this value, so layoutChanged is emitted to make the views ask for their
// size hints again.
void StudioListViewDelegate::setThumbnailHeight(int pixels)
{
    m_thumbnailHeight = pixels;
    if (m_model)
        emit m_model->layoutChanged();
}

QStyle *StudioListViewDelegate::styleOf(const QStyleOptionViewItem &option) const
{
    return option.widget ? option.widget->style() : QApplication::style();
}

StudioListViewDelegate::Geometry StudioListViewDelegate::geometry(const QStyleOptionViewItem &opt,
                                                                  const QModelIndex &index) const
{
    Geometry g;
    // Pixmap sizes are in device pixels: 24 pixels at a ratio of 2 count as 12 here.
    const qreal ratio = m_environment.devicePixelRatio() > 0 ? m_environment.devicePixelRatio() : 1.0;
    g.badge = QSize(qRound(m_environment.width() / ratio), qRound(m_environment.height() / ratio));
    g.checkOffset = (opt.features & QStyleOptionViewItem::HasCheckIndicator)
                        ? styleOf(opt)->pixelMetric(QStyle::PM_IndicatorWidth, &opt, opt.widget) + 2 * kMargin
                        : kMargin;
    // Calls the base class, not the override below, so the thumbnail's extra height stays out and
    // everything centres on the name line. With a base height of 20 and a badge of 12, vertical is
    // 4.
    g.baseHeight = QStyledItemDelegate::sizeHint(opt, index).height();
    g.vertical = (g.baseHeight - g.badge.height()) / 2;
    const int overlap = ScrollbarHelper::overlapScrollbarBugPixels(qobject_cast<QWidget *>(parent()));
    // Room for five badges, with 14 covering the four gaps of 3 and 2 spare pixels. For a right
    // edge of 299, badges of 12 and no overlap, the strip starts at 225 and the last badge ends at
    // 296.
    g.stripLeft = opt.rect.right() - 5 * g.badge.width() - overlap - 14;
    g.top = opt.rect.top() + g.vertical;
    return g;
}

void StudioListViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const vyr::StudioId id = m_model->studioIdOf(index);
    if (id == -1)
        return;
    const bool checkable = opt.features & QStyleOptionViewItem::HasCheckIndicator;
    const Geometry g = geometry(opt, index);
    const QSize &s = g.badge;
    const int textLeft = s.width() + kMargin + g.checkOffset;

    // The icon and name are taken out of the option before it is blanked for the style's drawing.
    const QPixmap decoration = opt.icon.pixmap(s, QIcon::Normal, QIcon::Off);
    opt.icon = m_blank;
    // The name may run up to the badge strip: with the strip at 225 and the text at 20, it is
    // elided to 205 pixels.
    const QString name =
        painter->fontMetrics().elidedText(opt.text, Qt::ElideRight, g.stripLeft - textLeft, 0);
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    QStyle *style = styleOf(opt);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    // A row whose studio cannot be found keeps just the background drawn above.
    const StudioPtr studio = m_manager->studio(id);
    if (!studio)
        return;
    painter->drawPixmap(g.checkOffset, g.top, decoration);
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QPoint(textLeft, g.top + s.height() - (g.baseHeight - painter->fontMetrics().height()) / 2),
                      name);
    painter->restore();

    if (checkable) {
        QStyleOptionViewItem check(opt);
        // Must match the box that editorEvent() tests, or clicks would miss the drawn check mark.
        check.rect = QRect(g.vertical, g.top, s.width(), s.height());
        check.state &= ~QStyle::State_HasFocus;
        // The three check bits are cleared first so that exactly one is set from checkState.
        check.state &= ~(QStyle::State_Off | QStyle::State_NoChange | QStyle::State_On);
        switch (opt.checkState) {
        case Qt::Unchecked: check.state |= QStyle::State_Off; break;
        case Qt::PartiallyChecked: check.state |= QStyle::State_NoChange; break;
        case Qt::Checked: check.state |= QStyle::State_On; break;
        }
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, opt.widget);
    }

    const int step = s.width() + kBadgeSpacing;
    const struct {
        bool shown;
        const QPixmap &pixmap;
    } badges[] = {{studio->hasCamera(), m_camera},
                  {studio->hasEnvironment(), m_environment},
                  {studio->hasImageStyle(), m_imageStyle},
                  {studio->hasModelSets(), m_modelSet},
                  {studio->hasMultiMaterials(), m_multiMaterial}};
    // Each part has a fixed slot, and a missing part leaves a gap, so the same badge lines up
    // across rows. With 12 pixel badges, the environment sits 15 pixels right of the strip's
    // start.
    for (int i = 0; i < 5; ++i)
        if (badges[i].shown)
            painter->drawPixmap(g.stripLeft + i * step, g.top, badges[i].pixmap);

    const QVariant thumbnail = index.data(ThumbnailRole);
    if (thumbnail.canConvert<QPixmap>()) {
        QPixmap pixmap = thumbnail.value<QPixmap>();
        if (!pixmap.isNull()) {
            // The tighter of the height and width limits wins, and pictures are only shrunk. A
            // 192x96 picture with a height limit of 48 in a wide row gets the factor 0.5 and is
            // drawn at 96x48.
            const double factor = std::min(double(m_thumbnailHeight) / pixmap.height(),
                                           double(opt.rect.width() - 2) / pixmap.width());
            if (factor < 1.0)
                pixmap = pixmap.scaled(int(pixmap.width() * factor), int(pixmap.height() * factor),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // A very thin picture can shrink to a width or height of zero, which gives a null
            // pixmap.
            if (!pixmap.isNull())
                painter->drawPixmap(textLeft, g.top + s.height() + 3, pixmap);
        }
    }
}

QSize StudioListViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A thumbnail height of zero or less reserves no space. With a base of 20 and thumbnails of
    // 48, a row becomes 72 high.
    if (m_thumbnailHeight > 0 && m_model->studioIdOf(index) != -1) {
        const QVariant thumbnail = index.data(ThumbnailRole);
        if (!thumbnail.isNull())
            size.setHeight(size.height() + m_thumbnailHeight + 4);
    }
    return size;
}

void StudioListViewDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    if (!editor)
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const Geometry g = geometry(opt, index);
    QRect rect = styleOf(opt)->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // Starts the editor where paint() starts the name, and ends it at the badge's bottom so that
    // it does not cover the thumbnail.
    rect.setLeft(g.checkOffset + g.badge.width() + kMargin);
    rect.setBottom(g.vertical + opt.rect.top() + g.badge.height());
    editor->setGeometry(rect);
}

bool StudioListViewDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) ||
        !(option.state & QStyle::State_Enabled))
        return false;
    const QVariant value = index.data(Qt::CheckStateRole);
    if (!value.isValid())
        return false;
    const QEvent::Type type = event->type();
    // Other events, such as key presses, keep the standard handling; only the mouse needs the box
    // position used here.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator))
        return false;
    const Geometry g = geometry(opt, index);
    const QRect box(g.vertical, g.vertical + opt.rect.top(), g.badge.width(), g.badge.height());
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !box.contains(mouse->pos()))
        return false;
    // Press and double-click inside the box are consumed without effect; the toggle waits for the
    // release, so one click changes the state once.
    if (type != QEvent::MouseButtonRelease)
        return true;
    // A partially checked row becomes checked.
    const int state = value.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, state, Qt::CheckStateRole);
}

void StudioListViewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    const QString name = line->text().simplified();
    const QString current = index.data(Qt::EditRole).toString();
    // This has to come before the duplicate search, because the row being edited would match its
    // own name.
    if (name == current)
        return;
    bool exists = false;
    // The comparison is exact, so names that differ only in case count as different.
    for (int row = 0; row < m_model->rowCount() && !exists; ++row)
        exists = m_model->index(row, 0).data(Qt::EditRole).toString() == name;
    if (!exists && !name.isEmpty()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (name.isEmpty())
        KMessageBox::warning(m_view, tr("Studio Name"), tr("Studio names cannot be empty."), QMessageBox::Ok);
    else
        KMessageBox::warning(m_view, tr("Studio Exists"), tr("Studio %1 already exists.").arg(KShownText::elided(name)), QMessageBox::Ok);
    // Puts the old name back in the editor after a refusal; the model is left untouched.
    line->setText(current);
}

} // namespace studios
