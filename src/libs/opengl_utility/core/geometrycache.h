// The process-wide cache of GL geometries made from scene meshes and
// groups. It never owns a geometry; an entry finds it while someone holds it.
#pragma once

#include <QMap>
#include <QObject>

#include <memory>

class IGLGeometry;

class GeometryCache : public QObject {
public:
    // Mesh ids and group-item ids live in separate key spaces.
    enum KeySpace { MeshKeys, GroupKeys };

    static GeometryCache &instance();

    bool contains(int id, KeySpace space = MeshKeys);
    std::shared_ptr<IGLGeometry> find(int id, KeySpace space = MeshKeys);
    void insert(const std::shared_ptr<IGLGeometry> &g, int id, KeySpace space = MeshKeys);
    void removeExpired();
    int size() const { return int(map_.size()); }

private:
    using Key = QPair<int, int>;
    static Key key(int id, KeySpace space) { return {int(space), id}; }
    QMap<Key, std::weak_ptr<IGLGeometry>> map_;
};
