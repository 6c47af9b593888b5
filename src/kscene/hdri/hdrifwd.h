// Forward declarations and shared pointer types of the environment document.
#pragma once

#include <memory>

namespace vyr {
// Names the classes of the environment document and gives many of them shared pointer types, so a
// header such as hdzfile.h can mention brushes and groups without their definitions. Code that
// calls through such a pointer still needs the full class.
class EnvironmentApi;
namespace hdri {
class Element;
class DrawElement;
class Group;
class Pin;
class Brush;
class BrushColor;
class BrushGradient;
class BrushSky;
class BrushImage;
class BrushCopy;
class Map;
class Environment;
class Observer;
class IPainter;

using ElementPtr = std::shared_ptr<Element>;
using DrawElementPtr = std::shared_ptr<DrawElement>;
using GroupPtr = std::shared_ptr<Group>;
using PinPtr = std::shared_ptr<Pin>;
using BrushPtr = std::shared_ptr<Brush>;
using MapPtr = std::shared_ptr<Map>;
using EnvironmentPtr = std::shared_ptr<Environment>;
using ConstElementPtr = std::shared_ptr<const Element>;
using ConstDrawElementPtr = std::shared_ptr<const DrawElement>;
using ConstGroupPtr = std::shared_ptr<const Group>;
using ConstBrushPtr = std::shared_ptr<const Brush>;
using ConstMapPtr = std::shared_ptr<const Map>;
} // namespace hdri
} // namespace vyr
