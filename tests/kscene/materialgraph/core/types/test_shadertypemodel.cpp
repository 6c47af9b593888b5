// The type model's walk and what is built on it: the combo-box builder,
// the add-node menu, the flat and folder proxies, drag data and the type
// dialog; and the type record's labels, icons and edge rule.
#include <gtest/gtest.h>

#include <functional>

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtWidgets/QMenu>

#include "kscene/materialgraph/core/qtmessages.h"
#include "kscene//materialgraph/core/materialgraphfixture.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/kshaderclassproxymodel.h"
#include "kscene/materialgraph/core/types/kshadertypedialog.h"
#include "kscene/materialgraph/core/types/kshadertypeproxymodel.h"
#include "kscene/materialgraph/core/types/kstandardmodelbuilder.h"
#include "kscene/materialgraph/core/types/ktypemenubuilder.h"
#include "kscene/materialgraph/core/types/validedgefilter.h"
#include "vyrcore/kmimetypes.h"
#include "vyrwidgets/basic/kwidgets.h"

using namespace vyrMaterialGraph;

namespace {

// Feeds the fixture's shader type model through each thing built on it and compares the result
// with the types and folders it holds. The tests share the `types` model: visitors are handed to
// accept() with a category to start from, the proxies take it as their source, and the dialog
// fills its combo box from it. Labels are what a user reads, while the engine name travels in item
// data, action data or the drag payload. Expected labels, counts and folder orders follow the
// registered types, so a new type or folder can change them.
class TypeModel : public materialgraphtest::EngineFixture {};

// Reads the top-level rows in order, headers and types alike, so that tests can check positions as
// well as presence.
QStringList texts(const QStandardItemModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.item(r)->text();
    return out;
}

// Looks at the main category alone; the sub-category and the index play no part, so a type in a
// sub-folder passes with its parent's number.
class OnlyCategory : public ITypeFilter {
public:
    explicit OnlyCategory(int32_t c) : m_c(c) {}
    bool acceptType(const KShaderType *t, const QModelIndex &) override { return t->category().category == m_c; }

private:
    int32_t m_c;
};

TEST_F(TypeModel, ComboBuilderHeadersAndTypes)
{
    QStandardItemModel combo;
    KStandardModelBuilder builder(&combo);
    // Sub-category 0 stands for the whole of category 1: the walk reaches its Basic folder as well
    // as its Experimental one.
    types->accept(&builder, KNodeCategory(1, 0));
    const QStringList rows = texts(combo);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first(), QStringLiteral("--- Basic ---"));
    // A header is a disabled row, so it can be seen but not chosen.
    EXPECT_FALSE(combo.item(0)->isEnabled());
    EXPECT_TRUE(rows.contains(QStringLiteral("Diffuse")));
    EXPECT_TRUE(rows.contains(QStringLiteral("--- Experimental ---")));
    // Empty folders leave no header, and nothing ends on a header.
    EXPECT_FALSE(rows.contains(QStringLiteral("--- Miscellaneous ---")));
    EXPECT_FALSE(rows.contains(QStringLiteral("--- Debug ---")));
    EXPECT_FALSE(rows.last().startsWith(QStringLiteral("---")));
    const int diffuse = rows.indexOf(QStringLiteral("Diffuse"));
    // The row shows the label and keeps the engine name in Qt::UserRole; code that reads a choice
    // has to take the data, not the text.
    EXPECT_EQ(combo.item(diffuse)->data(Qt::UserRole).toString(), QStringLiteral("vyr_diffuse"));

    QStandardItemModel headed;
    KStandardModelBuilder first(&headed);
    // Without this flag the folder the walk starts in gets no header, which is why the list above
    // opens with Basic and not with Materials. With it the start folder's own title comes first.
    first.setFirstSectionHeader(true);
    types->accept(&first, KNodeCategory(4, 0));
    EXPECT_EQ(texts(headed), (QStringList{"--- Animation ---", "Color Fade", "Number Fade"}));
}

TEST_F(TypeModel, WalkIsBreadthFirst)
{
    // Records what the walk reports. The return value of enterFolder decides whether the walk goes
    // below that folder.
    struct Recorder : KShaderTypeModel::IVisitor {
        QStringList folders;
        bool enterFolder(KNodeCategory, const QString &title, const QModelIndex &) override
        {
            folders << title;
            // Refusing Textures has to keep the walk out of everything beneath it, so neither its
            // sub-folder titles nor its types such as vyr_wood may be recorded.
            return title != QStringLiteral("Textures");
        }
        void visitType(const KShaderType *t, const QModelIndex &) override { names << t->name(); }
        QStringList names;
    } recorder;
    types->accept(&recorder, KNodeCategory());
    // All five top folders come before any sub-folder. A depth-first walk would report Basic
    // straight after Materials.
    EXPECT_EQ(recorder.folders.mid(0, 5), (QStringList{"Materials", "Geometry", "Textures", "Animation", "Utilities"}));
    EXPECT_FALSE(recorder.folders.contains(QStringLiteral("3D Textures")));
    EXPECT_FALSE(recorder.names.contains(QStringLiteral("vyr_wood")));
    EXPECT_FALSE(recorder.names.contains(QStringLiteral("vyr_general")));
    // The walk leaves the model it ran over in the visitor, where its callbacks can reach it.
    EXPECT_EQ(recorder.model, types.get());
    // A null visitor has to be tolerated; returning without a crash is the whole check.
    types->accept(nullptr, KNodeCategory());
}

TEST_F(TypeModel, MenuHasOneSubMenuPerNonEmptyTopCategory)
{
    QMenu menu;
    {
        // The builder is gone before the menu is read, so the menu has to be complete and usable
        // without it.
        KTypeMenuBuilder builder(&menu);
        types->accept(&builder, KNodeCategory());
    }
    QStringList titles;
    for (QAction *a : menu.actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Materials", "Geometry", "Textures", "Animation", "Utilities"}));

    QMenu filtered;
    // Passed to the builder by address, so it is declared outside the builder's scope and outlives
    // it.
    OnlyCategory textures(2);
    {
        KTypeMenuBuilder builder(&filtered, &textures);
        types->accept(&builder, KNodeCategory());
    }
    // A category in which the filter accepts nothing leaves no sub-menu behind, so one of the five
    // remains.
    ASSERT_EQ(filtered.actions().size(), 1);
    QMenu *sub = filtered.actions().first()->menu();
    ASSERT_NE(sub, nullptr);
    // Only the direct entries of the sub-menu are searched, so the type has to hang there and not
    // in a deeper menu. Its action carries the engine name as data.
    bool wood = false;
    for (QAction *a : sub->actions())
        wood = wood || a->data().toString() == QStringLiteral("vyr_wood");
    EXPECT_TRUE(wood);
}

TEST_F(TypeModel, FlatProxyFiltersByTextAndCategory)
{
    KShaderTypeProxyModel proxy(types.get());
    const int all = proxy.rowCount();
    EXPECT_EQ(all, 95 - 22);
    // Upper case on purpose: the match ignores case and finds the text inside a longer label such
    // as "Glass (Solid)".
    proxy.setFilterText(QStringLiteral("GLASS"));
    QStringList labels;
    for (int r = 0; r < proxy.rowCount(); ++r)
        labels << proxy.index(r, 0).data().toString();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Glass", "Glass (Solid)"}));
    // Clearing the text leaves the category as the only filter. Category 4 then yields the two
    // fade types that the combo test lists.
    proxy.setFilterText(QString());
    proxy.setCategory(KNodeCategory(4, 0));
    ASSERT_EQ(proxy.rowCount(), 2);
    // Mapping to the source and back has to return the same row while a filter is hiding others.
    const QModelIndex source = proxy.mapToSource(proxy.index(0, 0));
    EXPECT_EQ(proxy.mapFromSource(source), proxy.index(0, 0));
    // The list is flat: a row has neither a parent nor children, whatever folder its type sits in.
    EXPECT_FALSE(proxy.parent(proxy.index(0, 0)).isValid());
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0)), 0);
    // A folder has no row in the flat list, so it maps to an invalid index.
    EXPECT_FALSE(proxy.mapFromSource(types->indexOfCategory(KNodeCategory(1, 0))).isValid());
}

TEST_F(TypeModel, FolderProxyShowsFoldersThatHoldSomething)
{
    KShaderClassProxyModel folders;
    folders.setSourceModel(types.get());
    EXPECT_EQ(folders.rowCount(), 5);
    const QModelIndex geometry = folders.index(1, 0);
    EXPECT_EQ(geometry.data().toString(), QStringLiteral("Geometry"));
    // Types are not rows in this proxy, so a folder without sub-folders to show is a leaf.
    EXPECT_EQ(folders.rowCount(geometry), 0);
}

TEST_F(TypeModel, DragDataIsTheEngineName)
{
    // The row of a type depends on label order, so the type is searched for by engine name inside
    // its folder.
    const QModelIndex basic = types->indexOfCategory(KNodeCategory(1, 1));
    QModelIndex diffuse;
    for (int r = 0; r < types->rowCount(basic); ++r)
        if (types->typeNameAt(types->index(r, 0, basic)) == QStringLiteral("vyr_diffuse"))
            diffuse = types->index(r, 0, basic);
    ASSERT_TRUE(diffuse.isValid());
    EXPECT_TRUE(types->flags(diffuse) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(types->flags(basic) & Qt::ItemIsDragEnabled);
    // The caller owns the object mimeData() returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(types->mimeData({diffuse}));
    ASSERT_TRUE(mime);
    QByteArray bytes = mime->data(QString::fromLatin1(KMimeTypes::SHADER_TYPE));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    QString name;
    in >> name;
    EXPECT_EQ(name, QStringLiteral("vyr_diffuse"));
    // One folder among the indexes cancels the drag data altogether; the type beside it is not
    // sent alone.
    EXPECT_EQ(types->mimeData({diffuse, basic}), nullptr);
    EXPECT_TRUE(types->typeNameAt(basic).isEmpty());
}

TEST_F(TypeModel, DialogOffersMaterials)
{
    KShaderTypeDialog dialog(types.get(), 1);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Material Type"));
    KComboBox *combo = dialog.comboBox();
    // More than one entry means a header and at least one type to choose.
    ASSERT_GT(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("--- Basic ---"));
    // One above the count, so the limit never cuts the popup list short.
    EXPECT_EQ(combo->maxVisibleItems(), combo->count() + 1);
    combo->setCurrentIndex(combo->findText(QStringLiteral("Diffuse")));
    EXPECT_EQ(dialog.chosenType(), QStringLiteral("vyr_diffuse"));
}

TEST_F(TypeModel, TypeRecordLabelsIconsAndEquality)
{
    ShaderTypeDescriptor legacy = legacyTexture2DDescriptor(QStringLiteral("weave_test"), "Weave");
    legacy.flags |= TypePseudo;
    KShaderType weave(legacy, nullptr);
    EXPECT_EQ(weave.label(), QStringLiteral("Weave (Legacy)"));
    EXPECT_EQ(weave.outputType(), 0);
    // A different kind of descriptor with a different label but the same name: equality goes by
    // the engine name.
    KShaderType same(utilityDescriptor(QStringLiteral("weave_test"), "Other"), nullptr);
    EXPECT_TRUE(weave == same);
    EXPECT_TRUE(types->typeByName(QStringLiteral("__root"))->icon().isNull());
    EXPECT_EQ(weave.createNode(nullptr), nullptr);
}

// The types of every folder read in label order, and a type's row shows
// its type's icon.
TEST_F(TypeModel, TypesAreInLabelOrderAndRowsShowTheTypesIcon)
{
    // Counts the types checked, so that an empty tree cannot pass unnoticed.
    int typeRows = 0;
    // A std::function because the lambda calls itself through the captured variable.
    std::function<void(const QStandardItem *)> walk = [&](const QStandardItem *folder) {
        // Starts afresh for each folder, so order is required among siblings and not across
        // folders. The first label compares against an empty string and passes.
        QString previous;
        for (int row = 0; row < folder->rowCount(); ++row) {
            const QStandardItem *item = folder->child(row);
            const QString name = item->data(KShaderTypeModel::TypeNameRole).toString();
            // Runs before the name check, since folders have no type name and would otherwise be
            // skipped with their contents.
            walk(item);
            if (name.isEmpty())
                continue;
            ++typeRows;
            // A case-sensitive comparison by character code; equal labels are allowed.
            EXPECT_GE(item->text().compare(previous), 0) << previous.toStdString() << " before "
                                                         << item->text().toStdString();
            previous = item->text();
            const KShaderType *type = types->typeByName(name);
            ASSERT_NE(type, nullptr) << name.toStdString();
            EXPECT_EQ(item->icon().isNull(), type->icon().isNull()) << name.toStdString();
            // QIcon has no equality operator, so both icons are rendered at 16 pixels and compared
            // as images.
            EXPECT_EQ(item->icon().pixmap(16).toImage(), QIcon(type->icon()).pixmap(16).toImage());
        }
    };
    walk(types->invisibleRootItem());
    EXPECT_GT(typeRows, 20);
}

TEST_F(TypeModel, EdgeRuleAndConversionKinds)
{
    EXPECT_EQ(edgeConversionKind(1, 0x10000), 0);
    EXPECT_EQ(edgeConversionKind(2, 3), 2);
    EXPECT_EQ(edgeConversionKind(2, 1), 1);
    // The order of the arguments matters: (1, 2) gives 0 while (2, 1) gives 1.
    EXPECT_EQ(edgeConversionKind(1, 2), 0);
    EXPECT_EQ(edgeConversionKind(3, 1), 3);
    EXPECT_EQ(edgeConversionKind(3, 2), 4);
    EXPECT_EQ(edgeConversionKind(6, 7), -1);

    const KShaderType *diffuse = types->typeByName(QStringLiteral("vyr_diffuse"));
    const KShaderType *wood = types->typeByName(QStringLiteral("vyr_wood"));
    const KShaderType *mesh = types->typeByName(QStringLiteral("vyr_mesh"));
    // Free-standing parameters are enough for the edge rule; no node or graph is needed.
    ShaderParameterPtr colour = ShaderParameter::fromEngineParameter(1, "diffuse", "-tex-", 0);
    ShaderParameterPtr bump = ShaderParameter::fromEngineParameter(0x10001, "bump", "-bumpshader-", 0);
    ShaderParameterPtr material = ShaderParameter::fromEngineParameter(0x10000, "m", "-material-", 0);
    EXPECT_TRUE(wood->canFeed(*diffuse, *colour));
    EXPECT_FALSE(diffuse->canFeed(*diffuse, *colour));
    EXPECT_TRUE(mesh->canFeed(*diffuse, *bump));
    EXPECT_TRUE(diffuse->canFeed(*diffuse, *material));
    EXPECT_FALSE(wood->canFeed(*diffuse, *material));
    ValidEdgeFilter filter(diffuse, colour);
    EXPECT_TRUE(filter.acceptType(wood, {}));
    // The category narrows the filter on top of the edge rule: wood can still feed the colour
    // input but lies in category 2, so it is now refused.
    filter.setCategory(3);
    EXPECT_FALSE(filter.acceptType(wood, {}));
}

} // namespace
