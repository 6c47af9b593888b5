// Reads lighting environments back from their bop documents. Unknown keys
// and keys of the wrong type are ignored; every other problem writes one
// line to the error text and reading goes on with the defaults, so the
// caller decides from the result what to keep.
#pragma once

#include <istream>
#include <memory>
#include <sstream>
#include <string>

#include "kscene/bop/bopvariant.h"
#include "kscene/hdri/hdrifwd.h"

namespace vyr {
namespace hdri {

class DocumentReader {
public:
    explicit DocumentReader(std::shared_ptr<EnvironmentApi> owner = {}) : m_owner(std::move(owner)) {}

    // Scene units per metre, for the old size keys.
    void setUnitScale(float scale) { m_unitScale = scale; }
    // True only when no message was written.
    bool read(Environment &environment, std::istream &in);
    // False only when the data is no environment document at all: the
    // caller then keeps nothing; notices still give true here.
    bool fatal() const { return m_fatal; }
    bool isActive() const { return m_active; }
    bool hasErrors() const { return !m_errors.str().empty(); }
    std::string errorText() const { return m_errors.str(); }

    MapPtr readMap(std::istream &in);
    ElementPtr readElement(const bop::Object &object);

private:
    bool readEnvironment(Environment &environment, const bop::Object &object);
    MapPtr readMap(const bop::Object &object);
    GroupPtr readGroup(const bop::Object &object);
    PinPtr readPin(const bop::Object &object);
    DrawElementPtr readDrawElement(const bop::Object &object);
    bool readElementData(DrawElement &element, const bop::Object &object);
    BrushPtr readBrush(const bop::Object &object);
    void readBrushCommon(Brush &brush, const bop::Object &object);
    bool readColorModifier(Brush &brush, const bop::Object &object);
    BrushPtr readColorBrush(const bop::Object &object);
    BrushPtr readImageBrush(const bop::Object &object);
    BrushPtr readSkyBrush(const bop::Object &object);
    BrushPtr readGradientBrush(const bop::Object &object);
    BrushPtr readCopyBrush(const bop::Object &object);

    std::shared_ptr<EnvironmentApi> m_owner;
    std::ostringstream m_errors;
    bool m_active = false;
    bool m_fatal = false;
    float m_unitScale = 0;
};

} // namespace hdri
} // namespace vyr
