// How the presentation mode lays out and colours the configurator: which
// item kinds the tree shows, buttons, icon sizes, tab titles, the studios
// it lists, the material option icons, and the colours and sizes that fill
// the presentation style sheet.
#pragma once

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPixmap>

#include <cstdint>

namespace Configurator {

class LayoutSettings : public QObject {
    Q_OBJECT
public:
    // The resource the placeholders "<KEY>" of the style sheet come from.
    static constexpr const char *kTemplatePath = ":ui/configurator/presentationmode.style";

    LayoutSettings();

    void resetDefaults();
    // The template with the current colours (#aarrggbb) and sizes.
    QString styleSheet();
    void refreshStyleSheet();
    void setStyleSheet(const QString &text) { styleSheetText = text; }
    bool isStudioListed(int32_t studioId) const;
    // "#aarrggbb" in lower case.
    static QString colorText(const QColor &color);

    uint8_t configMode = 0;
    int style = 1;
    int menuLayout = 0;
    bool showExitButton = true;
    bool showAutoHideButton = true;
    bool showScreenshotButton = true;
    bool hideToolBar = true;
    bool thumbnailText = true;
    int maxSamples = 0;
    int touchUIHeight = 15;
    int materialIconRelativeSize = 35;
    int modelIconRelativeSize = 75;
    int studioIconRelativeSize = 50;
    int studio_selection = 1;
    QHash<int32_t, QPixmap> studioIcons;
    QString parentTabName;
    QString componentTabName;
    QString studioTabName;
    bool showSingleTopLevelTitles = false;
    QMap<QString, QPixmap> materialIcons;
    bool presentationFlag = false;
    QMap<QString, QColor> colors;
    QMap<QString, int> sizes;
    QString styleSheetText;
};

} // namespace Configurator
