/*
 * Builds the dialog from the stored settings and writes them back only when OK is pressed. The
 * constructor reads both values into the widgets, accept copies the widgets into the settings, and
 * Cancel goes to reject, which leaves the store untouched.
 */
#include "kscene/studios/thumbnailrendersettings.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSpinBox>

#include "vyrcore/ksettings.h"

namespace studios {

namespace {
const QString kGroup = QStringLiteral("studios");
// The thumbnail batch reads its sample count under this same key name.
const QString kSamples = QStringLiteral("thumbnail_render_samples");
const QString kUseEnvironment = QStringLiteral("useEnvironmentThumbnailForStudiosWithoutCameras");
} // namespace

// CustomizeWindowHint turns the default window decorations off, so only the title that is asked
// for remains.
ThumbnailRenderSettings::ThumbnailRenderSettings(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(tr("Thumbnail Render Settings"));
    const KSettings settings(kGroup);
    m_samples = new QSpinBox(this);
    // The range first: a stored value past it is clamped to its end, not
    // to the spin box's own default limit.
    m_samples->setRange(1, 1024);
    m_samples->setValue(settings.value(kSamples, 16).toInt());
    // The box has no text of its own because a QCheckBox does not wrap; the label beside it does.
    m_useEnvironmentThumbnail = new QCheckBox(this);
    m_useEnvironmentThumbnail->setChecked(settings.value(kUseEnvironment, true).toBool());
    auto *label = new QLabel(tr("Use Environment thumbnail for Studios without Cameras"), this);
    label->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *row = new QHBoxLayout;
    row->addWidget(m_useEnvironmentThumbnail, 0);
    row->addWidget(label, 1);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Samples"), this), 0, 0);
    grid->addWidget(m_samples, 0, 1);
    grid->addLayout(row, 1, 0, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 2, Qt::AlignBottom);
    // Spare height goes to the button row, whose bottom alignment keeps the buttons at the lower
    // edge.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, &ThumbnailRenderSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ThumbnailRenderSettings::reject);
}

void ThumbnailRenderSettings::accept()
{
    KSettings settings(kGroup);
    settings.setValue(kSamples, m_samples->value());
    settings.setValue(kUseEnvironment, m_useEnvironmentThumbnail->isChecked());
    // Closes the dialog only after both values are written, so a caller that sees Accepted can
    // read them.
    done(QDialog::Accepted);
}

} // namespace studios
