// Writes lighting environments as bop documents: an "env" object with the
// settings and, unless the map is a plain image, its "map" with the
// background brush and the tree of groups and pins. Problems go to the
// error text, one line each; the document stays well formed.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

#include "kscene/bop/bopwriter.h"
#include "kscene/hdri/hdrifwd.h"

namespace vyr {
namespace hdri {

class DocumentWriter {
public:
    DocumentWriter() = default;

    // The next environment written carries "active".
    void setActive(bool active) { m_active = active; }
    // False when any message was written, though the document is complete.
    bool write(const Environment &environment, std::ostream &out);
    bool writeMap(const Map &map, std::ostream &out);
    std::string errorText() const { return m_errors.str(); }
    bool hasErrors() const { return !m_errors.str().empty(); }

private:
    bool writeEnvironment(bop::Writer &w, const Environment &environment);
    bool writeMap(bop::Writer &w, const Map &map);
    bool writeGroup(bop::Writer &w, const Group &group);
    bool writePin(bop::Writer &w, const Pin &pin);
    void writeElementData(bop::Writer &w, const DrawElement &element);
    bool writeElement(bop::Writer &w, const Element &element);
    bool writeDrawElement(bop::Writer &w, const DrawElement &element);
    bool writeBrush(bop::Writer &w, const Brush &brush);
    void writeBrushCommon(bop::Writer &w, const Brush &brush);
    void writeColorModifier(bop::Writer &w, const Brush &brush);
    bool writeColorBrush(bop::Writer &w, const BrushColor &brush);
    bool writeImageBrush(bop::Writer &w, const BrushImage &brush);
    bool writeSkyBrush(bop::Writer &w, const BrushSky &brush);
    bool writeGradientBrush(bop::Writer &w, const BrushGradient &brush);
    bool writeCopyBrush(bop::Writer &w, const BrushCopy &brush);

    bool m_active = false;
    std::ostringstream m_errors;
};

} // namespace hdri
} // namespace vyr
