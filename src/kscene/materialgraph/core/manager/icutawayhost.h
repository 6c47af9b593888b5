// What the host that runs the material graph offers the cutaway material:
// the lists of objects a cut leaves alone, and the scene's object
// selection (a chooser dialog, selecting objects, and begin and end while
// a list is shown). Ids are the scene's group item ids.
#pragma once

#include <functional>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QSet>

class QAbstractItemModel;
class QModelIndex;
class QString;

namespace vyrMaterialGraph {

class IExcludeList {
public:
    virtual ~IExcludeList() = default;
    virtual void clear() = 0;
    virtual void addId(int id) = 0;
    virtual void removeId(int id) = 0;
    // In ascending order.
    virtual QList<int> ids() const = 0;
    // Rows of the ids with the objects' names; owned by the list.
    virtual QAbstractItemModel *model() = 0;
    // -1 for none.
    virtual int idAt(const QModelIndex &index) const = 0;

protected:
    IExcludeList() = default;
    IExcludeList(const IExcludeList &) = delete;
    IExcludeList &operator=(const IExcludeList &) = delete;
};

class ICutawayContext {
public:
    virtual ~ICutawayContext() = default;
    virtual std::unique_ptr<IExcludeList> createExcludeList() = 0;

protected:
    ICutawayContext() = default;
    ICutawayContext(const ICutawayContext &) = delete;
    ICutawayContext &operator=(const ICutawayContext &) = delete;
};

class IObjectSelectionDialog {
public:
    virtual ~IObjectSelectionDialog() = default;
    virtual void setItemKinds(const QSet<int> &kinds) = 0;
    virtual void setCallback(std::function<void(const QList<int> &)> chosen) = 0;
    virtual void show() = 0;

protected:
    IObjectSelectionDialog() = default;
};

class IObjectSelectionProvider {
public:
    virtual ~IObjectSelectionProvider() = default;
    virtual std::unique_ptr<IObjectSelectionDialog> createSelectionDialog(const QString &title) = 0;
    virtual void selectObjects(const QList<int> &ids) = 0;
    virtual void begin() = 0;
    virtual void end() = 0;

protected:
    IObjectSelectionProvider() = default;
    IObjectSelectionProvider(const IObjectSelectionProvider &) = delete;
    IObjectSelectionProvider &operator=(const IObjectSelectionProvider &) = delete;
};

} // namespace vyrMaterialGraph
