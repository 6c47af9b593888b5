// The render-resolution presets a user chooses from: the standard tables
// and the user's own presets, kept in misc/custompresets.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <vector>

#include "kscene/camera/resolutionpreset.h"

class QMenu;
class QWidget;

class KResolutionPresets : public QObject {
    Q_OBJECT
public:
    // Reads the custom presets from the settings.
    KResolutionPresets();

    const std::vector<ResolutionPreset> &customPresets() const { return m_custom; }
    void setCustomPresets(const std::vector<ResolutionPreset> &presets) { m_custom = presets; }
    void saveCustomPresets() const;

    // One action per preset (its data points at the preset), separators as
    // menu separators; a disabled "Empty" for an empty list.
    static void fillMenu(QMenu *menu, const std::vector<ResolutionPreset> &presets, bool showSizes);
    // Modal; on OK the edited list becomes the custom presets and is saved.
    void editCustomPresets(QWidget *parent);

    // The stream of the settings value: the records one after another. A
    // record cut off, or with a name longer than the data left, ends the
    // list; one whose size lies outside 1 to 65535 (separators aside) is
    // left out.
    static std::vector<ResolutionPreset> readCustomPresets(const QByteArray &data);
    static QByteArray writeCustomPresets(const std::vector<ResolutionPreset> &presets);

private:
    std::vector<ResolutionPreset> m_custom;
};
