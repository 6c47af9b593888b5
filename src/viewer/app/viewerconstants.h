// Program-wide names and sizes of the viewer.
#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

#include <array>

namespace viewer {

constexpr int kMajorVersion = 8;
constexpr const char *kVersion = "8.2.80";
constexpr const char *kOrganizationName = "Tovrin";
// "Solvane Viewer %1" with the major version.
QString applicationName();

// Title of the viewer's message boxes.
extern const QString kApplicationDisplayName;
extern const QSize kThumbnailButtonSize;
extern const QSize kSmallIconSize;

// The placeholders of the presentation style template, one colour each,
// and its one size.
constexpr std::array<const char *, 19> kPresentationColorNames = {
    "COLOR_PANEL_BACKGROUND",
    "COLOR_PANEL_BORDER",
    "COLOR_SCROLLBAR_BACKGROUND",
    "COLOR_SCROLLBAR_HANDLE",
    "COLOR_THUMBNAIL_BACKGROUND_HOVER",
    "COLOR_THUMBNAIL_BACKGROUND",
    "COLOR_THUMBNAIL_BACKGROUND_SELECTED",
    "COLOR_THUMBNAIL_BORDER_HOVER",
    "COLOR_THUMBNAIL_BORDER",
    "COLOR_THUMBNAIL_BORDER_SELECTED",
    "COLOR_THUMBNAIL_TEXT_HOVER",
    "COLOR_THUMBNAIL_TEXT",
    "COLOR_THUMBNAIL_TEXT_SELECTED",
    "COLOR_TITLE_BACKGROUND_HOVER",
    "COLOR_TITLE_BACKGROUND",
    "COLOR_TITLE_BACKGROUND_SELECTED",
    "COLOR_TITLE_TEXT_HOVER",
    "COLOR_TITLE_TEXT",
    "COLOR_TITLE_TEXT_SELECTED",
};
constexpr const char *kPresentationSizeName = "SIZE_SCROLLBAR_WIDTH";

} // namespace viewer
