/*
 * Keeps the image-style objects, their Qt list model and the style store in agreement while styles
 * are created, edited, replaced and deleted. User actions end in an undo command, and the commands
 * call back into methods such as removeStyle, restoreStyle and applyStyleData, which make the
 * change. m_objects owns the styles and m_listed holds those on show, so a deleted style can
 * return through undo. Text edited in the model travels the other way, from onModelDataChanged
 * through setName to a rename command. reload fills the list from the store and needs setStyleApi
 * to have been called first.
 */
#include "kscene/imagestyle/kimagestylemanager.h"

#include <QtCore/QDebug>
#include <QtCore/QSet>

#include <algorithm>

#include "kscene/fuse/gl2painter.h"
#include "kscene/imagestyle/imagestyleapi.h"
#include "kscene/imagestyle/kimagestyle.h"
#include "kscene/imagestyle/kimagestylecommands.h"
#include "kscene/imagestyle/krtstyleview.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/krtengineeventhandler.h"
#include "vyrcore/kundostack.h"

namespace vyrImageStyle {

using vyr::ImageStyleData;

namespace {
constexpr int kSwitchEvent = 10007;
constexpr int kMaxNameNumber = 5000;
} // namespace

KImageStyleManager::KImageStyleManager(QObject *parent)
    : IImageStyleManager(parent), m_model(new QStandardItemModel(this))
{
    vyr::registerImageStyleIdType();
    setupModelHeader();
    m_basicInactive = KGlobalIconCache::getSvg(QStringLiteral(":/ui/project/image_style_basic_icon_inactive.svg"));
    m_basicActive = KGlobalIconCache::getSvg(QStringLiteral(":/ui/project/image_style_basic_icon_active.svg"));
    m_filmicInactive = KGlobalIconCache::getSvg(QStringLiteral(":/ui/project/image_style_filmic_icon_inactive.svg"));
    m_filmicActive = KGlobalIconCache::getSvg(QStringLiteral(":/ui/project/image_style_filmic_icon_active.svg"));
    connect(m_model, &QStandardItemModel::dataChanged, this, &KImageStyleManager::onModelDataChanged);
}

KImageStyleManager::~KImageStyleManager()
{
    // The model is a child object and outlives the members of this class, so it is cut off first;
    // a late dataChanged must not reach a list that is being torn down.
    disconnect(m_model, nullptr, this, nullptr);
    m_listed.clear();
    m_current = nullptr;
    m_objects.clear();
}

void KImageStyleManager::setupModelHeader()
{
    m_model->setColumnCount(1);
    m_model->setHorizontalHeaderLabels({tr("Image Styles")});
}

int KImageStyleManager::rowOf(const KImageStyle *style) const
{
    auto it = std::find(m_listed.begin(), m_listed.end(), style);
    return it == m_listed.end() ? -1 : int(it - m_listed.begin());
}

// Takes over the command. Without a stack it is run once and deleted, so the edit still happens
// but cannot be undone.
void KImageStyleManager::pushCommand(KUndoCommand *command)
{
    if (m_stack) {
        m_stack->push(command);
        return;
    }
    std::unique_ptr<KUndoCommand> owned(command);
    owned->redo();
}

void KImageStyleManager::switchToStyle(KImageStyle *style)
{
    if (!style || style == m_current)
        return;
    pushCommand(new KImageStyleSwitchCommand(this, style, m_current));
}

KImageStyle *KImageStyleManager::styleById(vyr::ImageStyleId id) const
{
    for (KImageStyle *s : m_listed)
        if (s->id() == id)
            return s;
    return nullptr;
}

// An invalid index quietly gives null, as happens when nothing is selected. A valid index from
// another model or past the list is a caller's mistake and is logged.
KImageStyle *KImageStyleManager::styleAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0)
        return nullptr;
    if (index.row() < styleCount() && index.model() == m_model)
        return m_listed[size_t(index.row())];
    qCritical() << "Lookup of invalid index in KImageStyleManager";
    return nullptr;
}

QModelIndex KImageStyleManager::indexOf(KImageStyle *style) const
{
    const int row = style ? rowOf(style) : -1;
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

// Makes a listed style current, tells the store and refreshes both affected rows. fromEngine is
// true when the choice came from the store, and then it is not sent back. Null, unlisted and
// already current styles leave everything unchanged.
void KImageStyleManager::setCurrentStyle(KImageStyle *style, bool fromEngine)
{
    if (!style || style == m_current)
        return;
    if (rowOf(style) < 0) {
        qWarning() << "KImageStyleManager::setCurrentStyle - Could not change current to unknown style";
        return;
    }
    KImageStyle *previous = m_current;
    // m_current has to change before the rows are refreshed, because fillItem compares against it
    // to pick the active or inactive icon.
    m_current = style;
    if (!fromEngine && m_api)
        m_api->setCurrentStyle(style->id().value);
    if (previous)
        updateModelData(previous);
    updateModelData(style);
    emit currentStyleChanged(style->id());
}

void KImageStyleManager::fillItem(QStandardItem *item, KImageStyle *style) const
{
    // The text goes first. Changes to an item in the model raise dataChanged, and
    // onModelDataChanged copies the item's text into the style, so setting the icon first could
    // write an outdated name back.
    item->setText(style->name());
    item->setEditable(!style->isLocked());
    const bool active = style == m_current;
    if (style->type() == 0)
        item->setIcon(active ? m_basicActive : m_basicInactive);
    else if (style->type() == 1)
        item->setIcon(active ? m_filmicActive : m_filmicInactive);
}

void KImageStyleManager::updateModelData(KImageStyle *style)
{
    if (!style)
        return;
    const int row = rowOf(style);
    if (row < 0) {
        qWarning() << "KImageStyleManager::updateModelData - Attempt update of not found style item.";
        return;
    }
    if (QStandardItem *item = m_model->item(row)) {
        fillItem(item, style);
        return;
    }
    // A freshly inserted row has no item yet. The item is filled before it joins the model, so its
    // empty text is not taken for a new name.
    auto *item = new QStandardItem;
    fillItem(item, style);
    m_model->setItem(row, 0, item);
}

void KImageStyleManager::updateLockRole(KImageStyle *style)
{
    const int row = rowOf(style);
    if (row >= 0)
        m_model->setData(m_model->index(row, 0), style->isLocked(), Qt::UserRole);
    updateModelData(style);
}

// Adds the style to the list and the model at the same row. A negative row, or one at or past the
// end, appends: with three styles, row 3 and row -1 both give row 3.
void KImageStyleManager::insertStyleAt(KImageStyle *style, int row)
{
    if (row < 0 || row >= styleCount()) {
        // The list grows before the model, since updateModelData finds the row through m_listed
        // and onModelDataChanged checks rows against its size.
        m_listed.push_back(style);
        m_model->setRowCount(styleCount());
    } else {
        m_listed.insert(m_listed.begin() + row, style);
        m_model->insertRow(row);
    }
    updateModelData(style);
}

// Returns the lowest free number: with "Image Style 1" and "Image Style 3" listed, n = 2 is the
// first miss. Only listed names count, so the name of a deleted style can be given out again. If 1
// to 4999 are all taken, 5000 is returned without a check.
QString KImageStyleManager::uniqueStyleName() const
{
    QSet<QString> names;
    for (KImageStyle *s : m_listed)
        names.insert(s->name());
    for (int n = 1; n < kMaxNameNumber; ++n) {
        const QString name = tr("Image Style %1").arg(n);
        if (!names.contains(name))
            return name;
    }
    return tr("Image Style %1").arg(kMaxNameNumber);
}

// Builds the object that fits the record's type and gives it the record. A negative id or any
// other type yields null. The result has no owner until registerStyle stores it in m_objects.
KImageStyle *KImageStyleManager::makeStyleObject(vyr::ImageStyleId id, const ImageStyleData *record, QString name)
{
    if (id.value < 0)
        return nullptr;
    if (name.isEmpty())
        name = uniqueStyleName();
    // Declared outside the block because record may point to it until the end of the method.
    ImageStyleData own;
    if (!record) {
        if (m_api)
            m_api->style(id.value, &own);
        record = &own;
    }
    KImageStyle *style = nullptr;
    if (record->type() == vyr::ImageStyleFilmic)
        style = new KImageFilmicStyle(name, id);
    else if (record->type() == vyr::ImageStyleBasic)
        style = new KImageBasicStyle(name, id);
    else
        return nullptr;
    style->setStyleData(*record);
    return style;
}

void KImageStyleManager::connectModified(KImageStyle *style)
{
    connect(style, &KImageStyle::styleModified, this, &KImageStyleManager::onStyleModified);
}

// Takes ownership of the style and wires its signals to the manager. With keepUnlisted it stays
// out of the list, for a type change whose command later puts it in the old style's row.
void KImageStyleManager::registerStyle(KImageStyle *style, bool keepUnlisted)
{
    // Parameters are loaded before the signals are connected, so this first fill cannot be taken
    // for a user edit and create an undo command.
    style->pullParameters();
    m_objects.emplace_back(style);
    if (!keepUnlisted)
        insertStyleAt(style, -1);
    connectModified(style);
    connect(style, &KImageStyle::modelDataChanged, this, &KImageStyleManager::updateModelData);
    connect(style, &KImageStyle::imageStyleRenamed, this, &KImageStyleManager::onStyleRenamed);
    connect(style, &KImageStyle::lockStateChange, this, &KImageStyleManager::onLockStateChange);
}

void KImageStyleManager::sendStyleToApi(KImageStyle *style, const ImageStyleData *record)
{
    if (m_api && style)
        m_api->setStyle(style->id().value, record ? *record : style->styleData());
}

void KImageStyleManager::reload()
{
    clear();
    if (!m_api)
        return;
    std::vector<int32_t> ids;
    m_api->styleIds(ids);
    for (int32_t id : ids) {
        ImageStyleData record;
        if (!m_api->style(id, &record))
            continue;
        QString name = record.name() ? QString::fromUtf8(record.name()->c_str()) : QString();
        // A nameless first style becomes "Default"; later nameless ones get a numbered name.
        // m_objects is empty only until the first style is registered.
        if (name.isEmpty())
            name = m_objects.empty() ? tr("Default") : uniqueStyleName();
        if (KImageStyle *style = makeStyleObject(vyr::ImageStyleId(id), &record, name))
            registerStyle(style, false);
    }
    KImageStyle *current = styleById(vyr::ImageStyleId(m_api->currentStyle()));
    if (!current)
        qCritical() << "Failed to setup the correct current image style";
    // The selection was just read from the store, so it is not sent back. If the lookup failed,
    // current is null and the manager stays without a current style, as clear left it.
    setCurrentStyle(current, true);
}

KImageStyle *KImageStyleManager::createStyle(int32_t recordType)
{
    if (!m_api)
        return nullptr;
    KImageStyle *style = makeStyleObject(vyr::ImageStyleId(m_api->createStyle(recordType)), nullptr, QString());
    if (!style)
        return nullptr;
    registerStyle(style, false);
    sendStyleToApi(style);
    // Pushed after the style is listed, so the command's redo finds it in place and only has to
    // make it current.
    pushCommand(new KImageStyleCreateCommand(this, style, m_current, false));
    return style;
}

KImageStyle *KImageStyleManager::createBasicStyle()
{
    return createStyle(vyr::ImageStyleBasic);
}

KImageStyle *KImageStyleManager::createFilmicStyle()
{
    return createStyle(vyr::ImageStyleFilmic);
}

KImageStyle *KImageStyleManager::duplicateCurrentStyle()
{
    if (!m_current || !m_api)
        return nullptr;
    const ImageStyleData record = m_current->copyStyleData();
    // The store hands out a new id for the copy, and the empty name asks makeStyleObject for a
    // numbered one.
    KImageStyle *style = makeStyleObject(vyr::ImageStyleId(m_api->createStyle(record.type())), &record, QString());
    if (!style)
        return nullptr;
    registerStyle(style, false);
    sendStyleToApi(style);
    pushCommand(new KImageStyleCreateCommand(this, style, m_current, true));
    return style;
}

// The type is fixed by the object's class, so a change of type makes a second style in the store
// under the same name. Index 0 is basic and 1 is filmic. The old object is kept for undo.
void KImageStyleManager::changeStyleType(KImageStyle *style, int typeIndex)
{
    if (!style || !m_api || (typeIndex != 0 && typeIndex != 1))
        return;
    const int32_t recordType = typeIndex == 0 ? vyr::ImageStyleBasic : vyr::ImageStyleFilmic;
    KImageStyle *next = makeStyleObject(vyr::ImageStyleId(m_api->createStyle(recordType)), nullptr, style->name());
    if (!next)
        return;
    // This must precede registerStyle, which loads the parameters from the record.
    next->styleData().assignExisting(style->styleData());
    registerStyle(next, true);
    pushCommand(new KImageStyleTypeChangeCmd(this, next, style));
}

void KImageStyleManager::commitStyleChange(KImageStyle *style)
{
    if (!style)
        return;
    // The order matters: the old record is copied before pushParameters writes the edited values
    // into it, and the command's constructor then reads the record as the new state.
    ImageStyleData old = style->copyStyleData();
    style->pushParameters();
    pushCommand(new KImageStyleModifiedCommand(this, style, std::move(old)));
}

void KImageStyleManager::onStyleModified(KImageStyle *style)
{
    commitStyleChange(style);
    if (style == m_current)
        emit currentStyleModified();
}

// Puts a stored record into the style for undo and redo. onStyleModified is disconnected
// meanwhile, since otherwise the replay could be recorded as another edit. Other listeners still
// get their signals.
void KImageStyleManager::applyStyleData(KImageStyle *style, const ImageStyleData &record)
{
    if (!style)
        return;
    disconnect(style, &KImageStyle::styleModified, this, &KImageStyleManager::onStyleModified);
    style->setStyleData(record);
    style->pullParameters();
    sendStyleToApi(style);
    connectModified(style);
    if (style == m_current)
        emit currentStyleModified();
}

// The last remaining style cannot be deleted. True means that a delete command was issued.
bool KImageStyleManager::userDeleteStyle(KImageStyle *style)
{
    if (!style || styleCount() == 1)
        return false;
    if (style->isLocked())
        qWarning() << "userDeleteStyle called with locked style";
    const int row = rowOf(style);
    if (row < 0) {
        qWarning() << "KImageStyleManager::userDeleteStyle - Attempt to remove already removed style";
        return false;
    }
    pushCommand(new KImageStyleDeleteCommand(this, style, row));
    return true;
}

// Takes the style off the list and marks it deleted in the store, but keeps the object in
// m_objects so that restoreStyle can bring it back.
bool KImageStyleManager::removeStyle(KImageStyle *style, KImageStyle *next)
{
    const int row = style ? rowOf(style) : -1;
    if (row < 0 || styleCount() <= 1)
        return false;
    emit imageStyleUserDeleted(style->id());
    if (style == m_current) {
        // The row above takes over, or row 1 when row 0 goes: deleting row 2 selects row 1. This
        // happens while the old style is still listed, as setCurrentStyle also refreshes its row.
        if (!next)
            next = m_listed[size_t(row == 0 ? 1 : row - 1)];
        setCurrentStyle(next, false);
    }
    m_listed.erase(m_listed.begin() + rowOf(style));
    m_model->removeRow(row);
    style->styleData().setDeleted(true);
    sendStyleToApi(style);
    return true;
}

bool KImageStyleManager::restoreStyle(KImageStyle *style, int row)
{
    if (!style)
        return false;
    // Being listed already counts as success, which createStyle's command relies on, and it has to
    // come before the stack check below. With a stack, an unlisted style returns only during an
    // undo or redo.
    if (rowOf(style) >= 0)
        return true;
    if (m_stack && !m_stack->isUndoing() && !m_stack->isRedoing())
        return false;
    insertStyleAt(style, row);
    style->styleData().setDeleted(false);
    sendStyleToApi(style);
    return true;
}

// Swaps the objects in place, so the row count and the order stay the same, and flips the deleted
// marks of both styles in the store.
void KImageStyleManager::replaceStyle(KImageStyle *newStyle, KImageStyle *oldStyle)
{
    if (!newStyle || !oldStyle)
        return;
    std::replace(m_listed.begin(), m_listed.end(), oldStyle, newStyle);
    oldStyle->styleData().setDeleted(true);
    sendStyleToApi(oldStyle);
    newStyle->styleData().setDeleted(false);
    sendStyleToApi(newStyle);
    // The old style has no row any more. Were it still current, setCurrentStyle would try to
    // refresh its row and log a warning. The call below also redraws the row for the new style.
    m_current = nullptr;
    emit imageStyleTypeChange(oldStyle->id(), newStyle->id());
    setCurrentStyle(newStyle, false);
}

// Carries names typed into a view over to the styles. Ranges that do not fit the list are ignored,
// as are rows without an item.
void KImageStyleManager::onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    const int top = topLeft.row(), bottom = bottomRight.row();
    if (bottom < top || top < 0 || bottom >= styleCount())
        return;
    for (int row = top; row <= bottom; ++row) {
        QStandardItem *item = m_model->item(row);
        // The row is checked again on each pass because setName can run handlers that alter the
        // list.
        if (item && row < styleCount())
            m_listed[size_t(row)]->setName(item->text());
    }
}

void KImageStyleManager::onStyleRenamed(KImageStyle *style, const QString &oldName)
{
    if (!style || style->name() == oldName)
        return;
    if (m_stack) {
        m_stack->push(new KImageStyleRenameCommand(this, style, oldName));
        return;
    }
    // Without an undo stack the store still has to hear of the new name, or
    // the rename would not survive a save.
    sendStyleToApi(style);
}

void KImageStyleManager::renameStyle(KImageStyle *style, const QString &name)
{
    if (!style)
        return;
    // Signals are blocked so that a replayed rename does not reach onStyleRenamed and push a
    // further command. The row and the store are therefore updated by hand below.
    const bool blocked = style->blockSignals(true);
    style->setName(name);
    style->blockSignals(blocked);
    updateModelData(style);
    sendStyleToApi(style);
}

// The style already carries its new lock state, so applyLock returns early if the command runs
// now. The row and the store are updated here for that reason, with or without a stack.
void KImageStyleManager::onLockStateChange(KImageStyle *style)
{
    if (m_stack)
        m_stack->push(new KImageStyleSetLockCommand(this, style));
    updateLockRole(style);
    sendStyleToApi(style);
}

void KImageStyleManager::applyLock(KImageStyle *style, bool locked)
{
    if (!style || style->isLocked() == locked)
        return;
    disconnect(style, &KImageStyle::lockStateChange, this, &KImageStyleManager::onLockStateChange);
    style->setLocked(locked);
    connect(style, &KImageStyle::lockStateChange, this, &KImageStyleManager::onLockStateChange);
    updateLockRole(style);
    sendStyleToApi(style);
}

// Drops all styles, including deleted ones kept for undo. The commands' guarded pointers become
// null as the objects are destroyed.
void KImageStyleManager::clear()
{
    m_current = nullptr;
    // Listeners hear that nothing is current while the style objects still exist, so they can let
    // go of them first.
    emit currentStyleChanged(vyr::ImageStyleId());
    m_listed.clear();
    for (auto &style : m_objects)
        style->disconnect(this);
    m_objects.clear();
    // Clearing a QStandardItemModel also removes its header, so the header is set up again.
    m_model->clear();
    setupModelHeader();
}

void KImageStyleManager::shutdown()
{
    clear();
    m_views.clear();
    m_api.reset();
}

void KImageStyleManager::invalidateImage(const QString &path)
{
    const std::string file = path.toUtf8().toStdString();
    if (m_api)
        m_api->invalidateImage(file);
    // Views are held weakly; those already released by their owners are skipped.
    for (auto &weak : m_views)
        if (auto view = weak.lock())
            view->dropImage(file);
}

void KImageStyleManager::setHistogram(vyr::ImageStyleId id, std::shared_ptr<vyr::Histogram> histogram)
{
    if (KImageStyle *style = styleById(id))
        style->setHistogram(std::move(histogram));
}

// Returns null without a context, or when the painter lacks its shader programs or framebuffer.
// The caller keeps the view alive, as the manager holds just a weak pointer.
std::shared_ptr<IRTStyleView> KImageStyleManager::createRealtimeView(opengl::IGLContext *context)
{
    if (!context)
        return nullptr;
    auto painter = std::make_unique<vyr::fusegl::Gl2Painter>(m_api ? m_api->scene() : nullptr, context);
    if (!painter->hasPrograms() || !painter->hasFramebuffer())
        return nullptr;
    auto view = std::make_shared<KRTStyleView>(this, m_api, std::move(painter));
    m_views.push_back(view);
    return view;
}

// Follows a change of the current style made in the engine. An engine event carries its type in
// the payload, where a missing payload counts as 0 and is ignored; for other events the Qt type
// itself is compared.
void KImageStyleManager::customEvent(QEvent *event)
{
    const bool engineEvent = KRTEngineEvent::is(event);
    int type = int(event->type());
    if (engineEvent) {
        const vyrRT_feedback_event *e = static_cast<KRTEngineEvent *>(event)->event();
        type = e ? e->type : 0;
    }
    if (type != kSwitchEvent || !m_api)
        return;
    // The event only signals the change; the style is asked from the store, and true keeps the
    // answer from being sent back.
    setCurrentStyle(styleById(vyr::ImageStyleId(m_api->currentStyle())), true);
}

} // namespace vyrImageStyle
