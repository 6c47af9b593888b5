/*
 * Carries the product configuration between its scene chunk and the live model. Parsing the chunk
 * only yields a document and starts decoding its icons; load() later fills the model from both and
 * drops the document, and from then on the model is what counts. While a document is still
 * waiting, save() leaves the chunk alone, so the load has to come before edits can reach the
 * scene. The rest walks the loaded model to list the checked choices as nested metadata groups.
 */
#include "kscene/configurator/configuratormodule.h"

#include "kscene/bop/boptreebuild.h"
#include "kscene/bop/bopvariant.h"
#include "kscene/configurator/configuratordocument.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/engine/kmetadatawriter.h"
#include "vyrrender/core/vyrrender.h"

namespace Configurator {

Module::Module(std::shared_ptr<Model> model) : m_model(std::move(model))
{
    // Direct: the chunk is emptied inside the emitting call.
    QObject::connect(m_model.get(), &Model::saveEmptyConfiguration, m_model.get(), [this] { clearChunk(); },
                     Qt::DirectConnection);
}

Module::~Module()
{
    // The model is shared and can outlive the module, while the connected lambda holds this
    // module's address. The model is both sender and context of that connection, so it would not
    // end by itself when the module goes.
    if (m_model)
        QObject::disconnect(m_model.get(), &Model::saveEmptyConfiguration, m_model.get(), nullptr);
}

bool Module::parseChunk(KBinaryChunkRef chunk)
{
    m_document.reset();
    // Dropping a future from std::async waits for its thread if one is running, so no decoding of
    // the previous document goes on past this line.
    m_icons = {};
    if (!chunk.isValid())
        return false;
    m_chunkId = chunk.itemId();
    std::istringstream in = chunk.openStream();
    m_document = bop::parse(in);
    // A damaged configuration, or a newer program's: the scene opens without
    // one, and the chunk keeps its bytes for the next save. Said once,
    // though the viewer reads the chunk again after the load.
    if (!m_document && m_unreadChunk != m_chunkId) {
        vyr_critical("Failed loading the configurator chunk %u: the scene opens without its configuration\n",
                     m_chunkId);
        m_unreadChunk = m_chunkId;
    }
    // Here instead where no thread can start.
    if (m_document)
        m_icons = std::async(std::launch::async | std::launch::deferred, decodeIcons, iconTexts(*m_document));
    // Also true for a chunk that did not read: only an invalid reference counts as a failure here.
    return true;
}

bool Module::setup()
{
    emit m_model->hasConfiguration(hasConfiguration());
    return true;
}

bool Module::hasConfiguration() const
{
    // A waiting document answers first, because the model is not filled until load(). A product
    // list that is present but empty counts as no configuration.
    if (m_document) {
        const bop::List *list = m_document->findList("product_group_list");
        return list && list->size() > 0;
    }
    return m_model->root()->childCount() > 0;
}

void Module::loadFromScene()
{
    // load() emits modelLoaded while this runs; a listener that calls back in here returns at once
    // instead of loading a second time.
    if (m_loading)
        return;
    m_loading = true;
    KBinaryChunkRef chunk = findChunk(m_chunkId);
    if (chunk.isValid() && chunk.typeId() == kId) {
        // The engine's load parsed this chunk already; its icons are decoding.
        if (!m_document)
            parseChunk(chunk);
        load();
    }
    m_loading = false;
}

void Module::load()
{
    if (m_document) {
        IdRemap remap;
        remap.material = [this](uint32_t id) { return remappedMaterialId(id); };
        remap.item = [this](uint32_t id) { return remappedItemId(id); };
        // get() waits for the decoding to finish and leaves the future invalid, so the icons can
        // be taken once; a load without them works with an empty result.
        const DecodedIcons icons = m_icons.valid() ? m_icons.get() : DecodedIcons();
        readConfiguratorDocument(*m_document, *m_model, remap, &icons);
        m_document.reset();
    }
    m_model->disconnectSignals();
    emit m_model->modelLoaded();
    m_model->connectSignals();
}

bool Module::save()
{
    // A document not yet loaded means the chunk is newer than the model, and an empty model has
    // nothing to write; both leave the stored bytes as they are. Emptying the chunk is left to
    // clearChunk().
    if (m_document || m_model->root()->childCount() == 0)
        return true;
    const std::string bytes = writeConfiguratorDocument(*m_model);
    KBinaryChunkRef chunk = findChunk(m_chunkId);
    if (!chunk.isValid() || chunk.typeId() != kId) {
        chunk = addRootChunk();
        m_chunkId = chunk.itemId();
    }
    chunk.write(bytes);
    return true;
}

void Module::clearChunk()
{
    KBinaryChunkRef chunk = findChunk(m_chunkId);
    if (!chunk.isValid()) {
        chunk = addRootChunk();
        m_chunkId = chunk.itemId();
    }
    chunk.write(std::string());
}

void Module::shutdown()
{
    m_model->clear();
    m_document.reset();
    m_icons = {};
    m_unreadChunk = 0xFFFFFFFFu;
}

QList<MetaDataGroup> Module::activeConfiguration() const
{
    if (m_model->root()->childCount() == 0)
        return {};
    struct Visitor : ProductItemVisitor {
        explicit Visitor(MetaDataGroup *top) { stack.append(top); }
        MetaDataGroup *open(const char *key, const QString &value)
        {
            stack.last()->children.append({QLatin1String(key), value, {}});
            // The pointer into the list stays good while its group is on the stack: new entries
            // then go to that group's children, and the list holding it grows only after
            // walkChildren() has popped it.
            return &stack.last()->children.last();
        }
        void walkChildren(ProductItem *item, MetaDataGroup *group)
        {
            stack.append(group);
            for (int row = 0; row < item->childCount(); ++row)
                if (ProductItem *child = item->child(row))
                    child->accept(*this);
            stack.removeLast();
        }
        bool visit(Product *p) override
        {
            if (p->checked())
                walkChildren(p, open("Product", p->name()));
            // The visits walk the children themselves, to keep the stack in step, so they return
            // false to stop accept() from walking them again.
            return false;
        }
        bool visit(ProductOptionsGroup *g) override
        {
            walkChildren(g, open("ComponentGroup", g->name()));
            return false;
        }
        bool visit(ProductOption *o) override
        {
            if (o->checked())
                walkChildren(o, open("Component", o->name()));
            return false;
        }
        bool visit(MaterialGroup *g) override
        {
            walkChildren(g, open("MaterialGroup", g->name()));
            return false;
        }
        bool visit(MaterialOption *o) override
        {
            if (o->isChecked())
                open("Material", o->name());
            return false;
        }
        QList<MetaDataGroup *> stack;
    };
    MetaDataGroup top{QStringLiteral("ActiveConfiguration"), QStringLiteral("Configuration"), {}};
    Visitor visitor(&top);
    m_model->root()->accept(visitor);
    return {top};
}

namespace {

void writeGroup(metadata::KMetaDataWriter &writer, const MetaDataGroup &group)
{
    metadata::KMetaDataGroup scope(writer, group.key.toStdString(), group.value.toStdString());
    for (const MetaDataGroup &child : group.children)
        writeGroup(writer, child);
}

} // namespace

void Module::writeMetadata(metadata::KMetaDataWriter &writer)
{
    for (const MetaDataGroup &group : activeConfiguration())
        writeGroup(writer, group);
}

} // namespace Configurator
