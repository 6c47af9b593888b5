/*
 * Saves a configurator model as a tree of bop objects and lists, and fills a model from such a
 * tree. The writer streams straight from the model, while the reader looks fields up by name and
 * exact type, so an absent field leaves a value alone or skips an entry. Material and studio ids
 * pass through an IdRemap, and products are tied to model sets by name, so those sets must exist
 * before the read. Icons travel as Base64 PNG text, which iconTexts and decodeIcons can decode
 * ahead of the read. Colours may also come from a style sheet, searched with regular expressions.
 */
#include "kscene/configurator/configuratordocument.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "kscene/bop/bopvariant.h"
#include "kscene/bop/bopwriter.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "vyrrender/core/vyrrender.h"

namespace Configurator {

namespace {

constexpr uint8_t kKind = 1;

// ---- writing

void begin(bop::Writer &w, const char *type) { bop::writeObjectBegin(w, kKind, type); }
// Closes what begin opened. Nothing tracks the nesting, so the loops below skip null entries
// before they call begin, never between begin and end.
void end(bop::Writer &w) { w.stream().put('}'); }
// The name goes out as a length and then its bytes, without a terminator. A value has to follow
// directly, as the bracket does in listBegin.
void key(bop::Writer &w, const char *k)
{
    bop::writeLength(w, std::char_traits<char>::length(k));
    w.stream() << k;
}
void listBegin(bop::Writer &w, const char *k)
{
    key(w, k);
    w.stream().put('[');
}
void listEnd(bop::Writer &w) { w.stream().put(']'); }
// UTF-8 here matches QString::fromStdString in getString, so names outside ASCII survive a save
// and a load.
void text(bop::Writer &w, const char *k, const QString &value) { bop::writeStringField(w, k, value.toUtf8().toStdString()); }

// Base64 of the PNG; empty when it does not encode.
QByteArray pngBase64(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QByteArray();
    QByteArray bytes;
    // The buffer writes into bytes, so the PNG is complete there once save returns true.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.toImage().save(&buffer, "PNG"))
        return QByteArray();
    return bytes.toBase64();
}

// Gives a null image for text that holds no readable PNG. The result is a QImage rather than a
// QPixmap, so decoding is not tied to the GUI thread.
QImage imageFromBase64(const std::string &text)
{
    QImage image;
    if (!image.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(text)), "PNG"))
        return QImage();
    return image;
}

// Stores just the names of the groups, in their present order. On reading, the list is used to
// order an item's groups, not to create them.
void writeMaterialGroups(bop::Writer &w, ProductItem *item)
{
    listBegin(w, "material_group_list");
    for (MaterialGroup *group : item->allMaterialGroups()) {
        begin(w, "material_group_object");
        text(w, "material_group", group->name());
        end(w);
    }
    listEnd(w);
}

// An item without a model set is written with an empty name. The reader accepts that for an option
// but still needs a set for a product.
QString modelSetName(ProductItem *item)
{
    KModelSetNode *set = item->modelSet();
    return set ? set->name() : QString();
}

// The reader drops an option that lacks name, scene_set or checked, so these three are written
// unconditionally, even when the name of the set is empty.
void writeProductOption(bop::Writer &w, ProductOption *option)
{
    begin(w, "product_option");
    text(w, "name", option->name());
    text(w, "scene_set", modelSetName(option));
    bop::writeBoolField(w, "checked", option->checked());
    writeMaterialGroups(w, option);
    end(w);
}

void writeProductOptionsGroup(bop::Writer &w, ProductOptionsGroup *group)
{
    begin(w, "product_options_group");
    text(w, "name", group->name());
    listBegin(w, "product_option_list");
    for (ProductOption *option : group->options())
        writeProductOption(w, option);
    listEnd(w);
    end(w);
}

// Nests the product's option groups, and their options, inside the product object. As with an
// option, the reader needs name, scene_set and checked to be present.
void writeProduct(bop::Writer &w, Product *product)
{
    begin(w, "product");
    text(w, "name", product->name());
    text(w, "scene_set", modelSetName(product));
    bop::writeBoolField(w, "checked", product->checked());
    writeMaterialGroups(w, product);
    // The full list: groups the mode hides are kept as well.
    listBegin(w, "product_options_group_list");
    for (ProductOptionsGroup *group : product->allComponentGroups())
        writeProductOptionsGroup(w, group);
    listEnd(w);
    end(w);
}

// Each set holds the ids of its multi-materials and then its ways; a way is a named list of pairs
// that picks one sub-material for a multi-material.
void writeMaterialSets(bop::Writer &w, MaterialSets &sets)
{
    listBegin(w, "material_set_list");
    for (const QString &name : sets.materialSetNames()) {
        const MaterialSetPtr set = sets.materialSet(name);
        if (!set)
            continue;
        begin(w, "material_set");
        text(w, "material_set_name", set->name());
        listBegin(w, "multi_material_list");
        for (const int32_t id : set->multiMaterialIds()) {
            begin(w, "material_id");
            // The cast keeps the bits, so an id of -1 would be stored as 4294967295. The reader
            // asks for a uint32 and casts back to int32_t after remapping.
            bop::writeUInt32Field(w, "id", uint32_t(id));
            end(w);
        }
        listEnd(w);
        listBegin(w, "material_way_list");
        for (const QString &wayName : set->materialWayNames()) {
            const MaterialWayPtr way = set->materialWay(wayName);
            if (!way)
                continue;
            begin(w, "material_way");
            text(w, "name", way->name());
            // Without an icon the field is left out altogether, and the reader then leaves the
            // way's icon unset.
            const QByteArray icon = pngBase64(way->icon());
            if (!icon.isEmpty())
                bop::writeStringField(w, "icon", icon.toStdString());
            // The same key as the set's own list above, but with other contents: there the
            // elements carry one id, here they carry id and sub_id. The enclosing object tells
            // them apart.
            listBegin(w, "multi_material_list");
            for (const auto &entry : way->subMaterials()) {
                if (!entry.first)
                    continue;
                begin(w, "multi_material");
                bop::writeUInt32Field(w, "id", uint32_t(entry.first->materialId().value));
                bop::writeUInt32Field(w, "sub_id", uint32_t(entry.second.value));
                end(w);
            }
            listEnd(w);
            end(w);
        }
        listEnd(w);
        end(w);
    }
    listEnd(w);
}

// ---- reading

bool getString(const bop::Object &o, const char *k, QString &out)
{
    std::string s;
    if (!o.getString(k, s))
        return false;
    out = QString::fromStdString(s);
    return true;
}

// The type looked for is taken from the variable passed in, and it must equal the stored type;
// nothing is converted. An int32 variable finds nothing in a field stored as uint8. The check also
// has to precede the static_cast, which would otherwise read the wrong class. On failure out is
// untouched, so callers can preload a default or keep the current value.
template <class T>
bool getValue(const bop::Object &o, const char *k, T &out)
{
    const bop::Variant *v = o.find(k);
    if (!v || v->isArray || v->valueType != bop::valueTypeOf<T>)
        return false;
    out = T(static_cast<const bop::VariantValue<T> *>(v)->value());
    return true;
}

// Same contract as getValue, but matched against BoolType: a number stored under the key does not
// count as a bool, and out keeps its value on failure.
bool getBool(const bop::Object &o, const char *k, bool &out)
{
    const bop::Variant *v = o.find(k);
    if (!v || v->isArray || v->valueType != bop::BoolType)
        return false;
    out = static_cast<const bop::VariantValue<bool> *>(v)->value() != 0;
    return true;
}

// Calls f for each element of the list that is an object.
template <class F>
void forEachObject(const bop::Object &o, const char *k, F &&f)
{
    // An absent list acts like an empty one here. Callers that must tell the two apart, as
    // loadIcons does, test findList themselves.
    const bop::List *list = o.findList(k);
    if (!list)
        return;
    for (const bop::VariantPtr &element : *list)
        if (const bop::Object *child = element ? element->asObject() : nullptr)
            f(*child);
}

// Keeps the order of the document, which is what the list is for; an entry without a name is
// passed over.
QStringList materialGroupNames(const bop::Object &o)
{
    QStringList names;
    forEachObject(o, "material_group_list", [&names](const bop::Object &g) {
        QString name;
        if (getString(g, "material_group", name))
            names.append(name);
    });
    return names;
}

// State for one read. It holds references and a borrowed icon table, so the model, the remap and
// the table must outlive it. icons may be null, in which case pictures are decoded as they are
// met.
struct Reader {
    Model &model;
    const IdRemap &remap;
    const DecodedIcons *icons;

    QPixmap iconPixmap(const std::string &text) const
    {
        // A null image makes a null pixmap.
        const auto found = icons ? icons->find(text) : DecodedIcons::const_iterator();
        // The table is keyed by the Base64 text itself, and a text it lacks is decoded on the
        // spot. The test of icons must come first: without a table, found is an iterator that
        // belongs to no container and may not be compared.
        return QPixmap::fromImage(icons && found != icons->end() ? found->second : imageFromBase64(text));
    }

    // Null covers three cases alike: no scene manager, no model set manager, or no set of that
    // name. Callers treat them all as a missing set.
    KModelSetNode *modelSetByName(const QString &name) const
    {
        vyrScene_manager *manager = model.sceneManager();
        return manager && manager->modelSetManager() ? manager->modelSetManager()->modelSetByName(name) : nullptr;
    }

    void loadMaterialSets(const bop::Object &root)
    {
        // The present sets go even when the document has no material_set_list, so reading replaces
        // them and does not merge.
        model.materialSets().clear();
        forEachObject(root, "material_set_list", [this](const bop::Object &s) {
            QString name;
            if (!getString(s, "material_set_name", name))
                return;
            const MaterialSetPtr set = model.materialSets().addMaterialSet(name);
            forEachObject(s, "multi_material_list", [this, &set](const bop::Object &m) {
                uint32_t id = 0;
                if (!getValue(m, "id", id))
                    return;
                // Stored ids are those of the saved scene, so they are translated before the
                // lookup. The value 0xFFFFFFFF from the remap means there is no material to look
                // up, and the entry is skipped.
                const uint32_t mapped = remap.material(id);
                if (mapped == 0xFFFFFFFFu)
                    return;
                MultiMaterial *graph = model.multiMaterials().graph(vyr::MaterialId(int32_t(mapped)));
                // Only a graph that is a multi-material joins the set; an id that now leads to a
                // plain material is passed over without a warning.
                if (graph && graph->isMultiMaterial() && set)
                    set->addMultiMaterial(graph);
            });
            forEachObject(s, "material_way_list", [this, &set](const bop::Object &wo) {
                QString wayName;
                if (!getString(wo, "name", wayName) || !set)
                    return;
                const MaterialWayPtr way = set->addMaterialWay(wayName);
                std::string icon;
                if (way && wo.getString("icon", icon)) {
                    const QPixmap pixmap = iconPixmap(icon);
                    // A picture that failed to decode must not replace the icon the way already
                    // has.
                    if (!pixmap.isNull())
                        way->setIcon(pixmap);
                }
                forEachObject(wo, "multi_material_list", [this, &way](const bop::Object &pair) {
                    uint32_t id = 0, sub = 0;
                    // A pair is useless with one half missing, so both ids must be present. They
                    // go through the remap separately, the first to find the graph and the second
                    // to name the sub-material chosen in it.
                    if (!way || !getValue(pair, "id", id) || !getValue(pair, "sub_id", sub))
                        return;
                    MultiMaterial *graph = model.multiMaterials().graph(vyr::MaterialId(int32_t(remap.material(id))));
                    if (graph)
                        way->setSubMaterial(graph, vyr::MaterialId(int32_t(remap.material(sub))));
                });
            });
        });
    }

    void loadProductOptions(ProductOptionsGroup *group, const bop::Object &g)
    {
        forEachObject(g, "product_option_list", [this, group](const bop::Object &o) {
            QString name, setName;
            bool checked = false;
            if (!getString(o, "name", name) || !getString(o, "scene_set", setName) || !getBool(o, "checked", checked))
                return;
            // An empty set name is a valid option that shows no model set. A name that finds
            // nothing is different: with "Wheels" stored and no such set in the scene, the option
            // is dropped with a warning.
            KModelSetNode *set = setName.isEmpty() ? nullptr : modelSetByName(setName);
            if (!setName.isEmpty() && !set) {
                vyr_warning("Configurator: component \"%s\" dropped, its model set \"%s\" is missing\n",
                            name.toUtf8().constData(), setName.toUtf8().constData());
                return;
            }
            ProductOption *option = model.addProductOption(name, set, group);
            option->setChecked(checked);
            // Runs after the option exists, since it only arranges groups by the stored names. An
            // empty list is passed on as well.
            option->orderMaterialGroups(materialGroupNames(o));
        });
    }

    void loadProductOptionsGroups(Product *product, const bop::Object &p)
    {
        forEachObject(p, "product_options_group_list", [this, product](const bop::Object &g) {
            QString name;
            if (!getString(g, "name", name))
                return;
            // The group is created even when its option list is missing or each option in it is
            // dropped, so it can end up empty.
            loadProductOptions(model.addProductOptionsGroup(name, product), g);
        });
    }

    void loadProducts(ProductGroup *parent, const bop::Object &group)
    {
        forEachObject(group, "product_list", [this, parent](const bop::Object &p) {
            QString name, setName;
            bool checked = false;
            if (!getString(p, "name", name) || !getString(p, "scene_set", setName) || !getBool(p, "checked", checked))
                return;
            // Unlike an option, a product gets no exemption for an empty set name. If the lookup
            // fails, the return below also leaves out the product's option groups, because they
            // are loaded only after the product is made.
            KModelSetNode *set = modelSetByName(setName);
            if (!set) {
                vyr_warning("Configurator: product \"%s\" dropped, its model set \"%s\" is missing\n",
                            name.toUtf8().constData(), setName.toUtf8().constData());
                return;
            }
            Product *product = model.addProduct(name, set, parent);
            product->setChecked(checked);
            product->orderMaterialGroups(materialGroupNames(p));
            loadProductOptionsGroups(product, p);
        });
    }

    // Fields missing from the document keep what the model holds at this moment; nothing is reset
    // to a default first.
    void loadLayout(const bop::Object &root)
    {
        LayoutSettings &l = model.layoutSettings();
        // Goes through a uint8_t since getValue takes the wanted type from its variable, and the
        // writer stores configMode as a uint8.
        uint8_t mode = 0;
        if (getValue(root, "configMode", mode))
            l.configMode = mode;
        getValue(root, "style", l.style);
        getValue(root, "menuLayout", l.menuLayout);
        getValue(root, "touchUIHeight", l.touchUIHeight);
        getBool(root, "hideToolBar", l.hideToolBar);
        getBool(root, "showExitButton", l.showExitButton);
        getBool(root, "showAutoHideButton", l.showAutoHideButton);
        getBool(root, "showScreenshotButton", l.showScreenshotButton);
        getValue(root, "maxSamples", l.maxSamples);
        getValue(root, "materialIconRelativeSize", l.materialIconRelativeSize);
        getValue(root, "modelIconRelativeSize", l.modelIconRelativeSize);
        getValue(root, "studioIconRelativeSize", l.studioIconRelativeSize);
        getString(root, "parentTabName", l.parentTabName);
        getString(root, "componentTabName", l.componentTabName);
        getString(root, "studioTabName", l.studioTabName);
        getBool(root, "showSingleTopLevelTitles", l.showSingleTopLevelTitles);
        getBool(root, "thumbnailText", l.thumbnailText);
        QString legacy;
        // The style sheet comes before the single colour fields, so a field wins over it: with
        // both present, a COLOR_TITLE_TEXT field replaces the colour found in the sheet.
        if (getString(root, "stylesheet", legacy) && !legacy.isEmpty())
            parseLegacyStyleSheet(legacy, l.colors);
        // The keys of the map decide what is looked up, including keys the style sheet has just
        // added. A colour field whose key is not in the map is ignored.
        for (auto it = l.colors.begin(); it != l.colors.end(); ++it) {
            QString value;
            if (getString(root, it.key().toLatin1().constData(), value))
                it.value().setNamedColor(value);
        }
        // Sizes work the same way: only keys already in the map are read, and a missing field
        // keeps its present size.
        for (auto it = l.sizes.begin(); it != l.sizes.end(); ++it)
            getValue(root, it.key().toLatin1().constData(), it.value());
    }

    void loadIcons(const bop::Object &root)
    {
        LayoutSettings &l = model.layoutSettings();
        // Tells an absent list from an empty one. Absent leaves the stored icons alone, while
        // empty clears them.
        if (root.findList("material_sphere_list")) {
            l.materialIcons.clear();
            forEachObject(root, "material_sphere_list", [this, &l](const bop::Object &o) {
                QString name;
                std::string icon;
                // Also passes over the empty objects the writer leaves for icons it could not
                // encode.
                if (!getString(o, "name", name) || !o.getString("icon", icon))
                    return;
                const QPixmap pixmap = iconPixmap(icon);
                if (!pixmap.isNull())
                    l.materialIcons[name] = pixmap;
            });
            // Every option, also those under groups the mode hides.
            const QMap<QString, QPixmap> table = l.materialIcons;
            walkAll(model.root(), [&table](ProductItem *item) {
                MaterialGroup *group = item->toMaterialGroup();
                if (!group)
                    return;
                for (MaterialOption *option : group->options()) {
                    // The key joins group and option with a colon, "Body:Red" for option Red in
                    // group Body, and must match the prefix the writer builds. Options without an
                    // entry keep their icon.
                    const auto found = table.constFind(group->name() + QLatin1Char(':') + option->name());
                    if (found != table.constEnd())
                        option->setIcon(found.value());
                }
            });
        }
        getValue(root, "studio_selection", l.studio_selection);
        if (root.findList("studio_list")) {
            l.studioIcons.clear();
            forEachObject(root, "studio_list", [this, &l](const bop::Object &o) {
                uint32_t id = 0;
                if (!getValue(o, "studio_id", id))
                    return;
                std::string icon;
                // Stays null when the icon is missing or unreadable, and is stored all the same,
                // so the studio keeps its place in the map. Material icons differ: there a null
                // pixmap is dropped.
                QPixmap pixmap;
                if (o.getString("icon", icon))
                    pixmap = iconPixmap(icon);
                // The key is the remapped id. Should two stored ids lead to the same item, the
                // later entry replaces the earlier one.
                l.studioIcons[int32_t(remap.item(id))] = pixmap;
            });
        }
    }
};

} // namespace

std::string writeConfiguratorDocument(Model &model)
{
    std::ostringstream out;
    bop::Writer w(out);
    begin(w, "configurator");
    writeMaterialSets(w, model.materialSets());
    // Writes exactly one group, the root. The reader accepts several: each named one sets the root
    // name again, and their products gather under the same root.
    listBegin(w, "product_group_list");
    begin(w, "product_group");
    text(w, "name", model.rootName());
    listBegin(w, "product_list");
    for (Product *product : model.root()->products())
        writeProduct(w, product);
    listEnd(w);
    end(w);
    listEnd(w);

    const LayoutSettings &l = model.layoutSettings();
    // The integer width chosen for a field is part of the format, because getValue refuses any
    // other type. Changing one here without the reader's variable makes the field silently unread.
    bop::writeUInt8Field(w, "configMode", l.configMode);
    bop::writeInt32Field(w, "style", l.style);
    bop::writeInt32Field(w, "menuLayout", l.menuLayout);
    bop::writeInt32Field(w, "touchUIHeight", l.touchUIHeight);
    bop::writeBoolField(w, "hideToolBar", l.hideToolBar);
    bop::writeBoolField(w, "showExitButton", l.showExitButton);
    bop::writeBoolField(w, "showAutoHideButton", l.showAutoHideButton);
    bop::writeBoolField(w, "showScreenshotButton", l.showScreenshotButton);
    bop::writeInt32Field(w, "maxSamples", l.maxSamples);
    bop::writeInt32Field(w, "materialIconRelativeSize", l.materialIconRelativeSize);
    bop::writeInt32Field(w, "modelIconRelativeSize", l.modelIconRelativeSize);
    bop::writeInt32Field(w, "studioIconRelativeSize", l.studioIconRelativeSize);
    text(w, "parentTabName", l.parentTabName);
    text(w, "componentTabName", l.componentTabName);
    text(w, "studioTabName", l.studioTabName);
    bop::writeBoolField(w, "showSingleTopLevelTitles", l.showSingleTopLevelTitles);
    bop::writeBoolField(w, "thumbnailText", l.thumbnailText);
    // Colours and sizes sit beside the fixed fields in the top-level object under their own map
    // keys, so a key must not equal one of the fixed names.
    for (auto it = l.colors.constBegin(); it != l.colors.constEnd(); ++it)
        bop::writeStringField(w, it.key().toLatin1().constData(),
                              LayoutSettings::colorText(it.value()).toStdString());
    for (auto it = l.sizes.constBegin(); it != l.sizes.constEnd(); ++it)
        bop::writeKeyedValue(w, it.key().toLatin1().toStdString(), int32_t(it.value()));

    // The icons of every option, also those the mode hides.
    QMap<QByteArray, QPixmap> icons;
    walkAll(model.root(), [&icons](ProductItem *item) {
        MaterialGroup *group = item->toMaterialGroup();
        if (!group)
            return;
        // Icons are keyed by group and option name only. The same pair under two products gives
        // one entry, with the last non-null icon the walk meets, and the sorted map makes the
        // output order independent of the tree.
        const QByteArray prefix = group->name().toUtf8() + ':';
        for (MaterialOption *option : group->options())
            if (!option->icon().isNull())
                icons[prefix + option->name().toUtf8()] = option->icon();
    });
    listBegin(w, "material_sphere_list");
    for (auto it = icons.constBegin(); it != icons.constEnd(); ++it) {
        begin(w, "material_sphere");
        const QByteArray icon = pngBase64(it.value());
        // The object is already open at this point, so an icon that does not encode leaves an
        // empty object behind, which the reader skips for want of a name.
        if (!icon.isEmpty()) {
            bop::writeStringField(w, "name", it.key().toStdString());
            bop::writeStringField(w, "icon", icon.toStdString());
        }
        end(w);
    }
    listEnd(w);

    bop::writeInt32Field(w, "studio_selection", l.studio_selection);
    listBegin(w, "studio_list");
    for (auto it = l.studioIcons.constBegin(); it != l.studioIcons.constEnd(); ++it) {
        begin(w, "studio_item");
        bop::writeUInt32Field(w, "studio_id", uint32_t(it.key()));
        // Only the icon is optional; studio_id has been written by now, so a studio without a
        // picture is still listed.
        const QByteArray icon = pngBase64(it.value());
        if (!icon.isEmpty())
            bop::writeStringField(w, "icon", icon.toStdString());
        end(w);
    }
    listEnd(w);
    if (ScriptSettings *scripts = model.scriptSettings()) {
        text(w, "selection_changed_script", scripts->selectionChangedScript());
        text(w, "screenshot_script", scripts->screenshotScript());
    }
    end(w);
    return out.str();
}

// Collects the "icon" string of each object in the tree, whatever its type or depth, so the icons
// of ways, materials and studios are found without knowing the layout of the document.
std::vector<std::string> iconTexts(const bop::Object &root)
{
    std::vector<std::string> texts;
    // An explicit stack replaces recursion. It holds borrowed pointers into the tree, so the root
    // must stay alive and unchanged during the walk.
    std::vector<const bop::Variant *> open{&root};
    while (!open.empty()) {
        const bop::Variant *value = open.back();
        open.pop_back();
        if (const bop::List *list = value->asList()) {
            for (const bop::VariantPtr &element : *list)
                if (element)
                    open.push_back(element.get());
        } else if (const bop::Object *object = value->asObject()) {
            std::string text;
            if (object->getString("icon", text))
                texts.push_back(std::move(text));
            // Plain values are pushed too; they are neither list nor object, so they fall through
            // when popped.
            for (const bop::Object::Field &field : *object)
                if (field.second)
                    open.push_back(field.second.get());
        }
    }
    // std::unique removes only neighbouring duplicates, hence the sort: b, a, b becomes a, b, b
    // and then a, b. An icon used in several places is thus decoded once.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// Uses QImage alone, so it does not need the GUI thread as QPixmap does. A text that fails to
// decode is stored with a null image, and iconPixmap then finds that entry instead of trying
// again.
DecodedIcons decodeIcons(const std::vector<std::string> &texts)
{
    DecodedIcons icons;
    for (const std::string &text : texts)
        icons.emplace(text, imageFromBase64(text));
    return icons;
}

void readConfiguratorDocument(const bop::Object &root, Model &model, const IdRemap &remap, const DecodedIcons *icons)
{
    Reader reader{model, remap, icons};
    // Order matters further down: loadIcons hands pictures to the options it meets while walking
    // the tree, so the products have to be loaded before it.
    reader.loadMaterialSets(root);
    forEachObject(root, "product_group_list", [&](const bop::Object &group) {
        QString name;
        if (!getString(group, "name", name))
            return;
        // Products are added below the model's root as they come. Of the product tree, nothing is
        // cleared here, whereas loadMaterialSets empties its own container first.
        model.setRootName(name);
        reader.loadProducts(model.root(), group);
    });
    reader.loadLayout(root);
    reader.loadIcons(root);
    if (ScriptSettings *scripts = model.scriptSettings()) {
        QString path;
        // path is shared by both lookups. Each setter runs only after its own lookup succeeds, so
        // a missing second script does not receive the first one's path.
        if (getString(root, "selection_changed_script", path))
            scripts->setSelectionChangedScript(path);
        if (getString(root, "screenshot_script", path))
            scripts->setScreenshotScript(path);
    }
}

// ---- colours

int parseColorComponent(const QString &text, bool *ok)
{
    bool converted = false;
    int value = 0;
    if (text.contains(QLatin1Char('%'))) {
        QString digits = text;
        digits.remove(QLatin1Char('%'));
        const int n = digits.toInt(&converted, 10);
        // Scales a percentage to 0..255 and rounds to nearest: 50% gives 127.5 + 0.5, so 128, and
        // 20% gives 51. The range is not checked here, so 150% yields 383 and the caller has to
        // reject it.
        value = int(std::floor(float(n) / 100.0f * 255.0f + 0.5f));
    } else {
        value = text.toInt(&converted, 10);
    }
    // ok may be null. When the text is not a number, toInt yields 0, so only this flag separates a
    // failure from a real 0.
    if (ok)
        *ok = converted;
    return value;
}

QColor parseCssColor(const QString &text)
{
    // Qt's own parser goes first and handles names such as "red" and the "#rrggbb" forms. What it
    // refuses is tried as rgba(...) and then rgb(...), and an invalid QColor reports failure.
    QColor named;
    named.setNamedColor(text);
    if (named.isValid())
        return named;
    // Reads captures 1 to n, since capture 0 is the whole match. One component that is no number
    // or lies outside 0..255 rejects the entire colour.
    auto components = [](const QRegularExpressionMatch &m, int n, int *out) {
        for (int i = 0; i < n; ++i) {
            bool ok = false;
            out[i] = parseColorComponent(m.captured(i + 1), &ok);
            if (!ok || out[i] < 0 || out[i] > 255)
                return false;
        }
        return true;
    };
    // The components consist of digits and percent signs only. Alpha uses the same scale as the
    // colours, so rgba(0, 0, 0, 50%) and rgba(0, 0, 0, 128) both give an alpha of 128.
    static const QRegularExpression rgba(QStringLiteral(
        R"(rgba\(\s*([0-9%]+)\s*,\s*([0-9%]+)\s*,\s*([0-9%]+)\s*,\s*([0-9%]+)\s*\))"));
    static const QRegularExpression rgb(
        QStringLiteral(R"(rgb\(\s*([0-9%]+)\s*,\s*([0-9%]+)\s*,\s*([0-9%]+)\s*\))"));
    int c[4] = {0, 0, 0, 255};
    QRegularExpressionMatch m = rgba.match(text);
    if (m.hasMatch())
        return components(m, 4, c) ? QColor(c[0], c[1], c[2], c[3]) : QColor();
    m = rgb.match(text);
    if (m.hasMatch())
        return components(m, 3, c) ? QColor(c[0], c[1], c[2], 255) : QColor();
    return QColor();
}

namespace {

// Ties a style sheet pattern to a colour key. Capture 1 must be the colour text. fallback, when
// not null, names the key whose colour is copied if the pattern yields none.
struct LegacyRule {
    const char *pattern;
    const char *key;
    const char *fallback;
};

// The [^}]* parts keep a search inside one pair of braces and are greedy, so the last of repeated
// declarations wins: in "QFrame#PresentationMode { background:red; background:blue; }" the first
// rule captures "blue". The capture is lazy and stops at the next semicolon, so a declaration
// without one is not found.
constexpr LegacyRule kLegacyRules[] = {
    {R"(QFrame#PresentationMode\s*{[^}]*background:(.+?);)", "COLOR_PANEL_BACKGROUND", nullptr},
    {R"(QFrame#PresentationModeDivider\s*{[^}]background:(.+?);)", "COLOR_PANEL_BORDER", nullptr},
    {R"(QTabWidget#PresentationMode\s+QTabBar::tab\s*{[^}]*color:(.+?);)", "COLOR_TITLE_TEXT", nullptr},
    {R"(QTabWidget#PresentationMode\s+QTabBar::tab\s*{[^}]*background:(.+?);)", "COLOR_TITLE_BACKGROUND", nullptr},
    {R"(QTabWidget#PresentationMode\s+QTabBar::tab:selected\s*{[^}]*color:(.*?);)", "COLOR_TITLE_TEXT_SELECTED",
     "COLOR_TITLE_TEXT"},
    {R"(QTabWidget#PresentationMode\s+QTabBar::tab:selected\s*{[^}]*background:(.+?);)",
     "COLOR_TITLE_BACKGROUND_SELECTED", nullptr},
    {R"(QTabWidget#PresentationMode\s+QTabBar::tab:hover\s*{[^}]*color:(.+?);)", "COLOR_TITLE_TEXT_HOVER", nullptr},
    {R"(QTabWidget#PresentationMode\s+QTabBar::tab:hover\s*{[^}]*background:(.+?);)", "COLOR_TITLE_BACKGROUND_HOVER",
     nullptr},
    {R"(QListWidget#PresentationMode:item:selected\s*{[^}]*background:(.+?);)", "COLOR_THUMBNAIL_BACKGROUND_SELECTED",
     nullptr},
    {R"(QListWidget#PresentationMode:item:selected\s*{[^}]*color:(.+?);)", "COLOR_THUMBNAIL_TEXT_SELECTED", nullptr},
    {R"(QListWidget#PresentationMode:item:selected\s*{[^}]*border-color:(.+?);)", "COLOR_THUMBNAIL_BORDER_SELECTED",
     nullptr},
    {R"(QListWidget#PresentationMode\s*{[^}]*background:(.+?);)", "COLOR_THUMBNAIL_BACKGROUND", nullptr},
    {R"(QListWidget#PresentationMode\s*{[^}]*color:(.+?);)", "COLOR_THUMBNAIL_TEXT", nullptr},
    {R"(QListWidget#PresentationMode:item:hover:!selected\s*{[^}]*background:(.+?);)",
     "COLOR_THUMBNAIL_BACKGROUND_HOVER", nullptr},
    {R"(QListWidget#PresentationMode:item:hover:!selected\s*{[^}]*border-color:(.+?);)",
     "COLOR_THUMBNAIL_BORDER_HOVER", nullptr},
    {R"(QScrollBar#PresentationMode:vertical\s*{[^}]*background:(.+?);)", "COLOR_SCROLLBAR_BACKGROUND", nullptr},
    {R"(QScrollBar#PresentationMode::handle:vertical\s*{[^}]*background:(.+?);)", "COLOR_SCROLLBAR_HANDLE", nullptr},
};

// For these borders, no match in the sheet means no visible border. Other keys keep the colour
// they had.
bool becomesTransparentWhenMissing(const QString &key)
{
    return key == QLatin1String("COLOR_PANEL_BORDER") || key == QLatin1String("COLOR_THUMBNAIL_BORDER_HOVER") ||
           key == QLatin1String("COLOR_THUMBNAIL_BORDER_SELECTED");
}

// One expression per rule, compiled once: compiling them took most of
// reading a document.
const std::vector<QRegularExpression> &legacyRuleExpressions()
{
    // Holds one expression per table row, in table order; parseLegacyStyleSheet relies on that
    // when it uses one index for both.
    static const std::vector<QRegularExpression> expressions = [] {
        std::vector<QRegularExpression> list;
        for (const LegacyRule &rule : kLegacyRules)
            list.emplace_back(QLatin1String(rule.pattern), QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    return expressions;
}

} // namespace

void parseLegacyStyleSheet(const QString &styleSheet, QMap<QString, QColor> &colors)
{
    const std::vector<QRegularExpression> &expressions = legacyRuleExpressions();
    // Marks the rules that have set their colour. A rule left unmarked keeps the map's colour
    // unless it has a fallback.
    bool matched[std::size(kLegacyRules)] = {};
    for (size_t i = 0; i < std::size(kLegacyRules); ++i) {
        const LegacyRule &rule = kLegacyRules[i];
        const QString key = QLatin1String(rule.key);
        const QRegularExpressionMatch m = expressions[i].match(styleSheet);
        if (m.hasMatch()) {
            // Trimmed because the capture starts right after the colon: "color: red;" yields "
            // red". If the text is no colour, the rule stays unmarked and the border rules do not
            // turn transparent, as that happens only without a match.
            const QColor c = parseCssColor(m.captured(1).trimmed());
            if (c.isValid()) {
                colors[key] = c;
                matched[i] = true;
            }
        } else if (becomesTransparentWhenMissing(key)) {
            colors[key] = QColor(0, 0, 0, 0);
            matched[i] = true;
        }
    }
    // A second pass, so the fallback's own colour is settled wherever its row stands in the table.
    // A sheet that gives tabs white text and says nothing about selected ones sets
    // COLOR_TITLE_TEXT_SELECTED to white too, replacing what the map held.
    for (size_t i = 0; i < std::size(kLegacyRules); ++i)
        if (!matched[i] && kLegacyRules[i].fallback)
            colors[QLatin1String(kLegacyRules[i].key)] = colors[QLatin1String(kLegacyRules[i].fallback)];
}

} // namespace Configurator
