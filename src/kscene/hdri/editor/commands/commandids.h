// The undo command ids of the lighting-environment editor. Commands of the
// same id on the same object merge where their kind allows it; the numbers
// are shared with the other subsystems' ranges and must not change.
#pragma once

#include "vyrcore/kundocommand.h"

namespace vyr {
namespace hdri {

enum EnvCommandId : KCommandId {
    // The environment list and the environment itself.
    CmdSwitchEnvironment = 79,
    CmdEnvironmentName = 81,
    CmdAddDeleteEnvironment = 82,
    CmdEnvironmentLocked = 83,
    CmdEnvironmentBrightness = 84,
    CmdEnvironmentContrast = 85,
    CmdEnvironmentRotation = 86,
    CmdEnvironmentHeight = 87,
    CmdEnvironmentSize = 88,
    CmdGroundShadows = 89,
    CmdOcclusionGroundShadows = 90,
    CmdGroundShadowColor = 91,
    CmdGroundReflections = 92,
    CmdFlattenGround = 93,
    CmdGroundSize = 94,
    CmdBackground = 95,
    CmdBackgroundColor = 96,
    CmdBackplate = 97,
    CmdAdjustBrightness = 98,
    // The map.
    CmdImportEnvironment = 99,
    CmdAddElement = 110,
    CmdRemoveElement = 111,
    CmdMoveElement = 112,
    CmdBackgroundType = 127,
    // Elements.
    CmdElementName = 113,
    CmdElementEnabled = 114,
    CmdElementLocked = 115,
    // Pins.
    CmdPinMove = 116,
    CmdPinRadius = 117,
    CmdPinFalloff = 118,
    CmdPinSize = 119,
    CmdPinFalloffMode = 120,
    CmdPinCornerRadius = 121,
    CmdPinShapeOrHalf = 122,
    CmdPinAngle = 126,
    // Brushes.
    CmdBrushColor = 100,
    CmdBrushImageSize = 101,
    CmdBrushImage = 102,
    CmdBrushColorAdjust = 103,
    CmdBrushBlur = 104,
    CmdBrushTransform = 106,
    CmdBrushGradientStops = 107,
    CmdBrushGradientAngle = 108,
    CmdBrushBlendMode = 109,
    CmdCopySource = 137,
    // Sun and sky.
    CmdSkyTime = 128,
    CmdSkyLocation = 129,
    CmdSkyTurbidity = 130,
    CmdSkyGroundColor = 131,
    CmdSunPosition = 132,
    CmdSunSize = 133,
    CmdCustomSunPosition = 134,
};

} // namespace hdri
} // namespace vyr
