/*
 * Builds a Qt form from a Python list of tuples and turns the state of its controls back into a
 * Python dict. The constructor loads the values saved under the id first, then checks each tuple
 * and adds its control along with a reader and a reset closure. OK and Apply run the readers
 * through collectValues(), and Reset runs the reset closures, so none of them needs to know the
 * control types. A failed check leaves a Python exception set and m_valid false, so valid() must
 * be tested before execute(). Python objects are used throughout, so the calling thread must hold
 * the GIL.
 */
#include "scripting/dialogs/kscriptapiinputdialog.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/basic/kwidgets.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDesktopWidget>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <limits>

namespace {

// Scripts pass these numbers as the tuple type, so they must stay as they are. readTupleType() has
// the upper bound 7 written out and must follow when a type is added.
enum TupleType { kText = 0, kInteger = 1, kDouble = 2, kItem = 3, kCheck = 4, kFile = 5, kFolder = 6, kLabel = 7 };

constexpr int kIntLimit = 2147483647;

// Returns false in every case, so a check can raise the exception and leave with one return
// statement.
bool fail(const char *text)
{
    setPythonError(QString::fromUtf8(text));
    return false;
}

// An int (a bool counts) that fits 32 bits; false with Python's overflow
// error or the message.
bool readInt(PyObject *o, int &value, const char *notAnInt)
{
    if (!PyLong_Check(o))
        return fail(notAnInt);
    const long long v = PyLong_AsLongLong(o);
    // -1 is both a legal value and the error mark, so only a pending exception tells them apart.
    // An int beyond 64 bits fails here with Python's own error; 3000000000 fits a long long and is
    // caught by the next test.
    if (v == -1 && PyErr_Occurred())
        return false;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
        return false;
    }
    value = int(v);
    return true;
}

// A float or an int as a double.
bool readNumber(PyObject *o, double &value)
{
    if (PyFloat_Check(o)) {
        value = PyFloat_AsDouble(o);
        return true;
    }
    if (PyLong_Check(o)) {
        value = PyLong_AsDouble(o);
        return !(value == -1.0 && PyErr_Occurred());
    }
    // A wrong type raises nothing here, while an int too large for a double has already raised
    // above. Callers ask PyErr_Occurred() to tell the two apart.
    return false;
}

// An empty text passes as well, so a blank label becomes a separator line.
bool isAllDashes(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char('-'))
            return false;
    return true;
}

} // namespace

QString KScriptApiInputDialog::settingsKeyFor(const QString &id)
{
    if (id.isEmpty())
        return QString();
    // The URL alphabet keeps slashes and padding out of the key: the id a/b gives YS9i.
    return QString::fromLatin1(id.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

KScriptApiInputDialog::KScriptApiInputDialog(const QString &title, PyObject *values, const QString &description,
                                             const QString &id, PyObject *apply)
    : m_title(title), m_description(description), m_values(values), m_apply(apply)
{
    // CustomizeWindowHint turns off the default title bar hints, so only the title itself is asked
    // for.
    m_dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    m_dialog.setObjectName(QStringLiteral("scriptInputDialog"));
    m_dialog.installEventFilter(this);
    if (!id.isEmpty()) {
        m_settingsKey = settingsKeyFor(id);
        // Must run before buildDialog(), because the controls take their start values from
        // m_savedValues while they are built.
        loadSavedValues();
    }
    buildDialog();
}

// m_dialog is a member and is destroyed after this body. Taking the filter off first keeps its
// last events from reaching an object that is already partly gone.
KScriptApiInputDialog::~KScriptApiInputDialog() { m_dialog.removeEventFilter(this); }

void KScriptApiInputDialog::loadSavedValues()
{
    KSettings settings(QString::fromLatin1(kSettingsGroup));
    // Without an entry m_savedValues stays empty and the controls start with the script's
    // defaults.
    if (settings.contains(m_settingsKey))
        m_savedValues = settings.value(m_settingsKey, QVariantMap()).toMap();
}

void KScriptApiInputDialog::buildDialog()
{
    m_dialog.setWindowTitle(m_title);
    auto *inner = new QWidget;
    m_scrollArea = new QScrollArea;
    m_scrollArea->setWidgetResizable(true);
    // The scroll area takes ownership of the inner widget here, and the dialog's layout later
    // takes the scroll area, so m_dialog ends up owning the whole tree.
    m_scrollArea->setWidget(inner);
    auto *layout = new QVBoxLayout(&m_dialog);
    layout->setContentsMargins(5, 5, 5, 5);
    if (!m_description.isEmpty()) {
        auto *label = new QLabel(m_description);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addWidget(m_scrollArea);
    m_controlsLayout = new QVBoxLayout(inner);
    m_controlsLayout->setContentsMargins(3, 3, 3, 3);
    // On failure the dialog stays half built, with m_buttonBox still null; the controls added so
    // far are freed with m_dialog.
    m_valid = buildControls();
    if (!m_valid)
        return;
    m_controlsLayout->addStretch();
    QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset;
    // The button exists only with a callback, which is why the Apply case in onButtonClicked() can
    // use m_apply without a null test.
    if (m_apply)
        buttons |= QDialogButtonBox::Apply;
    m_buttonBox = new QDialogButtonBox(buttons);
    connect(m_buttonBox, &QDialogButtonBox::accepted, &m_dialog, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, &m_dialog, &QDialog::reject);
    // This signal also comes for OK and Cancel, which the slot ignores because the two connections
    // above handle them.
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &KScriptApiInputDialog::onButtonClicked);
    layout->addWidget(m_buttonBox);
}

bool KScriptApiInputDialog::buildControls()
{
    // The unchecked list macros are used here, so the caller must pass a real list.
    const Py_ssize_t n = PyList_GET_SIZE(m_values);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = PyList_GET_ITEM(m_values, i);
        if (!PyTuple_Check(item))
            return fail("Value items must be tuples!");
        const Py_ssize_t size = PyTuple_GET_SIZE(item);
        bool built = false;
        // Two elements are (type, text); four or five are (key, type, label, default) with an
        // optional range or item list at the end.
        if (size == 2)
            built = buildLabelTuple(item);
        else if (size == 4 || size == 5)
            built = buildValueTuple(item);
        else
            return fail("Value tuples must have size 4 or 5!");
        if (!built)
            return false;
    }
    return true;
}

int KScriptApiInputDialog::readTupleType(PyObject *element)
{
    if (!PyLong_Check(element)) {
        fail("Type of a value tuple must be an integer!");
        return -1;
    }
    int overflow = 0;
    // This variant reports a huge int through the overflow flag without raising, so the script
    // gets the message about DIALOG values instead of an overflow error.
    const long long v = PyLong_AsLongLongAndOverflow(element, &overflow);
    if (v == -1 && PyErr_Occurred())
        return -1;
    // Read as unsigned, a negative type is out of range too.
    if (overflow != 0 || v < 0 || v > 7) {
        fail("Type of a value tuple must be one of the vyr.DIALOG_* values!");
        return -1;
    }
    return int(v);
}

bool KScriptApiInputDialog::buildLabelTuple(PyObject *tuple)
{
    const int type = readTupleType(PyTuple_GET_ITEM(tuple, 0));
    if (type < 0)
        return false;
    if (type != kLabel)
        return fail("Invalid tuple type!");
    PyObject *textObject = PyTuple_GET_ITEM(tuple, 1);
    if (!PyUnicode_Check(textObject))
        return fail("Label of a value tuple must be a string!");
    QString text;
    if (!strToString(textObject, text))
        return false;
    // Trimming comes before the dash test, so a text of dashes with spaces around it still draws a
    // line.
    text = text.trimmed();
    auto *label = new QLabel;
    if (isAllDashes(text)) {
        label->setFrameStyle(QFrame::HLine);
        label->setLineWidth(1);
    } else {
        label->setText(text);
        label->setWordWrap(true);
    }
    m_controlsLayout->addWidget(label);
    return true;
}

// The row and its label have no parent yet; they get one when the caller adds the row to
// m_controlsLayout.
QHBoxLayout *KScriptApiInputDialog::addLabelledRow(const QString &label)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    return row;
}

// Checks key, type and label, then lets the case for the type check the default and build the
// control. The start value is the saved one if it is usable, otherwise the script's default. The
// closures hold plain pointers to controls owned by m_dialog and C++ copies of the defaults, so
// they keep no Python references and are valid only while the dialog lives.
bool KScriptApiInputDialog::buildValueTuple(PyObject *tuple)
{
    PyObject *keyObject = PyTuple_GET_ITEM(tuple, 0);
    if (!PyUnicode_Check(keyObject))
        return fail("Key of a value tuple must be a string!");
    QString key;
    if (!strToString(keyObject, key))
        return false;
    if (key.isEmpty())
        return fail("Key of a value tuple cannot be empty!");
    const int type = readTupleType(PyTuple_GET_ITEM(tuple, 1));
    if (type < 0)
        return false;
    PyObject *labelObject = PyTuple_GET_ITEM(tuple, 2);
    if (!PyUnicode_Check(labelObject))
        return fail("Label of a value tuple must be a string!");
    QString label;
    if (!strToString(labelObject, label))
        return false;
    if (label.isEmpty())
        return fail("Label of a value tuple cannot be empty!");
    PyObject *def = PyTuple_GET_ITEM(tuple, 3);
    PyObject *extra = PyTuple_GET_SIZE(tuple) == 5 ? PyTuple_GET_ITEM(tuple, 4) : nullptr;
    // Gives an invalid QVariant when the key was never saved or the saved type cannot convert, for
    // instance after the script changed the tuple's type. Each case then falls back to the
    // default.
    const auto saved = [this, &key](int metaType) {
        const auto it = m_savedValues.constFind(key);
        return it != m_savedValues.constEnd() && it->canConvert(metaType) ? *it : QVariant();
    };

    QLayout *rowLayout = nullptr;
    Reader reader;
    std::function<void()> reset;
    switch (type) {
    case kText: {
        if (!PyUnicode_Check(def))
            return fail("Default value of a string tuple must be a string!");
        QString defaultText;
        if (!strToString(def, defaultText))
            return false;
        if (defaultText.isEmpty())
            return fail("Default value of a string tuple cannot be empty!");
        const QVariant s = saved(QMetaType::QString);
        auto *edit = new QLineEdit(s.isValid() ? s.toString() : defaultText);
        QHBoxLayout *row = addLabelledRow(label);
        row->addWidget(edit);
        rowLayout = row;
        reader = [key, edit] { return qMakePair(key, QVariant(edit->text())); };
        reset = [edit, defaultText] { edit->setText(defaultText); };
        break;
    }
    case kInteger: {
        int value = 0;
        if (!readInt(def, value, "Default value of an integer tuple must be an integer!"))
            return false;
        // The range without an extra element is symmetric, so the lowest 32-bit int, -2147483648,
        // needs an explicit range.
        int minimum = -kIntLimit, maximum = kIntLimit;
        if (extra) {
            if (!PyTuple_Check(extra))
                return fail("Range of integer tuple must be a tuple!");
            if (PyTuple_GET_SIZE(extra) != 2)
                return fail("Range of integer tuple must be a tuple of size 2!");
            if (!readInt(PyTuple_GET_ITEM(extra, 0), minimum,
                         "Minimum value of an integer tuple range must be an integer!") ||
                !readInt(PyTuple_GET_ITEM(extra, 1), maximum,
                         "Maximum value of an integer tuple range must be an integer!"))
                return false;
            // Equal bounds are accepted and pin the control to one value.
            if (minimum > maximum)
                return fail("Integer tuple: Minimum cannot be larger than maximum value!");
        }
        auto *spin = new QSpinBox;
        // The range must come before the value, since setValue() clamps to the current range and a
        // new spin box starts with 0 to 99. A saved 500 would otherwise become 99; with a range of
        // 0 to 1000 it survives.
        spin->setRange(minimum, maximum);
        const QVariant s = saved(QMetaType::Int);
        spin->setValue(s.isValid() ? s.toInt() : value);
        QHBoxLayout *row = addLabelledRow(label);
        row->addWidget(spin);
        rowLayout = row;
        reader = [key, spin] { return qMakePair(key, QVariant(spin->value())); };
        reset = [spin, value] { spin->setValue(value); };
        break;
    }
    case kDouble: {
        // The default must be a real float, so 1 is refused where 1.0 passes; the bounds below go
        // through readNumber() and may be ints.
        if (!PyFloat_Check(def))
            return fail("Default value of a double tuple must be a double!");
        const double value = PyFloat_AsDouble(def);
        double minimum = -2147483647.0, maximum = 2147483647.0;
        if (extra) {
            if (!PyTuple_Check(extra))
                return fail("Range of double tuple must be a tuple!");
            if (PyTuple_GET_SIZE(extra) != 2)
                return fail("Range of double tuple must be a tuple of size 2!");
            if (!readNumber(PyTuple_GET_ITEM(extra, 0), minimum))
                return PyErr_Occurred() ? false : fail("Minimum value of an double tuple range must be a double/integer!");
            if (!readNumber(PyTuple_GET_ITEM(extra, 1), maximum))
                return PyErr_Occurred() ? false : fail("Maximum value of an double tuple range must be a double/integer!");
            if (minimum > maximum)
                return fail("double tuple: Minimum cannot be larger than maximum value!");
        }
        auto *spin = new QDoubleSpinBox;
        spin->setRange(minimum, maximum);
        const QVariant s = saved(QMetaType::Double);
        spin->setValue(s.isValid() ? s.toDouble() : value);
        QHBoxLayout *row = addLabelledRow(label);
        row->addWidget(spin);
        rowLayout = row;
        reader = [key, spin] { return qMakePair(key, QVariant(spin->value())); };
        reset = [spin, value] { spin->setValue(value); };
        break;
    }
    case kItem: {
        bool ok = false;
        const QString defaultText = pythonToString(def, &ok);
        if (!ok)
            return false;
        QString initial = defaultText;
        const QVariant s = saved(QMetaType::QVariantList);
        if (s.isValid()) {
            const QVariantList pair = s.toList();
            // The reader below saves index and text, but only the text is used here, so a choice
            // survives reordering. With [1, "b"] saved and the items now c, a, b, the entry at
            // index 2 is selected.
            if (pair.size() == 2 && pair[1].canConvert(QMetaType::QString))
                initial = pair[1].toString();
        }
        if (!extra)
            return fail("Items of item tuple must be specified!");
        // Only empty lists and tuples are refused here; other unsuitable objects are left to
        // pythonToStringList().
        if ((PyList_Check(extra) && PyList_GET_SIZE(extra) == 0) ||
            (PyTuple_Check(extra) && PyTuple_GET_SIZE(extra) == 0))
            return fail("Items of item tuple must be a list/tuple!");
        const QStringList items = pythonToStringList(extra, &ok);
        if (!ok)
            return false;
        auto *combo = new KComboBox;
        for (int i = 0; i < items.size(); ++i) {
            combo->addItem(items[i]);
            // The loop does not stop at a match, so among equal items the last one is selected.
            if (items[i] == initial)
                combo->setCurrentIndex(i);
        }
        QHBoxLayout *row = addLabelledRow(label);
        row->addWidget(combo);
        rowLayout = row;
        reader = [key, combo] {
            return qMakePair(key, QVariant(QVariantList{combo->currentIndex(), combo->currentText()}));
        };
        reset = [combo, defaultText] {
            const int index = combo->findText(defaultText, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // A default that is not among the items leaves the current choice as it is.
            if (index >= 0)
                combo->setCurrentIndex(index);
        };
        break;
    }
    case kCheck: {
        // Only True and False pass; the ints 0 and 1 are refused.
        if (!PyBool_Check(def))
            return fail("Default value of a check tuple must be a boolean!");
        // True is a single object in Python, so comparing pointers is enough.
        const bool value = def == Py_True;
        auto *box = new QCheckBox(label);
        const QVariant s = saved(QMetaType::Bool);
        box->setChecked(s.isValid() ? s.toBool() : value);
        // The check box carries its own label and goes straight into the layout, so rowLayout
        // stays null.
        m_controlsLayout->addWidget(box);
        reader = [key, box] { return qMakePair(key, QVariant(box->isChecked())); };
        reset = [box, value] { box->setChecked(value); };
        break;
    }
    case kFile:
    case kFolder: {
        QString defaultText;
        // None stands for no preset path and leaves the field empty.
        if (def != Py_None) {
            bool ok = false;
            defaultText = pythonToString(def, &ok);
            if (!ok)
                return false;
        }
        const QVariant s = saved(QMetaType::QString);
        auto *edit = new QLineEdit(s.isValid() ? s.toString() : defaultText);
        // The path can change only through the browse button or Reset, not by typing.
        edit->setReadOnly(true);
        auto *browse = new QPushButton;
        browse->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton));
        const bool folder = type == kFolder;
        // With edit as the context object, Qt drops the connection when the field is destroyed, so
        // the lambda cannot use a dead pointer.
        connect(browse, &QPushButton::clicked, edit, [edit, folder] {
            const QString chosen =
                folder ? QFileDialog::getExistingDirectory(nullptr, tr("Select folder"), QString(),
                                                           QFileDialog::ShowDirsOnly)
                       : KFileDialog::getOpenFileName(nullptr, tr("Select file"), QString(), QString());
            // Cancelling the chooser gives an empty string, and the earlier path is kept.
            if (!chosen.isEmpty())
                edit->setText(chosen);
        });
        QHBoxLayout *row = addLabelledRow(label);
        row->addWidget(edit);
        row->addWidget(browse);
        rowLayout = row;
        reader = [key, edit] { return qMakePair(key, QVariant(edit->text())); };
        reset = [edit, defaultText] { edit->setText(defaultText); };
        break;
    }
    // readTupleType() lets only 0 to 7 through, so the one type that gets here is kLabel in a
    // tuple of four or five elements.
    default:
        return fail("Label tuple type must be of form: (vyr.DIALOG_LABEL, \"the label\")!");
    }
    if (rowLayout)
        m_controlsLayout->addLayout(rowLayout);
    // Reached only after every check has passed, so both lists match the tuples in order and hold
    // no entry for a rejected one.
    m_valueReaders.push_back(reader);
    m_resetActions.push_back(reset);
    return true;
}

// Runs the readers in tuple order, so when two tuples share a key the later value replaces the
// earlier one in both the dict and the map. On failure the partly filled dict is dropped, but the
// map may already hold some entries, so it must be used only when the result is not null.
PyObject *KScriptApiInputDialog::collectValues(QVariantMap *map)
{
    PyRef dict(PyDict_New());
    if (!dict)
        return nullptr;
    for (const Reader &read : m_valueReaders) {
        const QPair<QString, QVariant> entry = read();
        PyRef value(variantToPython(entry.second));
        // PyDict_SetItemString() takes its own reference, so value can let go of its own at the
        // end of each pass.
        if (!value || PyDict_SetItemString(dict.get(), entry.first.toUtf8().constData(), value.get()) < 0)
            return nullptr;
        if (map)
            map->insert(entry.first, entry.second);
    }
    return dict.release();
}

void KScriptApiInputDialog::saveValues(const QVariantMap &map)
{
    // The form is stored as one map under the id's key, so keys the script no longer uses are not
    // carried over.
    KSettings(QString::fromLatin1(kSettingsGroup)).setValue(m_settingsKey, map, QString());
}

PyObject *KScriptApiInputDialog::execute()
{
    // Cancelling returns before any reader runs, so earlier saved values stay as they were.
    if (m_dialog.exec() != QDialog::Accepted)
        Py_RETURN_NONE;
    QVariantMap map;
    PyObject *dict = collectValues(m_settingsKey.isEmpty() ? nullptr : &map);
    // Values are saved only once the whole dict was built, so a failed conversion cannot store a
    // partial map.
    if (dict && !m_settingsKey.isEmpty())
        saveValues(map);
    return dict;
}

void KScriptApiInputDialog::onButtonClicked(QAbstractButton *button)
{
    switch (m_buttonBox->standardButton(button)) {
    case QDialogButtonBox::Apply: {
        // No map is passed, so applied values are not saved; that happens only on OK.
        PyRef dict(collectValues(nullptr));
        PyRef result(dict ? PyObject_CallOneArg(m_apply, dict.get()) : nullptr);
        // Both a failed collection and an exception in the callback end here. The error is cleared
        // because a Qt slot has no Python caller to hand it to, and left pending it would disturb
        // the Python calls that execute() makes later.
        if (!result) {
            PyErr_Clear();
            KMessageBox::critical(&m_dialog, tr("Scripting"),
                                  tr("Could not invoke apply function/lambda! Make sure it takes a single argument."),
                                  QMessageBox::Ok);
        }
        break;
    }
    case QDialogButtonBox::Reset:
        // Only the controls change here; saved values stay until the dialog is accepted.
        for (const auto &reset : m_resetActions)
            reset();
        break;
    default:
        break;
    }
}

bool KScriptApiInputDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed before the scroll area exists, hence the null test.
    if (watched == &m_dialog && event->type() == QEvent::Show && m_scrollArea) {
        // Dialog size minus scroll area size is the space taken by everything around it; adding
        // the content's size hint makes the content fit without scrolling. A 400x300 dialog with a
        // 390x240 scroll area and 500x600 content becomes 512x670.
        QSize size = m_dialog.size() - m_scrollArea->size() + m_scrollArea->widget()->sizeHint() + QSize(2, 10);
        const QSize available = QApplication::desktop()->availableGeometry(&m_dialog).size();
        // A form taller than the screen is cut to the available area and scrolls instead.
        if (available.isValid())
            size = size.boundedTo(available);
        m_dialog.resize(size);
    }
    // The event is passed on to the base class, so the dialog still handles its own show event.
    return QObject::eventFilter(watched, event);
}
