/*
 * Holds the presentation settings and turns them into a style sheet. Construction registers the
 * built-in resources and then resets the settings, which also builds the first sheet from the
 * template. Colours and sizes live in maps keyed by placeholder name, so a changed entry reaches
 * styleSheetText only when the sheet is built again.
 */
#include "kscene/configurator/layoutsettings.h"

#include <QtCore/QFile>

#include <optional>

// The style template lives in this static library's own resources.
static void initConfiguratorResources() { Q_INIT_RESOURCE(configurator); }

namespace Configurator {

namespace {

struct DefaultColor {
    const char *key;
    int r, g, b, a;
};

// Red, green, blue and alpha from 0 to 255. Each key is also the placeholder name in the template,
// so the two have to match to the letter.
constexpr DefaultColor kDefaultColors[] = {
    {"COLOR_PANEL_BACKGROUND", 190, 190, 190, 127},
    {"COLOR_PANEL_BORDER", 150, 150, 150, 127},
    {"COLOR_TITLE_TEXT", 255, 255, 255, 255},
    {"COLOR_TITLE_BACKGROUND", 170, 170, 170, 127},
    {"COLOR_TITLE_TEXT_SELECTED", 255, 255, 255, 255},
    {"COLOR_TITLE_BACKGROUND_SELECTED", 102, 204, 255, 255},
    {"COLOR_TITLE_TEXT_HOVER", 255, 255, 255, 255},
    {"COLOR_TITLE_BACKGROUND_HOVER", 0, 161, 255, 255},
    {"COLOR_THUMBNAIL_TEXT", 255, 255, 255, 255},
    {"COLOR_THUMBNAIL_BACKGROUND", 255, 255, 255, 0},
    {"COLOR_THUMBNAIL_BORDER", 255, 255, 255, 0},
    {"COLOR_THUMBNAIL_TEXT_SELECTED", 255, 255, 255, 255},
    {"COLOR_THUMBNAIL_BACKGROUND_SELECTED", 102, 204, 255, 76},
    {"COLOR_THUMBNAIL_BORDER_SELECTED", 102, 204, 255, 255},
    {"COLOR_THUMBNAIL_TEXT_HOVER", 255, 255, 255, 255},
    {"COLOR_THUMBNAIL_BACKGROUND_HOVER", 0, 161, 255, 76},
    {"COLOR_THUMBNAIL_BORDER_HOVER", 0, 161, 255, 255},
    {"COLOR_SCROLLBAR_BACKGROUND", 113, 113, 113, 76},
    {"COLOR_SCROLLBAR_HANDLE", 129, 129, 129, 127},
};

} // namespace

LayoutSettings::LayoutSettings()
{
    // Has to come first, because resetDefaults() ends by reading the template from these
    // resources. The helper stands outside the namespace since Q_INIT_RESOURCE cannot be used
    // inside one.
    initConfiguratorResources();
    resetDefaults();
}

void LayoutSettings::resetDefaults()
{
    style = 1;
    menuLayout = 0;
    touchUIHeight = 15;
    maxSamples = 0;
    thumbnailText = showExitButton = showAutoHideButton = showScreenshotButton = hideToolBar = true;
    materialIconRelativeSize = 35;
    modelIconRelativeSize = 75;
    studioIconRelativeSize = 50;
    studio_selection = 1;
    studioIcons.clear();
    materialIcons.clear();
    configMode = 0;
    parentTabName = QStringLiteral("Parent");
    componentTabName = QStringLiteral("Component");
    studioTabName = QStringLiteral("Studios");
    showSingleTopLevelTitles = false;
    for (const DefaultColor &c : kDefaultColors)
        colors[QLatin1String(c.key)] = QColor(c.r, c.g, c.b, c.a);
    sizes[QStringLiteral("SIZE_SCROLLBAR_WIDTH")] = 40;
    refreshStyleSheet();
}

// Alpha comes first: the panel background 190, 190, 190, 127 becomes "#7fbebebe".
QString LayoutSettings::colorText(const QColor &color) { return color.name(QColor::HexArgb).toLower(); }

QString LayoutSettings::styleSheet()
{
    // The template is built in and never changes: read once, not at every
    // reset of a model (a read that failed is tried again).
    const auto readTemplate = []() -> std::optional<QString> {
        QFile file{QLatin1String(kTemplatePath)};
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    };
    static const std::optional<QString> kTemplate = readTemplate();
    // Begins again from the untouched template, since a filled-in sheet has no placeholders left
    // to replace. This also overwrites a text given through setStyleSheet().
    styleSheetText = kTemplate ? *kTemplate : readTemplate().value_or(QString());
    // The angle brackets belong to the search text, so replacing "<COLOR_TITLE_TEXT>" leaves
    // "<COLOR_TITLE_TEXT_SELECTED>" alone and the order of the keys does not matter.
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
        styleSheetText.replace(QStringLiteral("<%1>").arg(it.key()), colorText(it.value()));
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it)
        styleSheetText.replace(QStringLiteral("<%1>").arg(it.key()), QString::number(it.value()));
    return styleSheetText;
}

void LayoutSettings::refreshStyleSheet()
{
    styleSheetText.clear();
    styleSheetText = styleSheet();
}

bool LayoutSettings::isStudioListed(int32_t studioId) const
{
    // -1 stands for no studio and is refused even if the map has such a key.
    return studioId != -1 && studioIcons.contains(studioId);
}

} // namespace Configurator
