// The configurator's document in the scene file (a bop document of kind-1
// objects in the configurator module's chunk): the writer that builds it
// from a model, the reader that rebuilds a model from a parsed document,
// and the conversion of the older style-sheet form of the layout colours.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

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
// The document's icons decoded ahead of its read, by their base64 text (a
// null image for one that does not decode); any thread may make them, as
// pixmaps cannot be.
using DecodedIcons = std::unordered_map<std::string, QImage>;
// The text of every icon anywhere in the document, once each.
std::vector<std::string> iconTexts(const bop::Object &root);
DecodedIcons decodeIcons(const std::vector<std::string> &texts);

// Adds what the document holds to the model (which is not cleared first).
// A product whose model set is missing is dropped with a warning. Icons
// found in `icons` are not decoded again.
void readConfiguratorDocument(const bop::Object &root, Model &model, const IdRemap &remap = IdRemap(),
                              const DecodedIcons *icons = nullptr);

void parseLegacyStyleSheet(const QString &styleSheet, QMap<QString, QColor> &colors);
// A named colour, rgba(...) or rgb(...) with integers or percentages;
// invalid when none fits or a component is outside 0..255.
QColor parseCssColor(const QString &text);
int parseColorComponent(const QString &text, bool *ok);

} // namespace Configurator
