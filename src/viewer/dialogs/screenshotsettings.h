// The screenshot settings' defaults, one place for the preferences page and
// the screenshot action so that both mean the same when a key is missing.
#pragma once

#include <QtCore/QString>

namespace viewer {

constexpr int kDefaultScreenshotFormat = 0; // 0 JPEG, 1 PNG
constexpr int kDefaultScreenshotCompression = 99;
constexpr bool kDefaultScreenshotSaveMetadata = false;
constexpr bool kDefaultScreenshotPromptFilename = true;
constexpr int kDefaultMetadataType = 0; // 0 XMP, 1 simple ".meta"
// The user's first documents folder where it exists, else the home folder.
QString defaultScreenshotFolder();
// The suffix of screenshot/screenshotFormat's format: "jpg" for 0, "png"
// for any other value.
QString screenshotSuffix(int format);

} // namespace viewer
