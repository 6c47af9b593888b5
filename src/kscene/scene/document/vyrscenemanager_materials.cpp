// The scene manager's material queries: materials in use, parts by
// material, name mappings, materials re-applied after an import, and the
// locking of hidden objects.
#include <QtCore/QRegularExpression>

#include "kscene/materialgraph/core/imaterialmanager.h"
#include "kscene/scene/commands/kmaterialcommands.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/scene/nodes/kpartnode.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrrender/scene/vyrmaterialfind.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

constexpr uint32_t kFlaggedMaterialBit = 0x10;

// The first entry that equals the name, letter case aside. The name is
// taken literally: material names are full of pattern characters.
int findLibraryEntry(const QStringList &entries, const QString &name)
{
    // Escaping keeps a name such as "Paint (Red)" from being read as a group, and anchoring makes
    // the whole entry count: "paint (red)" matches, "Paint (Red) 2" does not.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(QRegularExpression::escape(name)),
                                     QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < entries.size(); ++i)
        if (pattern.match(entries.at(i)).hasMatch())
            return i;
    return -1;
}

// The full name first; then the second field of a name with four ':' or
// the first field of one with three.
int searchLibrary(const QStringList &entries, const QString &name)
{
    // A shortened name is tried only after the full one has missed. "lib:Paint:a:b:c" has four
    // colons, so field 1, "Paint", is looked up; "Paint:a:b:c" has three, so field 0 gives the
    // same "Paint". With any other number of colons the first miss is final.
    int found = findLibraryEntry(entries, name);
    const int colons = name.count(QLatin1Char(':'));
    if (found < 0 && colons == 4)
        found = findLibraryEntry(entries, name.section(QLatin1Char(':'), 1, 1));
    if (found < 0 && colons == 3)
        found = findLibraryEntry(entries, name.section(QLatin1Char(':'), 0, 0));
    return found;
}

vyrMaterial *engineMaterial(vyrScene *scene, vyr::MaterialId id)
{
    // An invalid id is answered here with null and does not reach the engine lookup, so callers
    // need only one null test.
    return id.isValid() ? vyr_material_get(scene, uint32_t(id.value)) : nullptr;
}

// A live part with an engine object and an existing engine material.
vyrMaterial *materialOfLivePart(vyrScene *scene, KNode *node)
{
    // An engine object id of -1 marks a node with no object in the engine. Null therefore covers a
    // deleted node, one without an engine object and one without a material, and callers cannot
    // tell these apart.
    if (node->isDeleted() || node->engineObjectId() == -1)
        return nullptr;
    return engineMaterial(scene, node->materialId());
}

} // namespace

// Walks the given nodes, or the whole tree from the root when the list is empty, and gathers the
// material ids of the parts it meets. With includeInactive the walk also enters deleted groups and
// model sets, so live parts inside them count too.
vyr::SortedSet<vyr::MaterialId> vyrScene_manager::get_materials_in_use(bool includeInactive,
                                                                      const std::vector<KNode *> &nodes) const
{
    class KNodeMaterialCollector : public KNodeVisitor {
    public:
        explicit KNodeMaterialCollector(bool includeInactive) : m_includeInactive(includeInactive)
        {
            materials.reserve(8);
        }
        bool visitPart(KNode *node) override
        {
            // This test does not depend on includeInactive: a part that is itself deleted adds
            // nothing, even when the walk was let into its deleted group.
            if (!node->isDeleted() && node->materialId().isValid())
                materials.insert(node->materialId());
            return false;
        }
        bool visitGroup(KNode *node) override { return enter(node); }
        bool visitModelSet(KNode *node) override { return enter(node); }

        vyr::SortedSet<vyr::MaterialId> materials;

    private:
        bool enter(KNode *node) const { return m_includeInactive || !node->isDeleted(); }
        bool m_includeInactive;
    };

    KNodeMaterialCollector collector(includeInactive);
    if (nodes.empty()) {
        if (m_root)
            m_root->accept(collector);
    } else {
        for (KNode *node : nodes)
            if (node)
                node->accept(collector);
    }
    return collector.materials;
}

// Collects nodes in the order the walk meets them, starting at the root. Parts qualify by material
// alone, groups only with IncludeGroups, and model sets are walked through but not returned
// themselves.
std::vector<KNode *> vyrScene_manager::get_nodes_with_materials(const std::set<vyr::MaterialId> &materials,
                                                               int flags) const
{
    class KNodeMaterialCollector : public KNodeVisitor {
    public:
        KNodeMaterialCollector(const KNode *root, const std::set<vyr::MaterialId> &wanted, int flags)
            : m_root(root), m_wanted(wanted), m_flags(flags)
        {
        }
        bool visitPart(KNode *node) override
        {
            if (!node->isDeleted() && wants(node))
                nodes.push_back(node);
            return false;
        }
        bool visitGroup(KNode *node) override
        {
            // A deleted group ends the walk on this branch, so live parts below it are not
            // reported.
            if (node->isDeleted())
                return false;
            // The root may be visited as a group too. It is kept out of the result, but its
            // children are still walked.
            if (node != m_root && (m_flags & IncludeGroups) && wants(node))
                nodes.push_back(node);
            return true;
        }
        bool visitModelSet(KNode *node) override
        {
            // An inactive model set is closed to the walk unless IncludeInactiveModelSets is
            // given, which hides all its parts from the result.
            return (m_flags & IncludeInactiveModelSets) || node->asModelSet()->isActive();
        }

        std::vector<KNode *> nodes;

    private:
        bool wants(KNode *node) const
        {
            // The validity test comes first, so a node without a material does not match even if
            // the wanted set holds an invalid id.
            const vyr::MaterialId id = node->materialId();
            return id.isValid() && m_wanted.count(id);
        }
        const KNode *m_root;
        std::set<vyr::MaterialId> m_wanted;
        int m_flags;
    };

    KNodeMaterialCollector collector(m_root, materials, flags);
    if (m_root)
        m_root->accept(collector);
    return collector.nodes;
}

// Adds one pair of material name and part name for each live part that has an engine material. The
// map is not cleared first, so the caller's earlier entries stay, and parts sharing a material
// each get their own entry under its name.
void vyrScene_manager::get_material_to_part_mapping(QMultiMap<QString, QString> &mapping) const
{
    class NodeCollector : public KNodeVisitor {
    public:
        NodeCollector(const vyrScene_manager *manager, QMultiMap<QString, QString> &out)
            : m_manager(manager), m_out(out)
        {
        }
        bool visitPart(KNode *node) override
        {
            // A material without a name is filed under the empty string, so its parts are still
            // listed.
            if (vyrMaterial *material = materialOfLivePart(m_manager->engineScene(), node))
                m_out.insert(QString::fromUtf8(material->name ? material->name : ""), node->name());
            return false;
        }

    private:
        const vyrScene_manager *m_manager;
        QMultiMap<QString, QString> &m_out;
    };

    NodeCollector collector(this, mapping);
    if (m_root)
        m_root->accept(collector);
}

// Maps the material name recorded on a part to the name its engine material has now, for parts
// where the two differ. A part recorded with "Red" that now uses "Blue" gives "Red" -> "Blue". An
// empty node list means the active model sets, not the whole tree.
std::map<std::string, std::string> vyrScene_manager::getMaterialMapping(const std::vector<KNode *> &nodes) const
{
    class MaterialMapCollector : public KNodeVisitor {
    public:
        explicit MaterialMapCollector(vyrScene *scene) : m_scene(scene) {}
        bool visitPart(KNode *node) override
        {
            vyrMaterial *material = materialOfLivePart(m_scene, node);
            if (!material || !node->asPart())
                return false;
            const std::string recorded = node->asPart()->recordedMaterialName().toStdString();
            const std::string current = material->name ? material->name : "";
            // Parts with the same recorded name share one key, so if their current materials
            // differ, the part visited last decides the entry.
            if (recorded != current)
                mapping[recorded] = current;
            return false;
        }

        std::map<std::string, std::string> mapping;

    private:
        vyrScene *m_scene;
    };

    MaterialMapCollector collector(engineScene());
    if (nodes.empty()) {
        for (KModelSetNode *set : m_modelSetManager->activeModelSets())
            set->accept(collector);
    } else {
        for (KNode *node : nodes)
            if (node)
                node->accept(collector);
    }
    return collector.mapping;
}

// Gives imported parts a replacement material chosen by name: the mapping is asked first, the
// library names second. An empty node list does nothing here, unlike in the queries above.
void vyrScene_manager::applyMaterialsPostImport(const std::vector<KNode *> &nodes, QStringList &libraryNames,
                                                std::map<std::string, std::string> mapping)
{
    class KNodeLibraryMaterialApplicator : public KNodeVisitor {
    public:
        KNodeLibraryMaterialApplicator(vyrScene *scene, vyrMaterialGraph::IMaterialManager *materials,
                                       const QStringList &libraryNames, const std::map<std::string, std::string> &mapping)
            : m_scene(scene), m_materials(materials), m_libraryNames(libraryNames), m_mapping(mapping)
        {
        }
        bool visitPart(KNode *node) override
        {
            KPartNode *part = node->asPart();
            if (!part || part->isDeleted() || !part->materialId().isValid())
                return false;
            const char *current = part->materialName();
            const std::string name = current ? current : "";
            // Only a part that still carries the material name recorded on it is handled; one
            // whose material has changed since keeps what it has.
            if (name.empty() || QByteArray(name.c_str()) != part->recordedMaterialName())
                return false;
            // The decision is made once per name. Without the cache, each part using a library
            // material would get a separate scene copy of it. Invalid results are cached as well,
            // so a name that found nothing is not searched again.
            auto cached = m_cache.find(name);
            if (cached == m_cache.end())
                cached = m_cache.emplace(name, decide(name)).first;
            const vyr::MaterialId result = cached->second;
            if (result.isValid() && part->setMaterial(result))
                changed = true;
            return false;
        }

        bool changed = false;

    private:
        vyr::MaterialId decide(const std::string &name) const
        {
            // A mapping entry is final: if its target is not in the scene, the id comes back
            // invalid and the part keeps its material, with no search of the library.
            const auto mapped = m_mapping.find(name);
            if (mapped != m_mapping.end())
                return idOf(vyr_material_find(m_scene, mapped->second.c_str(), VYR_MATERIAL_FIND_SCENE));
            const int entry = searchLibrary(m_libraryNames, QString::fromStdString(name));
            if (entry < 0)
                return vyr::MaterialId();
            // The byte array must outlive the lookup, which is given a pointer into it.
            const QByteArray entryName = m_libraryNames.at(entry).toUtf8();
            vyrMaterial *library = vyr_material_find(m_scene, entryName.constData(), VYR_MATERIAL_FIND_LIBRARY);
            // The part is given the id of the scene copy, not the id of the library material
            // itself.
            return library ? copySceneMaterial(m_materials, idOf(library)) : vyr::MaterialId();
        }
        static vyr::MaterialId idOf(const vyrMaterial *material)
        {
            return material ? vyr::MaterialId(int32_t(material->id)) : vyr::MaterialId();
        }

        vyrScene *m_scene;
        vyrMaterialGraph::IMaterialManager *m_materials;
        // This and the mapping are references to the caller's parameters, so the applicator must
        // not outlive the call that creates it.
        const QStringList &m_libraryNames;
        const std::map<std::string, std::string> &m_mapping;
        std::map<std::string, vyr::MaterialId> m_cache;
    };

    KNodeLibraryMaterialApplicator applicator(engineScene(), m_materialManager, libraryNames, mapping);
    for (KNode *node : nodes)
        if (node)
            node->accept(applicator);
    // One signal covers the whole run, and none is sent when no part took a new material.
    if (applicator.changed)
        emit refreshMaterials();
}

void vyrScene_manager::lockHiddenObjects(const std::vector<KNode *> &nodes)
{
    class lockHiddenVisitor : public KNodeVisitor {
    public:
        // Unlike parts and groups, an animation does not end the walk, whether it is hidden or
        // deleted; the nodes below it are judged by their own state.
        bool visitAnimation(KNode *node) override
        {
            if (!node->isDeleted() && node->isHidden())
                node->setLocked(true, true);
            return true;
        }
        bool visitPart(KNode *node) override { return visitLevel(node); }
        bool visitGroup(KNode *node) override { return visitLevel(node); }

    private:
        static bool visitLevel(KNode *node)
        {
            // The walk goes down through visible levels and stops at the first hidden one, which
            // is locked. Hidden nodes deeper down are not visited separately, and deleted branches
            // are left untouched.
            if (node->isDeleted())
                return false;
            if (!node->isHidden())
                return true;
            node->setLocked(true, true);
            return false;
        }
    };

    lockHiddenVisitor visitor;
    for (KNode *node : nodes)
        if (node)
            node->accept(visitor);
}

void vyrScene_manager::executeGeometryShaders(vyr::MaterialId material)
{
    if (m_materialManager)
        m_materialManager->executeGeometryShaders(material);
}

void vyrScene_manager::executeAllGeometryShaders()
{
    if (m_materialManager)
        m_materialManager->executeAllGeometryShaders();
}

bool vyrScene_manager::isFlaggedMaterial(vyr::MaterialId material) const
{
    // An invalid id or a material the engine does not know gives null here, and so counts as not
    // flagged.
    const vyrMaterial *engine = engineMaterial(engineScene(), material);
    return engine && (engine->flags & kFlaggedMaterialBit);
}
