// How the viewer scene, the studios and the real-time view reach the image
// styles of an open document.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QModelIndex>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

#include "kscene/fuse/glpainter.h"
#include "rtapi/values/vyrids.h"

class KUndoStack;
class QStandardItemModel;

namespace opengl {
class IGLContext;
}

namespace vyr {
class ImageStyleApi;
// Registers the id type with Qt's meta-types (once; later calls do nothing).
void registerImageStyleIdType();
} // namespace vyr

namespace vyrImageStyle {

class KImageStyle;
class IRTStyleView;

// Callers work against this interface alone, and an implementation must supply every pure virtual
// method. A style can be reached by pointer, id or model index; styleById(), styleAt() and
// indexOf() convert between them.
class IImageStyleManager : public QObject {
    Q_OBJECT
public:
    explicit IImageStyleManager(QObject *parent = nullptr) : QObject(parent) {}

    virtual KImageStyle *currentStyle() const = 0;
    virtual void switchToStyle(KImageStyle *style) = 0;
    virtual void setUndoStack(KUndoStack *stack) = 0;
    virtual KImageStyle *styleById(vyr::ImageStyleId id) const = 0;
    virtual KImageStyle *styleAt(const QModelIndex &index) const = 0;
    virtual QModelIndex indexOf(KImageStyle *style) const = 0;
    virtual void changeStyleType(KImageStyle *style, int typeIndex) = 0;
    virtual int styleCount() const = 0;
    virtual QStandardItemModel *model() const = 0;
    virtual KImageStyle *createBasicStyle() = 0;
    virtual KImageStyle *createFilmicStyle() = 0;
    virtual KImageStyle *duplicateCurrentStyle() = 0;
    virtual void commitStyleChange(KImageStyle *style) = 0;
    virtual bool userDeleteStyle(KImageStyle *style) = 0;
    virtual void clear() = 0;
    virtual void setStyleApi(std::shared_ptr<vyr::ImageStyleApi> api) = 0;
    virtual void reload() = 0;
    virtual void shutdown() = 0;
    virtual void invalidateImage(const QString &path) = 0;
    virtual void setHistogram(vyr::ImageStyleId id, std::shared_ptr<vyr::Histogram> histogram) = 0;
    // The view is returned with shared ownership, unlike the styles, which are handed out as plain
    // pointers.
    virtual std::shared_ptr<IRTStyleView> createRealtimeView(opengl::IGLContext *context) = 0;

signals:
    // The signals carry ids rather than pointers, so a queued delivery never holds a pointer to a
    // deleted style.
    void currentStyleChanged(vyr::ImageStyleId newStyle);
    void currentStyleModified();
    void imageStyleUserDeleted(vyr::ImageStyleId id);
    // A type change can give the style a new id, so listeners that store the old one must replace
    // it.
    void imageStyleTypeChange(vyr::ImageStyleId oldId, vyr::ImageStyleId newId);
};

} // namespace vyrImageStyle

// Has to stand outside the namespaces, after the complete type. It lets qRegisterMetaType accept
// the id and QVariant hold it.
Q_DECLARE_METATYPE(vyr::ImageStyleId)
