/*
 * Edits a stack of thin-film layers stored as JSON text in a KMultiLayerNode. reloadModel reads
 * the text into a KMultiLayerModel, which the layer list and the material editor both work on; the
 * model's change signals lead to writeSpecification, which turns it back into text and pushes.
 * Selecting a layer reaches showLayer, and edits to its fields return through applyLayerEdit.
 * Signals are blocked while data flows towards the widgets, or loading would count as editing. A
 * locked node hides the layer editing and is never written from the model.
 */
#include "kscene/materialgraph/ui/pages/materials/kmultilayerproperties.h"

#include <cfloat>
#include <string>

#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/manager/kmaterialmanager.h"
#include "kscene/materialgraph/core/multilayer/files/complexiorfile.h"
#include "kscene/materialgraph/core/multilayer/specification/kmultilayerbuilder.h"
#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerwriter.h"
#include "kscene/materialgraph/core/nodes/materials/kmultilayernode.h"
#include "kscene/materialgraph/ui/editors/kfurtherparameteredits.h"
#include "vyrcore/kglobaliconcache.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/basic/kwidgets.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/editors/kdoubleslideredit.h"
#include "vyrwidgets/editors/kfilenamedisplay.h"
#include "vyrwidgets/panels/kstablesplitter.h"

namespace vyrMaterialGraph {

namespace {

const QString kLastPathKey = QStringLiteral("ui.matgraph.multilayer.lastPath");

// Falls back on a text when the icon is null, so the button never appears blank.
KToolButton *iconButton(const QIcon &icon, const QString &fallback, const QString &tip, QWidget *parent)
{
    auto *button = new KToolButton(0, parent);
    if (icon.isNull())
        button->setText(fallback);
    else
        button->setIcon(icon);
    button->setToolTip(tip);
    return button;
}

// Returns a layout without a parent; the caller has to put it into a widget or another layout,
// which then owns it.
QHBoxLayout *row()
{
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}

// Why a text does not read as a specification.
QString readError(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    try {
        const nlohmann::json document = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size());
        if (!document.is_object())
            return QCoreApplication::translate("vyrMaterialGraph::KMultiLayerProperties",
                                               "The specification is not a JSON object.");
    } catch (const nlohmann::json::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QCoreApplication::translate("vyrMaterialGraph::KMultiLayerProperties",
                                       "The specification's materials or layers do not read.");
}

} // namespace

// ---- the layer list

KMLLayerList::KMLLayerList(KMultiLayerModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_view(new KTreeView(this)),
      m_add(iconButton(KGlobalIconCache::getSvg(QStringLiteral(":ui/materialgraph/add_layer_icon")),
                       QStringLiteral("+"), tr("Add thinfilm layer"), this)),
      m_delete(iconButton(KGlobalIconCache::get(QStringLiteral(":ui/project/trash_icon")), QStringLiteral("\u2212"),
                          tr("Delete Selected"), this))
{
    connect(m_add, &KToolButton::clicked, this, &KMLLayerList::showAddMenu);
    connect(m_delete, &KToolButton::clicked, this, &KMLLayerList::deleteSelected);
    m_view->setSortingEnabled(false);
    m_view->setIndentation(0);
    m_view->setRootIsDecorated(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The model has to be set before the connection below, because setModel gives the view a new
    // selection model and a connection to the old one would be lost.
    m_view->setModel(model->model());
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &KMLLayerList::onSelectionChanged);
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_add, 0, Qt::AlignTop);
    buttons->addWidget(m_delete, 0, Qt::AlignTop);
    buttons->addStretch(1);
    QHBoxLayout *box = row();
    setLayout(box);
    box->addLayout(buttons);
    box->addWidget(m_view, 1);
}

// Reduces the selection to a row number, with -1 for none, and lets setCurrentLayer do the rest
// for clicks and code alike.
void KMLLayerList::onSelectionChanged()
{
    const QItemSelection selection = m_view->selectionModel()->selection();
    setCurrentLayer(selection.isEmpty() || selection.first().indexes().isEmpty() ? -1
                                                                                : selection.first().indexes().first().row());
}

// An index outside the model becomes -1, which means no layer, so callers may pass a stale index.
// The signal is emitted even when the index stays the same; reloadModel relies on that to refresh
// the fields after the layers were replaced.
void KMLLayerList::setCurrentLayer(int index)
{
    if (index < 0 || index >= m_model->layerCount())
        index = -1;
    m_current = index;
    {
        // Without the blocker the selection change would come back through onSelectionChanged and
        // call this method again.
        const QSignalBlocker quiet(m_view->selectionModel());
        if (index < 0)
            m_view->selectionModel()->clearSelection();
        else
            m_view->selectionModel()->setCurrentIndex(m_model->model()->index(index, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The blocked signals also include those that make the view repaint its selection, so the
    // repaint is requested by hand.
    m_view->viewport()->update();
    emit currentLayerChanged(index);
}

// Built anew for each use, so the list of materials is current. The caller has to dispose of the
// menu; otherwise it stays until the list itself is destroyed.
QMenu *KMLLayerList::makeAddMenu()
{
    auto *menu = new QMenu(this);
    connect(menu->addAction(tr("New Dielectric")), &QAction::triggered, this, &KMLLayerList::addDielectricAction);
    connect(menu->addAction(tr("Load File")), &QAction::triggered, this, &KMLLayerList::addFromFileAction);
    menu->addSeparator();
    for (const QString &name : m_model->materialNames()) {
        QAction *action = menu->addAction(name);
        connect(action, &QAction::triggered, this, [this, action] { emit addFromKey(action->text()); });
    }
    return menu;
}

void KMLLayerList::showAddMenu()
{
    QMenu *menu = makeAddMenu();
    menu->exec(QCursor::pos());
    // exec returns only once the menu has closed. deleteLater leaves the menu alive until the
    // event loop runs again.
    menu->deleteLater();
}

void KMLLayerList::deleteSelected()
{
    // Copied first because removing the row can change the selection and with it m_current.
    const int index = m_current;
    if (index >= 0)
        m_model->removeLayer(index);
    // The layer that moves up takes over the selection: deleting 1 of 0 to 2 selects the new 1.
    // Deleting 2 leaves two layers, so 2 is out of range and 0 is chosen. With no layers left,
    // setCurrentLayer turns 0 into -1.
    setCurrentLayer(index >= 0 && index < m_model->layerCount() ? index : 0);
}

// ---- the material editor

KMLMaterialEdit::KMLMaterialEdit(KMultiLayerModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_combo(new KComboBox(this)),
      m_delete(iconButton(KGlobalIconCache::get(QStringLiteral(":ui/project/trash_icon")), QStringLiteral("\u2212"),
                          tr("Delete Material"), this)),
      m_name(new QLineEdit(this)), m_file(new KFileNameDisplay(QString(), KFileNameDisplay::Open, this)),
      m_ior(new KDoubleSliderEdit(tr("Refractive Index"), 1.f, 10.f, &m_iorValue, 1.f, FLT_MAX)),
      m_abbe(new KDoubleSliderEdit(tr("Abbe Number"), 0.f, 100.f, &m_abbeValue, 0.f, 100.f))
{
    // Set before the connection below, so filling the combo does not run the handler; the
    // showMaterial call at the end of the constructor does the first display.
    m_combo->setModel(model->materialsModel());
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        showMaterial();
        emit currentMaterialChanged(currentName());
    });
    connect(m_delete, &KToolButton::clicked, this, &KMLMaterialEdit::removeCurrentMaterial);
    QHBoxLayout *materialRow = row();
    materialRow->addWidget(new QLabel(tr("Layer Material")));
    materialRow->addWidget(m_combo, 1);
    materialRow->addWidget(m_delete);

    m_ior->setDecimals(4);
    m_ior->setObjectName(QStringLiteral("layerRefractiveIndex"));
    m_abbe->setObjectName(QStringLiteral("layerAbbeNumber"));
    connect(m_name, &QLineEdit::editingFinished, this, &KMLMaterialEdit::renameCurrentMaterial);
    // A drop does not fill the display by itself here: the name is set first because applyFields
    // reads it back from the display.
    connect(m_file, &KFileNameDisplay::filenameDropped, this, [this](const QString &file) {
        m_file->setFilename(file);
        applyFields();
    });
    // Both sliders work on the bound members m_iorValue and m_abbeValue, so applyFields takes the
    // numbers from there and not from the widgets.
    connect(m_ior, &KDoubleSliderEdit::valueUpdated, this, &KMLMaterialEdit::applyFields);
    connect(m_abbe, &KDoubleSliderEdit::valueUpdated, this, &KMLMaterialEdit::applyFields);
    auto *fields = new QWidget(this);
    auto *fieldBox = new QVBoxLayout(fields);
    fieldBox->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout *nameRow = row();
    nameRow->addWidget(new QLabel(tr("Material Name")));
    nameRow->addWidget(m_name, 1);
    fieldBox->addLayout(nameRow);
    fieldBox->addWidget(m_file);
    fieldBox->addWidget(m_ior);
    fieldBox->addWidget(m_abbe);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addLayout(materialRow);
    box->addWidget(fields);
    showMaterial();
}

QString KMLMaterialEdit::currentName() const { return m_combo->currentText(); }

// Selects without emitting currentMaterialChanged, so showing a layer does not assign a material
// to it. The blocker also silences the combo's own handler, which is why showMaterial is called
// here. An unknown name leaves the choice as it was.
void KMLMaterialEdit::setCurrentMaterial(const QString &name)
{
    if (!m_model->hasMaterial(name))
        return;
    {
        const QSignalBlocker quiet(m_combo);
        m_combo->setCurrentIndex(m_combo->findText(name));
    }
    showMaterial();
}

// A material shows one of three faces: the file name, the two numbers of a dielectric, or no field
// at all when it carries samples. The name can be edited in each case.
void KMLMaterialEdit::showMaterial()
{
    const QString name = currentName();
    const KMultiLayerModel::Material m = m_model->material(name);
    m_name->setText(name);
    const bool file = !m.filename.isEmpty() && m.samples.isEmpty() && !m.isDielectric();
    const bool dielectric = m.isDielectric() && m.filename.isEmpty() && m.samples.isEmpty();
    m_file->setVisible(file);
    if (file)
        m_file->setFilename(m.filename);
    m_ior->setVisible(dielectric);
    m_abbe->setVisible(dielectric);
    if (dielectric) {
        m_iorValue = float(m.n);
        m_abbeValue = float(m.abbe);
        // The sliders hold pointers to the two members, so writing those changes nothing on screen
        // until updateValue is called.
        m_ior->updateValue();
        m_abbe->updateValue();
    }
}

// Builds a whole new material from the visible fields and replaces the old one under the same
// name. Sampled materials have no fields to read, and an invalid one, such as an unknown name
// might give, is left alone.
void KMLMaterialEdit::applyFields()
{
    const QString name = currentName();
    KMultiLayerModel::Material m = m_model->material(name);
    if (!m.samples.isEmpty() || !m.isValid())
        return;
    if (!m.filename.isEmpty() && !m.isDielectric())
        m = {0.0, 0.0, m_file->filename(), {}};
    else
        m = {double(m_iorValue), double(m_abbeValue), QString(), {}};
    m_model->updateMaterial(name, m);
}

void KMLMaterialEdit::removeCurrentMaterial()
{
    // The last material stays, since a layer needs one to refer to.
    if (m_model->materialCount() == 1)
        return;
    m_model->removeMaterial(currentName());
}

// Runs whenever editing of the name ends. If the model refuses the name, the field returns to the
// old one, so it never shows a name the model does not hold.
void KMLMaterialEdit::renameCurrentMaterial()
{
    const QString old = currentName();
    const QString wanted = m_name->text();
    if (m_model->renameMaterial(old, wanted))
        setCurrentMaterial(wanted);
    else
        m_name->setText(old);
}

// ---- the page

KMultiLayerProperties::KMultiLayerProperties(KMultiLayerNode *node)
    : KShaderProperties(node), m_model(new KMultiLayerModel)
{
    // The model's four change signals share one slot that writes the complete specification, so no
    // edit needs a partial update of the text.
    connect(m_model, &KMultiLayerModel::materialChanged, this, &KMultiLayerProperties::writeSpecification);
    connect(m_model, &KMultiLayerModel::layerChanged, this, &KMultiLayerProperties::writeSpecification);
    connect(m_model, &KMultiLayerModel::layerAdded, this, &KMultiLayerProperties::writeSpecification);
    connect(m_model, &KMultiLayerModel::layerRemoved, this, &KMultiLayerProperties::writeSpecification);
}

KMultiLayerProperties::~KMultiLayerProperties()
{
    KSettings(QString()).setValue(kLastPathKey, m_lastPath);
    if (m_specWindow) {
        // The window hangs below an outer parent and not below the page, so it would outlive the
        // page. Both directions are disconnected first, because deleteLater keeps it alive a
        // little longer and its signals must not reach a page that is gone.
        m_specWindow->disconnect();
        disconnect(m_specWindow);
        m_specWindow->deleteLater();
    }
    // The widgets over the model go first.
    delete m_layerList;
    delete m_materialEdit;
    delete m_model;
}

KShaderProperties *KMultiLayerProperties::create(KShaderNode *node)
{
    auto *multiLayer = dynamic_cast<KMultiLayerNode *>(node);
    return multiLayer ? new KMultiLayerProperties(multiLayer) : nullptr;
}

KMultiLayerNode *KMultiLayerProperties::multiLayer() const { return dynamic_cast<KMultiLayerNode *>(node()); }

void KMultiLayerProperties::buildPage()
{
    QString library;
    if (auto *manager = node() ? qobject_cast<KMaterialManager *>(node()->materialManager()) : nullptr)
        library = manager->libraryPath();
    m_lastPath = KSettings(QString()).value(kLastPathKey, library).toString();

    // The list, like the material editor below, works on the page's model and does not own it; the
    // destructor deletes both before the model.
    m_layerList = new KMLLayerList(m_model);
    m_layerList->setObjectName(QStringLiteral("MultiLayerPropertiesLayerEdit"));
    connect(m_layerList, &KMLLayerList::currentLayerChanged, this, &KMultiLayerProperties::showLayer);
    connect(m_layerList, &KMLLayerList::addDielectricAction, this, &KMultiLayerProperties::addNewDielectric);
    connect(m_layerList, &KMLLayerList::addFromFileAction, this, &KMultiLayerProperties::addMaterialFromFile);
    connect(m_layerList, &KMLLayerList::addFromKey, this, &KMultiLayerProperties::addLayerWithMaterial);

    m_thicknessEdit = new KDoubleSliderEdit(tr("Layer Thickness"), 0.f, 200.f, &m_thickness, 0.f, FLT_MAX);
    m_thicknessEdit->setQuantity(4);
    m_thicknessEdit->setObjectName(QStringLiteral("layerThickness"));
    // The thickness and the material name go to the same slot, since a layer is set with both
    // values at once.
    connect(m_thicknessEdit, &KDoubleSliderEdit::valueUpdated, this, &KMultiLayerProperties::applyLayerEdit);
    m_materialEdit = new KMLMaterialEdit(m_model);
    connect(m_materialEdit, &KMLMaterialEdit::currentMaterialChanged, this, &KMultiLayerProperties::applyLayerEdit);

    m_editButton = new KToolButton(1, this);
    m_editButton->setText(tr("Edit Specification"));
    connect(m_editButton, &KToolButton::clicked, this, &KMultiLayerProperties::toggleSpecificationWindow);
    m_lockButton = new KToolButton(1, this);
    m_lockButton->setText(tr("Encrypt Specification"));
    m_lockButton->setToolTip(tr("Encrypt material specification and prevent further edits."));
    connect(m_lockButton, &KToolButton::clicked, this, &KMultiLayerProperties::confirmLock);
    m_clearButton = new KToolButton(1, this);
    m_clearButton->setText(tr("Clear Specification"));
    connect(m_clearButton, &KToolButton::clicked, this, &KMultiLayerProperties::confirmClear);

    QHBoxLayout *buttons = row();
    buttons->addStretch(1);
    for (KToolButton *b : {m_editButton, m_lockButton, m_clearButton})
        buttons->addWidget(b, 0, Qt::AlignRight);
    auto *fields = new QVBoxLayout;
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(m_thicknessEdit);
    fields->addWidget(m_materialEdit);
    fields->addLayout(buttons);

    // The splitter holds the list as its pane.
    addWidget(new KStableSplitter(m_layerList, Qt::Vertical));
    // A hidden button that keeps its width lines the fields up with the
    // list beside its button column.
    QHBoxLayout *indented = row();
    auto *spacer = new KToolButton(0, this);
    QSizePolicy keep = spacer->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    spacer->setSizePolicy(keep);
    spacer->hide();
    indented->addWidget(spacer);
    indented->addLayout(fields, 1);
    addLayout(indented);
    for (const char *name : {"color", "color_density", "ior_out", "dispersion"})
        addParameter(QLatin1String(name));
}

// Locking hides the list, both editors and the buttons for editing and locking, leaving only the
// clear button. When the node is not locked the two editors are not shown here: showLayer decides
// that once a layer is selected.
void KMultiLayerProperties::updatePage()
{
    KMultiLayerNode *node = multiLayer();
    if (!node || !m_layerList)
        return;
    const bool locked = node->isLocked();
    for (QWidget *w : {static_cast<QWidget *>(m_lockButton), static_cast<QWidget *>(m_editButton),
                       static_cast<QWidget *>(m_layerList)})
        w->setVisible(!locked);
    if (locked) {
        m_materialEdit->setVisible(false);
        m_thicknessEdit->setVisible(false);
    }
    m_clearButton->setVisible(locked);
    // During a push from this page the model is already the source of the text. Reading it back
    // would rebuild the layers under the user's hands and reset the selection.
    if (!isPushing())
        reloadModel(false);
}

// Replaces the model's content with the node's text and restores the selected layer. report is
// true only for edits in the specification window, so a text that does not read raises a message
// there but not on ordinary page updates.
void KMultiLayerProperties::reloadModel(bool report)
{
    KMultiLayerNode *node = multiLayer();
    if (!node || !m_layerList)
        return;
    int remembered = m_layerList->currentLayer();
    // With no layer selected, applyLayerEdit does nothing, so changes in the combo while the
    // materials are replaced cannot alter a layer.
    m_layerList->setCurrentLayer(-1);
    // Reading adds materials and layers one by one; with the signals on, each of them could write
    // a half-read specification back to the node.
    const bool blocked = m_model->blockSignals(true);
    const QString text = node->specificationText();
    if (text.isEmpty()) {
        m_model->clear();
    } else {
        // A scratch read first: a text that fails part-way leaves the page's
        // model whole, so no truncated model is written back later.
        KMultiLayerModel scratch;
        if (KMultiLayerBuilder(&scratch).read(text))
            KMultiLayerBuilder(m_model).read(text);
        else if (report)
            KMessageBox::critical(this, tr("Multi-Layer Specification"), readError(text));
    }
    // The first load selects the last layer, so three layers give 2 and an empty model gives -1.
    // Later loads keep the former index, which setCurrentLayer drops if it no longer exists.
    if (m_firstLoad)
        remembered = m_model->layerCount() - 1;
    m_layerList->setCurrentLayer(remembered);
    m_model->blockSignals(blocked);
    m_firstLoad = false;
}

// A locked node is left alone, because the model is cleared after locking and would otherwise
// replace the locked specification with an empty one.
void KMultiLayerProperties::writeSpecification()
{
    KMultiLayerNode *node = multiLayer();
    if (!node || node->isLocked())
        return;
    const nlohmann::json document = writeMultiLayerSpecification(*m_model);
    // A null document becomes an empty text, since dumping it would store the word "null";
    // reloadModel reads an empty text as an empty model.
    node->setSpecificationText(document.is_null() ? QString() : QString::fromStdString(document.dump()));
    push();
}

void KMultiLayerProperties::addNewDielectric()
{
    QString name;
    // Tries names until the model accepts one: with #1 and #2 taken, the third turn adds #3. If
    // 127 names are refused, name is still "Dielectric #127" and the new layer uses the material
    // of that name.
    for (int i = 1; i <= 127; ++i) {
        name = tr("Dielectric #%1").arg(i);
        // The values are a refractive index of 1.5 and an Abbe number of 55, with no file and no
        // samples, so the material shows its two sliders.
        if (m_model->addMaterial(name, {1.5, 55.0, QString(), {}}))
            break;
    }
    addLayerWithMaterial(name);
}

void KMultiLayerProperties::addMaterialFromFile()
{
    const QString path =
        KFileDialog::getOpenFileName(this, tr("Select Complex IOR File"), m_lastPath,
                                     tr("All Formats (*.ior *.nk *.csv);;Sopra (*.ior *.nk);;CSV (*.csv)"));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // Remembered before the file is read, so the next dialog opens in the same folder even if this
    // file fails.
    m_lastPath = info.absolutePath();
    const vyr::SpectralSamples samples = vyr::readComplexIor(path.toUtf8().toStdString());
    if (samples.empty()) {
        KMessageBox::critical(this, tr("Error loading file"), tr("Failed to load refractive index data from %1").arg(path));
        return;
    }
    const QString fileName = info.fileName();
    const int dot = fileName.indexOf(QLatin1Char('.'));
    // Cuts at the first dot, not the last: "Au.nk" becomes "Au", and "film.v2.csv" becomes "film".
    const QString name = dot < 0 ? fileName : fileName.left(dot);
    // The samples are stored in the material itself and the file name stays empty, so the
    // specification does not depend on the file afterwards.
    KMultiLayerModel::Material material{0.0, 0.0, QString(), QVector<vyr::SpectralSample>(samples.begin(), samples.end())};
    // If the model refuses the material, for instance over its name, no layer is added either.
    if (m_model->addMaterial(name, material))
        addLayerWithMaterial(name);
}

// New layers start with a thickness of 50. Adding the layer already writes the specification
// through layerAdded; the selection afterwards only updates the fields.
void KMultiLayerProperties::addLayerWithMaterial(const QString &name)
{
    if (!m_model->hasMaterial(name))
        return;
    const int index = m_model->addLayer(name, 50.0);
    if (index >= 0)
        m_layerList->setCurrentLayer(index);
}

// Shows the layer's fields, or hides them when the model has no such layer, as with index -1.
void KMultiLayerProperties::showLayer(int index)
{
    m_currentLayer = index;
    const KMultiLayerModel::Layer layer = m_model->layer(index);
    const bool shown = !layer.material.isEmpty() && layer.thickness >= 0;
    m_materialEdit->setVisible(shown);
    m_thicknessEdit->setVisible(shown);
    if (!shown)
        return;
    // Filling the fields must not look like an edit: without the blockers, setting the material
    // could run applyLayerEdit while m_thickness still holds the previous layer's value.
    const QSignalBlocker quietThickness(m_thicknessEdit);
    const QSignalBlocker quietMaterial(m_materialEdit);
    m_materialEdit->setCurrentMaterial(layer.material);
    m_thickness = float(layer.thickness);
    m_thicknessEdit->updateValue();
    // The last layer's thickness cannot be edited: with three layers, index 2 is disabled while 0
    // and 1 stay open.
    m_thicknessEdit->setEnabled(index != m_model->layerCount() - 1);
}

// Sends the material and the thickness together, whichever of them changed. Without a current
// layer there is nothing to set.
void KMultiLayerProperties::applyLayerEdit()
{
    const int index = m_layerList->currentLayer();
    if (index >= 0)
        m_model->setLayer(index, m_materialEdit->currentName(), m_thickness);
}

void KMultiLayerProperties::toggleSpecificationWindow()
{
    if (!m_specWindow) {
        QWidget *parent = this;
        // Climbs to the nearest dock widget or window, so the tool window belongs to that and not
        // to the page inside it.
        while (parent->parentWidget() && !parent->isWindow() && !qobject_cast<QDockWidget *>(parent))
            parent = parent->parentWidget();
        // Created at the first use and kept; later clicks only show or hide it.
        m_specWindow = new KStringParameterEdit(node(), parameter(QStringLiteral("specification")));
        m_specWindow->setParent(parent, m_specWindow->windowFlags() | Qt::Tool);
        m_specWindow->setWindowTitle(tr("Multi-Layer Specification"));
        m_specWindow->pull();
        connectEdit(m_specWindow);
        // Text typed in the window has to reach the model, and this is the one place that asks for
        // error messages.
        connect(m_specWindow, &KParameterEdit::valueChanged, this, [this] { reloadModel(true); });
    }
    if (!m_specWindow->isVisible()) {
        QWidget *over = m_specWindow->parentWidget();
        const QRect area = (over && over->screen() ? over->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        // The size hint stands in for the real size, which is not settled before the window is
        // first shown.
        QRect frame(QPoint(), m_specWindow->sizeHint());
        frame.moveCenter(over ? over->mapToGlobal(over->rect().center()) : area.center());
        // Keeps the window on the screen. For an area from 0 to 1919 and a width of 400, a left
        // edge of 1700 is pulled back to 1519. The qMax covers a window larger than the screen:
        // the upper bound then equals the lower one and the left edge stays visible.
        frame.moveLeft(qBound(area.left(), frame.left(), qMax(area.left(), area.right() - frame.width())));
        frame.moveTop(qBound(area.top(), frame.top(), qMax(area.top(), area.bottom() - frame.height())));
        m_specWindow->move(frame.topLeft());
    }
    m_specWindow->setVisible(!m_specWindow->isVisible());
}

// Locks the node first and clears the model only after that succeeded. In this order
// writeSpecification already sees a locked node, so clearing cannot overwrite the specification.
void KMultiLayerProperties::confirmLock()
{
    KMultiLayerNode *node = multiLayer();
    if (!node)
        return;
    if (KMessageBox::information(this, tr("Lock Material Specification"),
                                 tr("Locking this material will prevent further editing of the surface layers. "
                                    "Continue?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    if (!node->lockSpecification()) {
        // The layers stay: nothing was locked.
        KMessageBox::critical(this, tr("Lock Material Specification"),
                              tr("The specification could not be encrypted. A specification key must be "
                                 "configured."));
        return;
    }
    m_model->clear();
    push();
}

// The way out of a locked state: updatePage shows this button only while the node is locked. The
// specification is dropped and not unlocked, so the page starts again with an empty model.
void KMultiLayerProperties::confirmClear()
{
    KMultiLayerNode *node = multiLayer();
    if (!node)
        return;
    if (KMessageBox::information(this, tr("Clear Material Specification"),
                                 tr("Resetting will delete current surface layer specifications. Continue?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    node->clearSpecification();
    m_model->clear();
    push();
}

} // namespace vyrMaterialGraph
