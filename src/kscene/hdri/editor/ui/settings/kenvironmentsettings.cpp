/*
 * Builds the settings page of one environment and keeps it in step with the controller bound
 * through setEnvironmentCtrl(). An edit runs from a widget's signal, through handlers connected
 * once in connectControls(), to a setter of the controller. The controller's changed signal runs
 * the other way, into updateSettings(), which loads the widgets from the stored environment. The
 * number edits share member floats with the page: a handler reads the float the edit has written,
 * and a refresh writes the float and then calls updateValue(). While no controller is bound the
 * page is disabled and its handlers pass nothing on.
 */
#include "kscene/hdri/editor/ui/settings/kenvironmentsettings.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <limits>

#include "kscene/hdri/editor/controllers/kenvironmentctrl.h"
#include "kscene/hdri/environment.h"
#include "vyrcore/kcolor.h"
#include "vyrcore/kimageinfo.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/editors/kcolorwidget.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/editors/knumberedits.h"
#include "vyrwidgets/editors/qtthumbwheel.h"
#include "vyrwidgets/panels/kaccordionwidget.h"

namespace vyr {
namespace hdri {

namespace {

// The upper limit given to Brightness and Size; Ground Size gets the largest finite float instead.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Serves both the open dialog and the drop pattern of the file row, so the two offer the same
// extensions. loadEnvironment() itself does not look at the extension.
QString environmentFilter()
{
    return QStringLiteral("Environments (*.hdr *.exr *.hdz *.png *.jpg *.jpeg *.tif *.tiff)");
}

// The edit works on the float behind value, so that float has to live as long as the edit; the
// callers pass members of the page. The range lo to hi is separate from the limits lower and
// upper: Size passes 0 to 100 for the first and 0.001 to infinity for the second. The inner line
// edit is named after the whole control, so "envSize" gives "envSizeField".
KDoubleSliderEdit *sliderEdit(const QString &label, float lo, float hi, float *value, float lower, float upper,
                              const char *name)
{
    auto *edit = new KDoubleSliderEdit(label, lo, hi, value, lower, upper, nullptr, nullptr);
    edit->setObjectName(QLatin1String(name));
    edit->lineEdit()->setObjectName(QLatin1String(name) + QStringLiteral("Field"));
    return edit;
}

QCheckBox *checkBox(const QString &text, const char *name)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

// The page shows contrast while the environment stores gamma, and the two run in opposite
// directions. Contrast 1 gives exp(0) = 1, the neutral point; contrast 2 gives exp(-0.25), about
// 0.78; contrast 0 gives exp(0.25), about 1.28.
float KEnvironmentSettings::contrastToGamma(float contrast) { return std::exp((contrast - 1.0f) * -0.25f); }

// The exact inverse of contrastToGamma(), apart from float rounding: a gamma of 0.7788 has the
// logarithm -0.25 and comes back as contrast 2. The gamma has to be above zero, since the
// logarithm of zero is minus infinity and that of a negative number is not a number. If one
// formula changes, the other must follow, or a refresh would move the slider away from the value
// just set.
float KEnvironmentSettings::gammaToContrast(float gamma) { return 1.0f - 4.0f * std::log(gamma); }

// Creates the widgets without a parent and lets the layouts and accordion sections adopt them. The
// member floats are handed out by address here, but they get their real values only in
// updateSettings(), once a controller is bound.
KEnvironmentSettings::KEnvironmentSettings(const KUnitManager *units)
{
    // setUnit() is given a non-const pointer, hence the cast. Only the two lengths, Size and
    // Ground Size, receive the unit manager; their stored values are in metres.
    auto *unitManager = const_cast<KUnitManager *>(units);
    m_environmentDisplay = new KFileNameDisplay(tr("Environment"), KFileNameDisplay::Open | KFileNameDisplay::Refresh);
    m_environmentDisplay->setObjectName(QStringLiteral("envFile"));
    m_environmentDisplay->setAcceptDrops(true);
    m_environmentDisplay->setDropPattern(environmentFilter());

    setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_environmentDisplay);
    layout->addSpacing(5);

    m_brightness = sliderEdit(tr("Brightness"), 0.f, 2.f, &m_brightnessValue, 0.f, kInfinity, "envBrightness");
    m_brightness->setAutoScaleRange(true, true);
    // The limits of -10 and 10 keep the gamma finite and above zero: they correspond to about 15.6
    // and 0.105, so gammaToContrast() can always take the result back.
    m_contrast = sliderEdit(tr("Contrast"), 0.f, 2.f, &m_contrastValue, -10.f, 10.f, "envContrast");
    m_contrast->setAutoScaleRange(true, true);
    auto *adjustments = new KAccordionWidget(tr("Adjustments"), QStringLiteral("ui.env.settings.adjustments"), false,
                                             false, true);
    adjustments->addWidget(m_brightness);
    adjustments->addWidget(m_contrast);
    adjustments->button()->setObjectName(QStringLiteral("envSectionAdjustments"));
    layout->addWidget(adjustments);

    m_size = sliderEdit(tr("Size"), 0.f, 100.f, &m_sizeValue, 0.001f, kInfinity, "envSize");
    m_size->setAutoScaleRange(true, true);
    m_size->setUnit(unitManager);
    // Unlike Size and Brightness, the height has the same range for slider and limits, and no
    // automatic scaling is switched on for it.
    m_height = sliderEdit(tr("Height"), -0.5f, 0.5f, &m_heightValue, -0.5f, 0.5f, "envHeight");
    m_rotationEdit = new KDoubleEdit(nullptr, 0.f, 360.f, &m_rotationValue);
    m_rotationEdit->setObjectName(QStringLiteral("envRotationField"));
    m_rotationEdit->setSuffix(QStringLiteral("°"));
    // The wheel counts whole steps of half a degree, so 0 to 720 covers 0 to 360 degrees. The
    // factors 0.5 in rotationWheelMoved() and 2 in rotationEdited() and updateSettings() depend on
    // this range and have to change with it.
    m_wheel = new QtThumbWheel(0, 720, 1, 0, Qt::Horizontal);
    m_wheel->setObjectName(QStringLiteral("envRotationWheel"));
    // Lets a drag run on past a full turn instead of stopping at either end of the range.
    m_wheel->setWrapsAround(true);
    m_wheel->setLimitedDrag(false);
    m_wheel->setTransmissionRatio(2.0);
    m_wheel->setMinimumWidth(60);
    m_wheel->setMaximumWidth(180);
    m_wheel->setFixedHeight(16);
    auto *rotationRow = new QHBoxLayout;
    rotationRow->addWidget(new QLabel(tr("Rotation:")));
    rotationRow->addSpacing(10);
    rotationRow->addStretch(1);
    rotationRow->addWidget(m_wheel, 10);
    rotationRow->addSpacing(10);
    rotationRow->addStretch(1);
    rotationRow->addWidget(m_rotationEdit);
    auto *transform =
        new KAccordionWidget(tr("Transform"), QStringLiteral("ui.env.settings.transform"), false, false, true);
    transform->addWidget(m_size);
    transform->addWidget(m_height);
    transform->addLayout(rotationRow);
    transform->button()->setObjectName(QStringLiteral("envSectionTransform"));
    layout->addWidget(transform);

    // Only a starting colour for the two swatches; a refresh replaces it with the environment's
    // own background and shadow colours.
    const KColor white(vyrColor{1, 1, 1});
    auto *background = new QVBoxLayout;
    background->setSpacing(5);
    m_environmentRadio = new QRadioButton(tr("Lighting Environment"));
    m_environmentRadio->setObjectName(QStringLiteral("envBackgroundEnvironment"));
    m_colorRadio = new QRadioButton(tr("Color"));
    m_colorRadio->setObjectName(QStringLiteral("envBackgroundColor"));
    m_backplateRadio = new QRadioButton(tr("Backplate Image"));
    m_backplateRadio->setObjectName(QStringLiteral("envBackgroundBackplate"));
    m_backgroundColor = new KColorWidget(QSize(64, 20), white);
    m_backgroundColor->setObjectName(QStringLiteral("envBackgroundSwatch"));
    m_backgroundColor->setCaption(tr("Background Color"));
    // One parent for the three radios: Qt's automatic exclusivity.
    auto *radios = new QWidget;
    auto *radioLayout = new QVBoxLayout(radios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(5);
    radioLayout->addWidget(m_environmentRadio);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(m_colorRadio);
    colorRow->addWidget(m_backgroundColor);
    colorRow->addStretch(1);
    radioLayout->addLayout(colorRow);
    radioLayout->addWidget(m_backplateRadio);
    background->addWidget(radios);
    // The preview, the file row and the check box share one widget so that updateBackground() can
    // show or hide them with a single call.
    m_backplateGroup = new QWidget;
    auto *group = new QVBoxLayout(m_backplateGroup);
    m_backplatePreview = new QLabel(QString());
    m_backplatePreview->setObjectName(QStringLiteral("envBackplatePreview"));
    m_backplatePreview->setAlignment(Qt::AlignHCenter);
    m_backplateDisplay = new KFileNameDisplay(tr("Backplate"), KFileNameDisplay::Open | KFileNameDisplay::Refresh |
                                                                   KFileNameDisplay::Remove);
    m_backplateDisplay->setObjectName(QStringLiteral("envBackplateFile"));
    m_backplateDisplay->setAcceptDrops(true);
    m_backplateDisplay->setDropPattern(KImageInfo::imageFileTypesFilter());
    m_backplateDisplay->setOpenToolTip(tr("Load Backplate"));
    m_backplateDisplay->setRefreshToolTip(tr("Reload Backplate"));
    if (KToolButton *remove = m_backplateDisplay->button(KFileNameDisplay::Remove))
        remove->setToolTip(tr("Clear Backplate"));
    m_adjustBrightness = checkBox(tr("Adjust Brightness"), "envBackplateAdjust");
    group->addWidget(m_backplatePreview);
    group->addWidget(m_backplateDisplay);
    group->addWidget(m_adjustBrightness, 0, Qt::AlignLeft);
    background->addWidget(m_backplateGroup);
    auto *backgroundSection =
        new KAccordionWidget(tr("Background"), QStringLiteral("ui.env.settings.background"), false, false, true);
    backgroundSection->addLayout(background);
    backgroundSection->getLayout()->addSpacing(10);
    backgroundSection->button()->setObjectName(QStringLiteral("envSectionBackground"));
    layout->addWidget(backgroundSection);

    m_groundShadows = checkBox(tr("Ground Shadows"), "envGroundShadows");
    m_shadowColor = new KColorWidget(QSize(64, 20), white);
    m_shadowColor->setObjectName(QStringLiteral("envShadowColor"));
    m_shadowColor->setCaption(tr("Shadow Color"));
    m_shadowColor->setToolTip(tr("Shadow Color"));
    m_occlusionShadows = checkBox(tr("Occlusion Ground Shadows"), "envOcclusionShadows");
    m_groundReflection = checkBox(tr("Ground Reflections"), "envGroundReflection");
    m_flattenGround = checkBox(tr("Flatten Ground"), "envFlattenGround");
    m_groundSize = sliderEdit(tr("Ground Size"), 0.f, 100.f, &m_groundSizeValue, 0.0001f,
                              std::numeric_limits<float>::max(), "envGroundSize");
    m_groundSize->setAutoScaleRange(true, true);
    m_groundSize->setUnit(unitManager);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(5);
    grid->addWidget(m_groundShadows, 0, 0, Qt::AlignLeft);
    grid->addWidget(m_shadowColor, 0, 1, Qt::AlignRight);
    grid->addWidget(m_occlusionShadows, 1, 0, Qt::AlignLeft);
    grid->addWidget(m_groundReflection, 2, 0, 1, 2);
    grid->addWidget(m_flattenGround, 3, 0, 1, 2);
    grid->addWidget(m_groundSize, 4, 0, 1, 2);
    auto *ground = new KAccordionWidget(tr("Ground"), QStringLiteral("ui.env.settings.ground"), false, false, true);
    ground->addLayout(grid);
    ground->getLayout()->addSpacing(10);
    ground->button()->setObjectName(QStringLiteral("envSectionGround"));
    layout->addWidget(ground);
    layout->addStretch(1);

    // Disabled until setEnvironmentCtrl() binds a controller. The signals are connected last
    // because connectControls() uses the widgets created above, and because the setup calls then
    // cannot reach a handler.
    setEnabled(false);
    connectControls();
}

void KEnvironmentSettings::connectControls()
{
    // Each call goes to the controller bound at the time of the edit.
    auto call = [this](auto method) {
        // The parameter pack takes and drops whatever arguments a signal carries, so the same
        // wrapper fits signals with and without a value. The member m_controller is read when the
        // signal fires, not when it is connected, which is why a change of controller needs no new
        // connections here.
        return [this, method](auto &&...) {
            if (m_controller)
                method(m_controller.data());
        };
    };
    connect(m_environmentDisplay, &KFileNameDisplay::openClicked, this, &KEnvironmentSettings::openEnvironment);
    connect(m_environmentDisplay, &KFileNameDisplay::refreshClicked, this,
            call([](KEnvironmentCtrl *c) { c->markMapChanged(); }));
    connect(m_environmentDisplay, &KFileNameDisplay::filenameDropped, this,
            [this](const QString &file) { loadEnvironment(file); });
    connect(m_brightness, &KDoubleSliderEdit::valueUpdated, this,
            call([this](KEnvironmentCtrl *c) { c->setGain(m_brightnessValue); }));
    // The slider's contrast is converted on the way out; updateSettings() converts the stored
    // gamma back on the way in.
    connect(m_contrast, &KDoubleSliderEdit::valueUpdated, this,
            call([this](KEnvironmentCtrl *c) { c->setGamma(contrastToGamma(m_contrastValue)); }));
    connect(m_size, &KDoubleSliderEdit::valueUpdated, this,
            call([this](KEnvironmentCtrl *c) { c->setSize(m_sizeValue); }));
    connect(m_height, &KDoubleSliderEdit::valueUpdated, this,
            call([this](KEnvironmentCtrl *c) { c->setHeight(m_heightValue); }));
    connect(m_rotationEdit, &KDoubleEdit::valueUpdated, this, &KEnvironmentSettings::rotationEdited);
    connect(m_wheel, &QAbstractSlider::valueChanged, this, &KEnvironmentSettings::rotationWheelMoved);
    // Ends a wheel drag. The moves before it went through setRotationInteractive(), so the full
    // update is asked for once, on release, and listeners then learn that the interactive edit is
    // over.
    connect(m_wheel, &QAbstractSlider::sliderReleased, this, [this] {
        if (!m_controller)
            return;
        m_controller->requestFullUpdate();
        emit interactiveEditFinished();
    });
    // The radio buttons use clicked, which Qt emits for a user's click but not for setChecked().
    // The selection made by updateBackground() therefore does not come back as an edit.
    connect(m_environmentRadio, &QRadioButton::clicked, this,
            call([](KEnvironmentCtrl *c) { c->setBackgroundType(BackgroundEnvironment); }));
    connect(m_colorRadio, &QRadioButton::clicked, this,
            call([](KEnvironmentCtrl *c) { c->setBackgroundType(BackgroundColor); }));
    connect(m_backgroundColor, &KColorWidget::colorUpdated, this,
            [this](const KColor &color) {
                if (m_controller) {
                    // Choosing a colour chooses the colour background too.
                    m_controller->setBackgroundType(BackgroundColor);
                    // The controller is tested again because the call before it runs code outside
                    // this class, which may change what is bound here.
                    if (m_controller)
                        m_controller->setBackgroundColor(color);
                }
            });
    connect(m_backplateRadio, &QRadioButton::clicked, this, &KEnvironmentSettings::selectBackplateBackground);
    connect(m_backplateDisplay, &KFileNameDisplay::openClicked, this, [this] { openBackplate(); });
    connect(m_backplateDisplay, &KFileNameDisplay::refreshClicked, this,
            call([](KEnvironmentCtrl *c) { c->markBackplateChanged(); }));
    // Remove is expressed as setting an empty backplate name. It goes straight to the controller,
    // since loadBackplate() turns an empty name down.
    connect(m_backplateDisplay, &KFileNameDisplay::removeClicked, this,
            call([](KEnvironmentCtrl *c) { c->setBackplate(QString()); }));
    connect(m_backplateDisplay, &KFileNameDisplay::filenameDropped, this,
            [this](const QString &file) { loadBackplate(file); });
    // Qt emits stateChanged for setChecked() as well as for a click, so this and the check boxes
    // below also fire during a refresh. The state is 0 for unticked and 2 for ticked, hence the
    // comparison with 0.
    connect(m_adjustBrightness, &QCheckBox::stateChanged, this,
            [this](int state) {
                if (m_controller)
                    m_controller->setBackplateAdjust(state != 0);
            });
    connect(m_groundShadows, &QCheckBox::stateChanged, this,
            [this](int state) {
                if (m_controller)
                    m_controller->setGroundShadows(state != 0);
            });
    connect(m_shadowColor, &KColorWidget::colorUpdated, this,
            [this](const KColor &color) {
                if (m_controller)
                    m_controller->setGroundShadowColor(color);
            });
    connect(m_occlusionShadows, &QCheckBox::stateChanged, this,
            [this](int state) {
                if (m_controller)
                    m_controller->setOcclusionShadows(state != 0);
            });
    connect(m_groundReflection, &QCheckBox::stateChanged, this,
            [this](int state) {
                if (m_controller)
                    m_controller->setGroundReflection(state != 0);
            });
    connect(m_flattenGround, &QCheckBox::stateChanged, this,
            [this](int state) {
                if (m_controller)
                    m_controller->setGroundFlatten(state != 0);
            });
    connect(m_groundSize, &KDoubleSliderEdit::valueUpdated, this,
            call([this](KEnvironmentCtrl *c) { c->setGroundSize(m_groundSizeValue); }));
}

// Binds the page to another controller, or to none when the argument is null. With null the page
// is only disabled; the widgets keep the values they last showed.
void KEnvironmentSettings::setEnvironmentCtrl(KEnvironmentCtrl *controller)
{
    // Drops the connections from the old controller to this page, so that it can no longer trigger
    // a refresh. This also keeps binding the same controller twice from running updateSettings()
    // twice per change.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (!controller) {
        setEnabled(false);
        return;
    }
    m_environmentDisplay->setDropPattern(environmentFilter());
    m_backplateDisplay->setDropPattern(KImageInfo::imageFileTypesFilter());
    connect(controller, &KEnvironmentCtrl::changed, this, &KEnvironmentSettings::updateSettings);
    const EnvironmentPtr env = controller->environment();
    // The visibility is decided here, once per binding, and not in the refresh. A user who unticks
    // the box therefore still sees it and can tick it again.
    m_adjustBrightness->setVisible(env && env->backplateAdjust());
    // Has to come before updateSettings(), which disables the page again for a locked environment.
    // In the opposite order a locked environment would end up editable.
    setEnabled(true);
    updateSettings();
}

// Reloads the widgets from the environment; it runs on binding and on each changed signal of the
// controller. For the number edits the order is fixed: the member float first, then updateValue(),
// which shows it.
void KEnvironmentSettings::updateSettings()
{
    if (!m_controller)
        return;
    const EnvironmentPtr env = m_controller->environment();
    if (!env)
        return;
    // A refresh shows the stored values: the controller ignores the equal
    // values the check boxes send back while they are set.
    setEnabled(!env->isLocked());
    const QString map = m_controller->mapFileName();
    // Without a map file the name is cleared and the whole file row is disabled, not just its
    // text.
    if (!map.isEmpty()) {
        m_environmentDisplay->setFilename(map);
        m_environmentDisplay->setEnabled(true);
    } else {
        m_environmentDisplay->setFilename(QString());
        m_environmentDisplay->setEnabled(false);
    }
    m_brightnessValue = env->mapGain();
    m_brightness->updateValue();
    m_contrastValue = gammaToContrast(env->mapGamma());
    m_contrast->updateValue();
    m_sizeValue = env->mapSizeMeters();
    m_size->updateValue();
    m_heightValue = env->mapHeight();
    m_height->updateValue();
    m_rotationValue = env->mapRotation();
    m_rotationEdit->updateValue();
    // The wheel holds only half degrees, so its signal must not come back as an edit. A stored
    // rotation of 33.3 sets the wheel to qRound(66.6) = 67; unblocked, rotationWheelMoved() would
    // turn that into 33.5 and send it to the controller.
    const bool wheelBlocked = m_wheel->blockSignals(true);
    m_wheel->setValue(qRound(2.0f * m_rotationValue));
    QPointer<KEnvironmentSettings> alive(this);
    m_groundShadows->setChecked(env->groundShadows());
    m_occlusionShadows->setChecked(env->groundOcclusionShadows());
    // Occlusion shadows can be changed only while ground shadows are on. The box keeps showing the
    // stored value while it is disabled.
    m_occlusionShadows->setEnabled(env->groundShadows());
    m_groundReflection->setChecked(env->groundReflection());
    m_flattenGround->setChecked(env->groundFlatten());
    m_groundSizeValue = env->groundSizeMeters();
    m_groundSize->updateValue();
    m_shadowColor->setColor(KColor(env->groundShadowColor()));
    updateBackground();
    // Puts back the earlier state instead of plain false. If a check box set above leads to a
    // nested refresh, the inner call finds the wheel blocked and leaves it so for the outer one.
    m_wheel->blockSignals(wheelBlocked);
}

// Shows the background part of the environment: the radio that matches the stored type, the
// colour, and the backplate with its preview. An unlisted type leaves the radios as they are.
void KEnvironmentSettings::updateBackground()
{
    if (!m_controller)
        return;
    const EnvironmentPtr env = m_controller->environment();
    if (!env)
        return;
    switch (env->backgroundType()) {
    case BackgroundEnvironment:
        m_environmentRadio->setChecked(true);
        break;
    case BackgroundColor:
        m_colorRadio->setChecked(true);
        break;
    case BackgroundBackplate:
        m_backplateRadio->setChecked(true);
        break;
    default:
        break;
    }
    m_backgroundColor->setColor(KColor(env->backgroundColor()));
    // Follows the radio just set, so the backplate controls appear only for a backplate
    // background.
    m_backplateGroup->setVisible(m_backplateRadio->isChecked());
    m_adjustBrightness->setChecked(env->backplateAdjust());
    m_backplateDisplay->setFilename(m_controller->backplateFileName());
    // The preview work below is needed only while the backplate group is visible.
    if (!m_backplateRadio->isChecked() || !m_controller)
        return;
    // Only the last part of the stored path is shown, so "plates/street.jpg" becomes "street.jpg".
    const QString name = QFileInfo(QString::fromStdString(env->backplateName())).fileName();
    const QPixmap thumbnail = m_controller->backplateThumbnail();
    // The dimensions in the tooltip come from the controller, not from the thumbnail's own pixel
    // size.
    const QSize size = m_controller->backplateSize();
    if (thumbnail.isNull())
        return;
    m_backplatePreview->setPixmap(thumbnail);
    // The name is the user's file: shown as text, never read as markup.
    m_backplatePreview->setToolTip(QStringLiteral("<p style='white-space:pre'><center><b>%1</b><br>%2 x %3</center>")
                                       .arg(name.toHtmlEscaped())
                                       .arg(size.width())
                                       .arg(size.height()));
}

// Turns wheel steps into degrees, so 181 gives 90.5, and shows the result in the number field. The
// value goes out as an interactive change; releasing the wheel then asks for the full update.
void KEnvironmentSettings::rotationWheelMoved(int value)
{
    m_rotationValue = float(value) * 0.5f;
    m_rotationEdit->updateValue();
    if (m_controller)
        m_controller->setRotationInteractive(m_rotationValue);
}

// Takes a typed rotation, which is passed on exactly as entered. The wheel merely follows to the
// nearest half degree: 90.3 puts it at 181.
void KEnvironmentSettings::rotationEdited()
{
    // Without the block, moving the wheel would call rotationWheelMoved(), which would replace the
    // typed 90.3 with 90.5 before setRotation() is reached.
    const bool blocked = m_wheel->blockSignals(true);
    m_wheel->setValue(qRound(2.0f * m_rotationValue));
    m_wheel->blockSignals(blocked);
    if (m_controller)
        m_controller->setRotation(m_rotationValue);
}

// A cancelled dialog returns an empty name, which loadEnvironment() turns down without changing
// anything.
void KEnvironmentSettings::openEnvironment()
{
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Open Environment"), m_lastEnvironmentFolder, environmentFilter());
    loadEnvironment(file);
}

// Shared by the dialog and by file drops. An empty name or a path that does not exist gives false
// and leaves the remembered folder alone. True means that the file exists, not that a map was read
// from it, and it is also returned when no controller is bound.
bool KEnvironmentSettings::loadEnvironment(const QString &file)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    // The next open dialog starts in this folder, also after a drop: "/maps/studio.hdr" leaves
    // "/maps".
    m_lastEnvironmentFolder = QFileInfo(file).absolutePath();
    if (m_controller)
        m_controller->setLightingEnvironment(file);
    return true;
}

bool KEnvironmentSettings::openBackplate()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Open Backplate"), m_lastBackplateFolder,
                                                      KImageInfo::imageFileTypesFilter());
    return loadBackplate(file);
}

// Follows the same rules as loadEnvironment(), but remembers its own folder, so browsing for
// backplates does not move the start folder for environments.
bool KEnvironmentSettings::loadBackplate(const QString &file)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    m_lastBackplateFolder = QFileInfo(file).absolutePath();
    if (m_controller)
        m_controller->setBackplate(file);
    return true;
}

void KEnvironmentSettings::selectBackplateBackground()
{
    if (!m_controller)
        return;
    if (!m_controller->hasBackplate() && !openBackplate())
        updateBackground();
    // Tested again because the file dialog runs its own event loop, in which the bound controller
    // can change or go away.
    if (m_controller)
        m_controller->setBackgroundType(BackgroundBackplate);
}

} // namespace hdri
} // namespace vyr
