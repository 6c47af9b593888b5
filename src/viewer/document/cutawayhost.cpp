/*
 * Builds the exclude lists and selection dialogs that the cutaway material asks for, and selects
 * objects in the scene by id. An exclude list keeps plain ids and mirrors them as rows of an item
 * model; a selection dialog hands the chosen ids to a callback. The two do not know each other, so
 * whoever sets the callback carries ids from one to the other. Both take their labels from
 * objectName and borrow the scene pointer, which may be null.
 */
#include "viewer/document/cutawayhost.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include "kscene/scene/document/kselection.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/knode.h"

namespace viewer {

namespace {

// A null scene, an id without a node and a node without a name all give the fallback, so id 12
// shows as "Object 12".
QString objectName(vyrScene_manager *scene, int id)
{
    const KNode *node = scene ? scene->nodeForId(vyr::ObjectId(id)) : nullptr;
    const QString name = node ? node->name() : QString();
    return name.isEmpty() ? QCoreApplication::translate("viewer::CutawayHost", "Object %1").arg(id) : name;
}

// The ids in ascending order, each a row with the object's name; the names
// are read again at every change.
class ExcludeList : public vyrMaterialGraph::IExcludeList {
public:
    explicit ExcludeList(vyrScene_manager *scene) : m_scene(scene) {}

    void clear() override
    {
        m_ids.clear();
        refill();
    }
    void addId(int id) override
    {
        // Keeps m_ids sorted and free of duplicates: with 3 and 7 held, 5 goes in before 7, while
        // a second 7 is found in place and changes nothing.
        const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), id);
        if (at != m_ids.end() && *at == id)
            return;
        m_ids.insert(at, id);
        refill();
    }
    void removeId(int id) override
    {
        // removeAll returns how many it removed, so an unknown id leaves the model and its views
        // untouched.
        if (m_ids.removeAll(id))
            refill();
    }
    QList<int> ids() const override { return m_ids; }
    QAbstractItemModel *model() override { return &m_model; }
    int idAt(const QModelIndex &index) const override
    {
        // Indexes of another model, such as a proxy over this one, are refused because their rows
        // need not match m_ids.
        if (!index.isValid() || index.model() != &m_model || index.row() >= m_ids.size())
            return -1;
        return m_ids.at(index.row());
    }

private:
    // Rebuilds all rows so that row n always stands for m_ids[n], which idAt relies on. The model
    // is reset by this, so views lose their selection.
    void refill()
    {
        m_model.clear();
        for (int id : qAsConst(m_ids))
            m_model.appendRow(new QStandardItem(objectName(m_scene, id)));
    }

    vyrScene_manager *m_scene;
    QList<int> m_ids;
    QStandardItemModel m_model;
};

// A list of the scene's parts and groups; OK hands the chosen ids on.
class SelectionDialog : public vyrMaterialGraph::IObjectSelectionDialog {
public:
    SelectionDialog(vyrScene_manager *scene, const QString &title) : m_scene(scene), m_dialog(new QDialog)
    {
        m_dialog->setWindowTitle(title);
        auto *layout = new QVBoxLayout(m_dialog);
        m_list = new QListWidget(m_dialog);
        m_list->setObjectName(QStringLiteral("objectSelectionList"));
        m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_dialog);
        layout->addWidget(m_list);
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, m_dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::reject);
        // The dialog is the connection's context, so the lambda holding this is disconnected when
        // the destructor deletes the dialog.
        QObject::connect(m_dialog, &QDialog::accepted, m_dialog, [this] { choose(); });
    }
    // The dialog has no parent and is owned here; its child widgets go with it.
    ~SelectionDialog() override { delete m_dialog; }

    // Replaces the whole list, and with it any selection made so far. Without a scene the list
    // stays empty.
    void setItemKinds(const QSet<int> &kinds) override
    {
        m_list->clear();
        if (!m_scene)
            return;
        for (const auto &entry : m_scene->nodeMap()) {
            const KNode *node = entry.second;
            if (!node || !((kinds.contains(1) && node->isPart()) || (kinds.contains(2) && node->isGroup())))
                continue;
            auto *item = new QListWidgetItem(objectName(m_scene, entry.first.value), m_list);
            // The id travels with the row, since names may repeat and cannot be turned back into
            // ids.
            item->setData(Qt::UserRole, entry.first.value);
        }
    }
    void setCallback(std::function<void(const QList<int> &)> chosen) override { m_chosen = std::move(chosen); }
    // Returns at once; the choice arrives later through the callback, so this object has to live
    // until then.
    void show() override
    {
        if (m_dialog)
            m_dialog->show();
    }

private:
    void choose()
    {
        QList<int> ids;
        for (const QListWidgetItem *item : m_list->selectedItems())
            ids << item->data(Qt::UserRole).toInt();
        // OK with nothing selected closes the dialog without calling back.
        if (m_chosen && !ids.isEmpty())
            m_chosen(ids);
    }

    vyrScene_manager *m_scene;
    QPointer<QDialog> m_dialog;
    QListWidget *m_list = nullptr;
    std::function<void(const QList<int> &)> m_chosen;
};

} // namespace

CutawayHost::CutawayHost(vyrScene_manager *scene) : m_scene(scene) {}

CutawayHost::~CutawayHost() = default;

std::unique_ptr<vyrMaterialGraph::IExcludeList> CutawayHost::createExcludeList()
{
    return std::make_unique<ExcludeList>(m_scene);
}

std::unique_ptr<vyrMaterialGraph::IObjectSelectionDialog> CutawayHost::createSelectionDialog(const QString &title)
{
    return std::make_unique<SelectionDialog>(m_scene, title);
}

void CutawayHost::selectObjects(const QList<int> &ids)
{
    // Only a missing scene or selection stops the call; an empty id list still goes on to
    // selectNodes with Replace.
    if (!m_scene || !m_scene->selection())
        return;
    std::vector<vyr::ObjectId> objects;
    for (int id : ids)
        objects.emplace_back(id);
    m_scene->selection()->selectNodes(m_scene->nodesForIds(objects), KSelection::EmitSelected | KSelection::Replace);
}

} // namespace viewer
