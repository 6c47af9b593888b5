// The request to make a node: its type, a texture file to load into it, the
// node and parameter it is made to feed, its editor position, and option
// bits (0 label texture, 1 new sub-material root, 2 activate that
// sub-material, 3 position given, 4 connect to the target). Setters chain.
#pragma once

#include <bitset>

#include <QtCore/QPointF>
#include <QtCore/QString>

#include "kscene/materialgraph/core/ids/graphid.h"

class QWidget;

namespace vyrMaterialGraph {

struct ShaderNodeDescriptor {
    enum Option : size_t { LabelTexture = 0, NewSubMaterial = 1, ActivateSubMaterial = 2, HasPosition = 3, Connect = 4 };

    ShaderNodeDescriptor() = default;
    explicit ShaderNodeDescriptor(const QString &type) : typeName(type) {}

    ShaderNodeDescriptor &setType(const QString &type)
    {
        typeName = type;
        return *this;
    }
    // Without a type yet, the file chooses "vyr_volume" or "__texture".
    ShaderNodeDescriptor &setTextureFile(const QString &file);
    ShaderNodeDescriptor &setLabel()
    {
        options.set(LabelTexture);
        labelTexture = true;
        return *this;
    }
    ShaderNodeDescriptor &setNewSubMaterial(bool activate)
    {
        options.set(NewSubMaterial);
        options.set(ActivateSubMaterial, activate);
        return *this;
    }
    ShaderNodeDescriptor &setPosition(const QPointF &p)
    {
        position = p;
        options.set(HasPosition);
        return *this;
    }
    // Nothing for the invalid node.
    ShaderNodeDescriptor &setTarget(NodeId node, const QString &parameter)
    {
        if (!node.isValid())
            return *this;
        targetNode = node;
        targetParameter = parameter;
        options.set(Connect);
        return *this;
    }
    ShaderNodeDescriptor &setUserData(QWidget *parent)
    {
        parentWidget = parent;
        return *this;
    }

    const QString &type() const { return typeName; }
    // Throws std::out_of_range for a bit past 4.
    bool has(size_t bit) const { return options.test(bit); }

    QString typeName;
    QString textureFile;
    NodeId targetNode;
    QString targetParameter;
    int32_t targetIndex = -1;
    QPointF position;
    std::bitset<5> options;
    QWidget *parentWidget = nullptr;
    // The new node is a label's texture (option bit 0).
    bool labelTexture = false;
};

} // namespace vyrMaterialGraph
