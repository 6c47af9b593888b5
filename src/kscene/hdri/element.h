// The draw elements of an environment map: groups that order and bundle
// their children, and pins, the light shapes placed on the sphere by
// azimuth and inclination (degrees) and filled by a brush of their own.
// Every element reports its changes to its map through a weak link; locks
// inherit downwards.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <string>

#include "kscene/hdri/hdrifwd.h"
#include "kscene/hdri/ipainter.h"

namespace vyr {
namespace hdri {

enum class Falloff : int32_t {
    RadialCosine = 16,
    RadialLinear = 17,
    RadialQuadratic = 18,
    RadialEdge = 19,
    RadialGauss = 20,
    SquareOld = 32,
    SquareGauss = 33,
    SquareQuadratic = 34,
    SquareEdge = 35,
    SquareRect = 36,
    SquareGauss2 = 37,
    Outline = 256,
    None = 512,
};

bool isRadialFalloff(Falloff f);
bool isSquareFalloff(Falloff f);
bool isOutlineFalloff(Falloff f);
Falloff toRadialFalloff(Falloff f);
Falloff toSquareFalloff(Falloff f);
// Known values stay; anything else becomes Radial Cosine.
Falloff normalizeFalloff(int32_t value);
std::ostream &operator<<(std::ostream &s, Falloff f);

enum class PinShape : int32_t { Rectangle = 0, Circle = 1 };
std::ostream &operator<<(std::ostream &s, PinShape shape);

// Angle wraps and clamps of the document, in single precision.
float wrapAngle180(float degrees); // into [-180, 180)
float wrapAngle360(float degrees); // into [0, 360)
float clampInclination(float degrees);

class Element : public std::enable_shared_from_this<Element> {
public:
    virtual ~Element();
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;

    virtual int kind() const = 0;
    // Own lock or the map's.
    virtual bool isLockedRecursive() const;
    // Enabled, locked and kind.
    virtual bool equals(const Element &other) const;
    // After the element got a map.
    virtual void mapChanged() {}

    bool isEnabled() const { return m_enabled; }
    bool isLocked() const { return m_locked; }
    void setEnabled(bool enabled);
    void setLocked(bool locked);

    // Null when the map is gone.
    MapPtr map() const { return m_map.lock(); }
    // Ignored for null, and for another map while the current one lives.
    void setMap(const MapPtr &map);
    // Reports the element to its map when the map is alive.
    void changed();
    // Marks the map's pending change as interactive, without a report.
    void markInteractiveChange();

    // A deep copy by kind, attached to no map; null for an unknown kind.
    static ElementPtr clone(const Element &element);

protected:
    Element() = default;
    // Copies enabled and locked without reporting.
    void copyElementFields(const Element &other)
    {
        m_enabled = other.m_enabled;
        m_locked = other.m_locked;
    }

private:
    bool m_enabled = true;
    bool m_locked = false;
    std::weak_ptr<Map> m_map;
};

class DrawElement : public Element {
public:
    bool isLockedRecursive() const override;
    bool equals(const Element &other) const override;
    // Hands the element to the painter.
    virtual bool draw(IPainter &painter) const = 0;

    const std::string &name() const { return m_name; }
    void setName(const std::string &name);

    GroupPtr parent() const { return m_parent.lock(); }
    void setParent(const GroupPtr &parent) { m_parent = parent; }
    // -1 without parent.
    int indexInParent() const;
    void appendTo(Group &group);
    bool removeFromParent();

protected:
    DrawElement() = default;
    void copyDrawElementFields(const DrawElement &other)
    {
        copyElementFields(other);
        m_name = other.m_name;
    }

private:
    std::string m_name;
    std::weak_ptr<Group> m_parent;
};

class Group : public DrawElement {
public:
    using Children = std::list<DrawElementPtr>;

    static GroupPtr create();

    int kind() const override { return 0; }
    bool equals(const Element &other) const override;
    void mapChanged() override;
    // Disabled: nothing, true. Else every child; true when all were.
    bool draw(IPainter &painter) const override;

    int childCount() const { return int(m_children.size()); }
    // Null for an index outside the children.
    DrawElementPtr child(int index) const;
    int indexOf(const DrawElement *element) const;
    Children::const_iterator begin() const { return m_children.begin(); }
    Children::const_iterator end() const { return m_children.end(); }

    void append(const DrawElementPtr &element);
    // The index is clamped to [0, childCount].
    void insert(int index, const DrawElementPtr &element);
    // False when the element's parent is not this group.
    bool remove(const DrawElementPtr &element);

    GroupPtr clone() const;

private:
    Group() = default;
    void insertAt(Children::iterator position, const DrawElementPtr &element);

    Children m_children;
};

class Pin : public DrawElement {
public:
    static PinPtr create(const BrushPtr &brush, PinShape shape);
    // With a new black colour brush.
    static PinPtr createDefault(PinShape shape);

    int kind() const override { return 1; }
    bool equals(const Element &other) const override;
    void mapChanged() override;
    bool draw(IPainter &painter) const override;

    PinShape shape() const { return m_shape; }
    float radius() const { return m_radius; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    float cornerRadius() const { return m_cornerRadius; }
    float rotation() const { return m_rotation; }
    Falloff falloffType() const { return m_falloffType; }
    float falloff() const { return m_falloff; }
    bool isHalf() const { return m_half; }
    float azimuth() const { return m_azimuth; }
    float inclination() const { return m_inclination; }
    const BrushPtr &brush() const { return m_brush; }

    void setPosition(float azimuth, float inclination);
    void setAzimuth(float azimuth) { setPosition(azimuth, m_inclination); }
    void setInclination(float inclination) { setPosition(m_azimuth, inclination); }
    void setRadius(float radius);
    void setSize(float width, float height);
    void setCornerRadius(float fraction);
    void setRotation(float degrees);
    void setFalloff(float falloff);
    void setHalf(bool half);
    void setShape(PinShape shape);
    // False when the falloff does not suit the shape.
    bool setFalloffType(Falloff falloff);
    void setBrush(const BrushPtr &brush);

    PinPtr clone() const;
    PinCircle circleShape() const;
    PinRectangle rectangleShape() const;

private:
    Pin() = default;

    PinShape m_shape = PinShape::Circle;
    float m_radius = 30;
    float m_width = 30;
    float m_height = 30;
    float m_cornerRadius = 0;
    float m_rotation = 0;
    Falloff m_falloffType = Falloff::RadialCosine;
    float m_falloff = 0.1f;
    bool m_half = false;
    float m_azimuth = 0;
    float m_inclination = 0;
    BrushPtr m_brush;
};


} // namespace hdri
} // namespace vyr
