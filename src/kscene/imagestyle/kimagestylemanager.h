// The user-interface side of a document's image styles: one style object
// per style of the store, a one-column list model, the current style, an
// undo command for every change, and the real-time style views.
#pragma once

#include <QtGui/QIcon>
#include <QtGui/QStandardItemModel>

#include <memory>
#include <vector>

#include "kscene/imagestyle/iimagestylemanager.h"
#include "kscene/imagestyle/imagestyledata.h"

class KUndoCommand;
class QStandardItem;

namespace vyrImageStyle {

class KImageStyleManager : public IImageStyleManager {
    Q_OBJECT
public:
    explicit KImageStyleManager(QObject *parent = nullptr);
    ~KImageStyleManager() override;

    // Null before the first successful reload and after clear.
    KImageStyle *currentStyle() const override { return m_current; }
    void switchToStyle(KImageStyle *style) override;
    // The stack is not owned. With none set, commands run once and are discarded.
    void setUndoStack(KUndoStack *stack) override { m_stack = stack; }
    KImageStyle *styleById(vyr::ImageStyleId id) const override;
    KImageStyle *styleAt(const QModelIndex &index) const override;
    QModelIndex indexOf(KImageStyle *style) const override;
    void changeStyleType(KImageStyle *style, int typeIndex) override;
    // Counts the styles on show, not the deleted or replaced ones that are kept for undo.
    int styleCount() const override { return int(m_listed.size()); }
    QStandardItemModel *model() const override { return m_model; }
    KImageStyle *createBasicStyle() override;
    KImageStyle *createFilmicStyle() override;
    KImageStyle *duplicateCurrentStyle() override;
    void commitStyleChange(KImageStyle *style) override;
    bool userDeleteStyle(KImageStyle *style) override;
    void clear() override;
    // Only stores the pointer. Call reload afterwards to build the styles from it.
    void setStyleApi(std::shared_ptr<vyr::ImageStyleApi> api) override { m_api = std::move(api); }
    void reload() override;
    void shutdown() override;
    void invalidateImage(const QString &path) override;
    void setHistogram(vyr::ImageStyleId id, std::shared_ptr<vyr::Histogram> histogram) override;
    std::shared_ptr<IRTStyleView> createRealtimeView(opengl::IGLContext *context) override;

    // Used by the undo commands.
    void setCurrentStyle(KImageStyle *style, bool fromEngine);
    void updateModelData(KImageStyle *style);
    void pushCommand(KUndoCommand *command);
    // A null next lets the method choose a neighbouring row as the new current style.
    bool removeStyle(KImageStyle *style, KImageStyle *next);
    // A row of -1 or past the end appends the style.
    bool restoreStyle(KImageStyle *style, int row);
    void replaceStyle(KImageStyle *newStyle, KImageStyle *oldStyle);
    void applyStyleData(KImageStyle *style, const vyr::ImageStyleData &record);
    void renameStyle(KImageStyle *style, const QString &name);
    void applyLock(KImageStyle *style, bool locked);

    KUndoStack *undoStack() const { return m_stack; }

protected:
    void customEvent(QEvent *event) override;

private:
    KImageStyle *createStyle(int32_t recordType);
    KImageStyle *makeStyleObject(vyr::ImageStyleId id, const vyr::ImageStyleData *record, QString name);
    void registerStyle(KImageStyle *style, bool keepUnlisted);
    void insertStyleAt(KImageStyle *style, int row);
    QString uniqueStyleName() const;
    void fillItem(QStandardItem *item, KImageStyle *style) const;
    void updateLockRole(KImageStyle *style);
    // Without a record, the style's own record is sent. Does nothing if no store is set.
    void sendStyleToApi(KImageStyle *style, const vyr::ImageStyleData *record = nullptr);
    void setupModelHeader();
    int rowOf(const KImageStyle *style) const;
    void connectModified(KImageStyle *style);

    void onStyleModified(KImageStyle *style);
    void onStyleRenamed(KImageStyle *style, const QString &oldName);
    void onLockStateChange(KImageStyle *style);
    void onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    // Position in this vector equals the row in m_model, so both have to change together. The
    // pointers do not own; the objects belong to m_objects.
    std::vector<KImageStyle *> m_listed;
    // Owns every registered style until clear, whether listed or not. Deleting an object earlier
    // would leave undo commands with nothing to restore.
    std::vector<std::unique_ptr<KImageStyle>> m_objects;
    // A child of the manager, so Qt deletes it.
    QStandardItemModel *m_model;
    KUndoStack *m_stack = nullptr;
    // Set to a style only by setCurrentStyle, which requires that it be listed.
    KImageStyle *m_current = nullptr;
    std::shared_ptr<vyr::ImageStyleApi> m_api;
    // Weak, so that a view ends when its user releases it.
    std::vector<std::weak_ptr<IRTStyleView>> m_views;
    QIcon m_basicInactive, m_basicActive, m_filmicInactive, m_filmicActive;
};

} // namespace vyrImageStyle
