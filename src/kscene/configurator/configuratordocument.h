// The configurator's document in the scene file (a bop document of kind-1
// objects in the configurator module's chunk): the writer that builds it
// from a model, the reader that rebuilds a model from a parsed document,
// and the conversion of the older style-sheet form of the layout colours.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <string>

namespace bop {
class Object;
}

namespace Configurator {

class Model;

// Maps ids stored in a document to those of the current scene.
struct IdRemap {
    std::function<uint32_t(uint32_t)> material = [](uint32_t id) { return id; };
    std::function<uint32_t(uint32_t)> item = [](uint32_t id) { return id; };
};

// The document's bytes: every set, product, component group and material
// group order, whatever the configuration mode shows.
std::string writeConfiguratorDocument(Model &model);
// Adds what the document holds to the model (which is not cleared first).
// A product whose model set is missing is dropped with a warning.
void readConfiguratorDocument(const bop::Object &root, Model &model, const IdRemap &remap = IdRemap());

void parseLegacyStyleSheet(const QString &styleSheet, QMap<QString, QColor> &colors);
// A named colour, rgba(...) or rgb(...) with integers or percentages;
// invalid when none fits or a component is outside 0..255.
QColor parseCssColor(const QString &text);
int parseColorComponent(const QString &text, bool *ok);

} // namespace Configurator
