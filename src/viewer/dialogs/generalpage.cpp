/*
 * Builds the page's controls from the stored settings and writes them back only when the changes
 * are applied. The quality field holds the value that is saved, from 0 to 100, and the slider
 * follows it on a scale that depends on the format. Slider and field update each other through
 * slots, with signals blocked where an echo would spoil the value. The constructor connects the
 * signals last, after the first values are in place.
 */
#include "viewer/dialogs/generalpage.h"

#include <QtCore/QDir>
#include <QtGui/QIntValidator>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "viewer/dialogs/screenshotsettings.h"
#include "viewer/update/updatechecker.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"

namespace viewer {

GeneralPage::GeneralPage()
{
    const KSettings screenshot(QStringLiteral("screenshot"));

    auto *pageLayout = new QVBoxLayout(this);
    auto *group = new QGroupBox(tr("Screenshot"), this);
    pageLayout->addWidget(group);
    auto *rows = new QVBoxLayout(group);

    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(tr("Format:"), group));
    m_format = new KComboBox(group);
    // The item data is what gets saved, but the stored number is restored as an index, so the data
    // must stay equal to the item positions.
    m_format->addItem(tr("JPEG"), 0);
    m_format->addItem(tr("PNG"), 1);
    row1->addWidget(m_format);
    row1->addSpacing(10);
    row1->addWidget(new QLabel(tr("Quality"), group));
    m_slider = new KSlider(Qt::Horizontal, group);
    row1->addWidget(m_slider, 1);
    m_quality = new QLineEdit(group);
    m_quality->setFixedWidth(50);
    m_quality->setValidator(new QIntValidator(0, 100, m_quality));
    row1->addWidget(m_quality);
    rows->addLayout(row1);

    m_prompt = new QCheckBox(tr("Ask where to save each screenshot"), group);
    m_prompt->setChecked(
        screenshot.value(QStringLiteral("screenshotPromptFilename"), kDefaultScreenshotPromptFilename).toBool());
    rows->addWidget(m_prompt);

    auto *row3 = new QHBoxLayout;
    row3->setSpacing(0);
    m_folderLabel = new QLabel(tr("Screenshot Folder"), group);
    row3->addWidget(m_folderLabel);
    row3->addSpacing(3);
    m_folder = new QLineEdit(group);
    // The folder changes only through the browse button, so nothing typed can end up in the
    // setting.
    m_folder->setReadOnly(true);
    m_folder->setMinimumWidth(150);
    const QString folder = screenshot.value(QStringLiteral("defaultFolder"), defaultScreenshotFolder()).toString();
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_folder->setToolTip(folder);
    row3->addWidget(m_folder);
    row3->addSpacing(3);
    m_folderButton = new KToolButton(0, group);
    m_folderButton->setIcon(KGlobalIconCache::get(QStringLiteral(":ui/project/open_icon")));
    row3->addWidget(m_folderButton);
    rows->addLayout(row3);

    auto *row4 = new QHBoxLayout;
    m_metadata = new QCheckBox(tr("Save metadata with each screenshot"), group);
    m_metadata->setChecked(
        screenshot.value(QStringLiteral("screenshotSaveMetadata"), kDefaultScreenshotSaveMetadata).toBool());
    row4->addWidget(m_metadata);
    auto *formButton = new QToolButton(group);
    formButton->setIcon(KGlobalIconCache::get(QStringLiteral(":ui/settings_dropdown_icon")));
    formButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(formButton);
    m_metadataForms = new QActionGroup(this);
    m_metadataForms->setExclusive(true);
    const int storedType = KSettings(QStringLiteral("metadata")).value(QStringLiteral("type"), kDefaultMetadataType).toInt();
    const struct {
        const char *text;
        int data;
    } forms[] = {{QT_TR_NOOP("XMP"), 0}, {QT_TR_NOOP("Simple (.meta)"), 1}};
    // A stored type that matches neither entry leaves both unchecked; applying then leaves the
    // stored type untouched.
    for (const auto &form : forms) {
        QAction *action = menu->addAction(tr(form.text));
        action->setCheckable(true);
        action->setData(form.data);
        action->setChecked(form.data == storedType);
        m_metadataForms->addAction(action);
    }
    formButton->setMenu(menu);
    row4->addWidget(formButton);
    row4->addStretch();
    rows->addLayout(row4);

    // Nothing leaves the machine unless the user turns this on.
    const KSettings update(QStringLiteral("update"));
    auto *updates = new QGroupBox(tr("Updates"), this);
    pageLayout->addWidget(updates);
    auto *updateRows = new QVBoxLayout(updates);
    m_updateCheck = new QCheckBox(tr("Check for updates at start-up"), updates);
    m_updateCheck->setChecked(update.value(QLatin1String(UpdateChecker::kEnabledKey), false).toBool());
    updateRows->addWidget(m_updateCheck);
    auto *endpointRow = new QHBoxLayout;
    endpointRow->addWidget(new QLabel(tr("Update server:"), updates));
    m_updateEndpoint = new QLineEdit(updates);
    m_updateEndpoint->setPlaceholderText(QStringLiteral("https://"));
    m_updateEndpoint->setText(update.value(QLatin1String(UpdateChecker::kEndpointKey), QString()).toString());
    endpointRow->addWidget(m_updateEndpoint, 1);
    updateRows->addLayout(endpointRow);
    pageLayout->addStretch();

    // Setting the index from code does not emit textActivated, so the slider's range is not
    // adapted by this line.
    m_format->setCurrentIndex(screenshot.value(QStringLiteral("screenshotFormat"), kDefaultScreenshotFormat).toInt());
    m_quality->setText(QString::number(
        screenshot.value(QStringLiteral("screenshotCompression"), kDefaultScreenshotCompression).toInt()));

    // Both slots are run by hand because nothing is connected yet. The quality text must already
    // be set, since the slider's value is taken from it.
    onFormatActivated(m_format->currentText());
    updateFolderControls();

    connect(m_format, &QComboBox::textActivated, this, &GeneralPage::onFormatActivated);
    connect(m_slider, &QSlider::valueChanged, this, &GeneralPage::onQualitySliderChanged);
    connect(m_quality, &QLineEdit::editingFinished, this, &GeneralPage::onQualityEditFinished);
    connect(m_prompt, &QCheckBox::toggled, this, &GeneralPage::updateFolderControls);
    connect(m_folderButton, &QToolButton::clicked, this, &GeneralPage::browseScreenshotFolder);
}

void GeneralPage::setSliderQuietly(int value)
{
    const bool blocked = m_slider->blockSignals(true);
    m_slider->setValue(value);
    m_slider->blockSignals(blocked);
}

// Adapts the slider to the format and takes its value from the quality field. PNG uses steps of
// ten, so 87 puts the slider at 8 and the field becomes 80; other formats use the field's number
// unchanged.
void GeneralPage::onFormatActivated(const QString &text)
{
    if (text == QLatin1String("PNG")) {
        // The range must allow the value before it is set.
        const bool blocked = m_slider->blockSignals(true);
        // Narrowing the range clamps the slider. With signals on, a slider at 87 would drop to 10
        // and write 100 into the field before the field is read on the next line.
        m_slider->setRange(0, 10);
        m_slider->setValue(m_quality->text().toInt() / 10);
        m_slider->blockSignals(blocked);
        // The field is rewritten because the division dropped the last digit.
        m_quality->setText(QString::number(m_slider->value() * 10));
    } else {
        const bool blocked = m_slider->blockSignals(true);
        m_slider->setRange(0, 100);
        m_slider->setValue(m_quality->text().toInt());
        m_slider->blockSignals(blocked);
    }
}

void GeneralPage::onQualitySliderChanged(int value)
{
    // A maximum of 10 marks the PNG scale, so the ranges set for the formats and this test must
    // agree.
    m_quality->setText(QString::number(m_slider->maximum() == 10 ? value * 10 : value));
}

void GeneralPage::onQualityEditFinished()
{
    const int value = m_quality->text().toInt();
    const int sliderValue = m_slider->maximum() == 10 ? value / 10 : value;
    // Setting a slider to the value it already has emits nothing, so the field is rewritten
    // directly. On the PNG scale with the slider at 8, typing 87 would otherwise stay in the field
    // instead of becoming 80.
    if (m_slider->value() == sliderValue)
        onQualitySliderChanged(sliderValue);
    else
        m_slider->setValue(sliderValue);
}

void GeneralPage::updateFolderControls()
{
    // The folder matters only when the user is not asked for a place each time, so its controls
    // are disabled while the prompt box is checked.
    const bool enabled = !m_prompt->isChecked();
    m_folderLabel->setEnabled(enabled);
    m_folder->setEnabled(enabled);
    m_folderButton->setEnabled(enabled);
}

void GeneralPage::browseScreenshotFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder"), m_folder->text(), QFileDialog::ShowDirsOnly);
    // Cancelling the chooser returns an empty string, and the old folder stays.
    if (folder.isEmpty())
        return;
    m_folder->setText(QDir::toNativeSeparators(folder));
    m_folder->setToolTip(folder);
}

// Copies the controls into the settings but does not write the file; PreferencesDialog::accept
// does that with KSettings::save once the pages have been applied.
void GeneralPage::applySettings()
{
    KSettings screenshot(QStringLiteral("screenshot"));
    screenshot.setValue(QStringLiteral("screenshotFormat"), m_format->currentData().toInt(), QString());
    // An empty quality field converts to 0 and is stored as 0.
    screenshot.setValue(QStringLiteral("screenshotCompression"), m_quality->text().toInt(), QString());
    screenshot.setValue(QStringLiteral("screenshotSaveMetadata"), m_metadata->isChecked(), QString());
    screenshot.setValue(QStringLiteral("screenshotPromptFilename"), m_prompt->isChecked(), QString());
    screenshot.setValue(QStringLiteral("defaultFolder"), m_folder->text(), QString());
    if (QAction *checked = m_metadataForms->checkedAction())
        KSettings(QStringLiteral("metadata")).setValue(QStringLiteral("type"), checked->data().toInt(), QString());

    KSettings update(QStringLiteral("update"));
    update.setValue(QLatin1String(UpdateChecker::kEnabledKey), m_updateCheck->isChecked(), QString());
    // Trimming keeps stray blanks from a pasted address out of the stored endpoint.
    update.setValue(QLatin1String(UpdateChecker::kEndpointKey), m_updateEndpoint->text().trimmed(), QString());
}

// Nothing to undo: the controls do not touch the settings before applySettings runs.
void GeneralPage::cancelChanges() {}

QString GeneralPage::pageTitle() const
{
    return tr("General");
}

} // namespace viewer
