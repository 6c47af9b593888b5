// The general preferences: how screenshots are saved, and whether the
// viewer may ask an update server for new releases.
#pragma once

#include "viewer/dialogs/preferencesdialog.h"

class KComboBox;
class KSlider;
class KToolButton;
class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace viewer {

// A page in the preferences dialog's stack. Its widgets hold the unsaved edits; settings are read
// once in the constructor and written in applySettings, so a page that stays open does not pick up
// later changes to the settings.
class GeneralPage : public PreferencesPage {
    Q_OBJECT
public:
    GeneralPage();

    void applySettings() override;
    void cancelChanges() override;
    QString pageTitle() const override;

    // The accessors hand out the live widgets, which belong to the page through Qt's parent chain;
    // callers must not delete them.
    KComboBox *formatBox() const { return m_format; }
    KSlider *qualitySlider() const { return m_slider; }
    QLineEdit *qualityField() const { return m_quality; }
    QCheckBox *promptBox() const { return m_prompt; }
    QCheckBox *metadataBox() const { return m_metadata; }
    QLineEdit *folderField() const { return m_folder; }
    QLabel *folderLabel() const { return m_folderLabel; }
    KToolButton *folderButton() const { return m_folderButton; }
    QActionGroup *metadataForms() const { return m_metadataForms; }
    QCheckBox *updateBox() const { return m_updateCheck; }
    QLineEdit *updateEndpointField() const { return m_updateEndpoint; }

public slots:
    void onFormatActivated(const QString &text);
    void onQualitySliderChanged(int value);
    void onQualityEditFinished();
    void updateFolderControls();
    void browseScreenshotFolder();

private:
    void setSliderQuietly(int value);

    KComboBox *m_format = nullptr;
    // Runs from 0 to 10 for PNG and from 0 to 100 otherwise; its maximum tells the slots which
    // scale is in use.
    KSlider *m_slider = nullptr;
    // The number that is saved, on the 0 to 100 scale for both formats.
    QLineEdit *m_quality = nullptr;
    QCheckBox *m_metadata = nullptr;
    QCheckBox *m_prompt = nullptr;
    QLineEdit *m_folder = nullptr;
    KToolButton *m_folderButton = nullptr;
    QLabel *m_folderLabel = nullptr;
    // Exclusive group; the data of the checked action is the stored metadata type.
    QActionGroup *m_metadataForms = nullptr;
    QCheckBox *m_updateCheck = nullptr;
    QLineEdit *m_updateEndpoint = nullptr;
};

} // namespace viewer
