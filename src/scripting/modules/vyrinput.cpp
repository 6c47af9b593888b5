// The input functions: standard input and file dialogs, and the script's
// own form dialog. None reaches the host; each returns None when the user
// cancels.
#include "scripting/dialogs/kscriptapiinputdialog.h"
#include "scripting/modules/vyrfamilies.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"
#include "scripting/types/pytypesupport.h"
#include "vyrwidgets/dialogs/kfiledialog.h"

#include <QtCore/QDir>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QInputDialog>

using scripting::keywords;
using scripting::method;

namespace {

// A tool window that stays on top, with a title bar and no buttons on it.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
// Pins the combined value: Tool 0x0000000B, title hint 0x00001000, stay-on-top 0x00040000 and
// customize hint 0x02000000 add up to 0x0204100B. Changing the flag set stops the build until this
// number is changed too.
static_assert(int(kDialogFlags) == 0x0204100B, "the input dialogs' window flags");

// Raises the text and gives null typed as PyObject *, so a binding can set its error and leave in
// one return statement.
PyObject *fail(const char *text)
{
    setPythonError(QString::fromUtf8(text));
    return nullptr;
}

// The text, or the default when it is omitted or empty.
QString orDefault(const char *utf8, const char *fallback)
{
    // fromUtf8 maps a null pointer to a null string, and isEmpty is true for both null and "", so
    // an omitted argument and an empty one take the same branch.
    const QString text = QString::fromUtf8(utf8);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// The start folder for the file and folder dialogs: the given text, unchecked for existence, or
// the absolute home path when it is omitted or empty.
QString homeOr(const char *utf8)
{
    const QString folder = QString::fromUtf8(utf8);
    return folder.isEmpty() ? QDir::home().absolutePath() : folder;
}

// Every argument is optional to the parser, so a pointer stays null when its argument is omitted.
// The title and label then fall back through orDefault, while the value simply becomes an empty
// start text.
PyObject *getInputText(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"title", "label", "value", nullptr};
    const char *title = nullptr, *label = nullptr, *value = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|sss", keywords(kw), &title, &label, &value))
        return nullptr;
    bool ok = false;
    const QString text = QInputDialog::getText(nullptr, orDefault(title, "Enter text"), orDefault(label, "Enter text:"),
                                               QLineEdit::Normal, QString::fromUtf8(value), &ok, kDialogFlags,
                                               Qt::ImhNone);
    // Cancel is told by ok, not by the text: accepting an empty field returns "" to the script,
    // and only a cancelled dialog returns None.
    if (!ok)
        Py_RETURN_NONE;
    return stringToPython(text);
}

// The default range is symmetric, so -2147483648 can be entered only when the script passes it as
// min. The parser raises an overflow error for arguments that do not fit a C int, before any
// dialog is shown.
PyObject *getInputInt(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"title", "label", "value", "min", "max", "step", nullptr};
    const char *title = nullptr, *label = nullptr;
    int value = 0, minimum = -2147483647, maximum = 2147483647, step = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssiiii", keywords(kw), &title, &label, &value, &minimum, &maximum,
                                     &step))
        return nullptr;
    bool ok = false;
    const int result = QInputDialog::getInt(nullptr, orDefault(title, "Enter integer"), orDefault(label, "Enter integer:"),
                                            value, minimum, maximum, step, &ok, kDialogFlags);
    // The number cannot signal a cancel, since 0 is a valid answer; scripts should therefore test
    // for None and not for a false value.
    if (!ok)
        Py_RETURN_NONE;
    return PyLong_FromLong(result);
}

// Works like getInputInt, but the last argument is the number of decimals instead of a step. The
// decimals also limit the start value: with the default of 1, a value of 2.57 is shown as 2.6, and
// accepting it unchanged returns 2.6.
PyObject *getInputDouble(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"title", "label", "value", "min", "max", "decimal", nullptr};
    const char *title = nullptr, *label = nullptr;
    double value = 0, minimum = -2147483647.0, maximum = 2147483647.0;
    int decimals = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssdddi", keywords(kw), &title, &label, &value, &minimum, &maximum,
                                     &decimals))
        return nullptr;
    bool ok = false;
    const double result = QInputDialog::getDouble(nullptr, orDefault(title, "Enter double"),
                                                  orDefault(label, "Enter double:"), value, minimum, maximum, decimals,
                                                  &ok, kDialogFlags);
    if (!ok)
        Py_RETURN_NONE;
    return PyFloat_FromDouble(result);
}

// The items come first in the keyword list, so they are also the first positional argument. With
// editable left on, the returned text may be one the user typed and need not be among the items.
PyObject *getInputItem(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"items", "title", "label", "current", "editable", nullptr};
    PyObject *itemsArg = nullptr;
    const char *title = nullptr, *label = nullptr;
    int current = 0;
    // The "b" format stores exactly one byte, so this must stay an unsigned char. True arrives as
    // 1, and a number above 255 is refused by the parser with an overflow error.
    unsigned char editable = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Ossib", keywords(kw), &itemsArg, &title, &label, &current,
                                     &editable))
        return nullptr;
    // The parser sees items as optional like the rest, so its absence has to be caught here,
    // before the pointer is converted.
    if (!itemsArg)
        return fail("Must specify an object!");
    bool ok = false;
    const QStringList items = pythonToStringList(itemsArg, &ok);
    // Returning null without raising here relies on pythonToStringList having set the Python
    // error. The same ok variable is used again below for the dialog's answer.
    if (!ok)
        return nullptr;
    const QString chosen = QInputDialog::getItem(nullptr, orDefault(title, "Select item"), orDefault(label, "Select item:"),
                                                 items, current, editable != 0, &ok, kDialogFlags, Qt::ImhNone);
    if (!ok)
        Py_RETURN_NONE;
    return stringToPython(chosen);
}

// The result's form follows the multiple argument and not the number of files picked: with it set,
// even one chosen file goes back through stringListToPython, and without it the script gets a
// plain string.
PyObject *getInputFile(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"multiple", "title", "folder", "filter", nullptr};
    unsigned char multiple = 0;
    const char *title = nullptr, *folder = nullptr, *filter = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|bsss", keywords(kw), &multiple, &title, &folder, &filter))
        return nullptr;
    const QString caption = orDefault(title, "Select file(s)");
    if (multiple) {
        const QStringList files =
            QFileDialog::getOpenFileNames(nullptr, caption, homeOr(folder), QString::fromUtf8(filter), nullptr, {});
        // These dialogs have no ok flag; an empty selection is how a cancel shows.
        if (files.isEmpty())
            Py_RETURN_NONE;
        return stringListToPython(files);
    }
    const QString file = KFileDialog::getOpenFileName(nullptr, caption, homeOr(folder), QString::fromUtf8(filter));
    if (file.isEmpty())
        Py_RETURN_NONE;
    return stringToPython(file);
}

// Lists directories only and returns the chosen path as a string, with an empty path standing for
// cancel.
PyObject *getInputFolder(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"title", "folder", nullptr};
    const char *title = nullptr, *folder = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ss", keywords(kw), &title, &folder))
        return nullptr;
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, orDefault(title, "Select file(s)"),
                                                             homeOr(folder), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        Py_RETURN_NONE;
    return stringToPython(chosen);
}

// Checks the arguments one by one, so the script gets the first failing check as its error, and
// builds the dialog only when all have passed. The description and the id may be left out and then
// reach the dialog as empty strings.
PyObject *getInputDialog(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"title", "desc", "values", "id", "apply", nullptr};
    const char *title = nullptr, *desc = nullptr, *id = nullptr;
    PyObject *values = nullptr, *apply = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ssOsO", keywords(kw), &title, &desc, &values, &id, &apply))
        return nullptr;
    const QString caption = QString::fromUtf8(title);
    if (caption.isEmpty())
        return fail("Title cannot be empty!");
    if (!values)
        return fail("Values must be specified!");
    // Must come before the size check, because PyList_GET_SIZE reads the object as a list without
    // testing its type. A tuple is refused here.
    if (!PyList_Check(values))
        return fail("Values must be a list!");
    if (PyList_GET_SIZE(values) == 0)
        return fail("Values cannot be empty!");
    // PyFunction_Check accepts functions and lambdas written in Python, but not built-ins, bound
    // methods or other callable objects. None is refused as well, so a script that wants no
    // callback has to omit the argument.
    if (apply && !PyFunction_Check(apply))
        return fail("Apply must be a function or lambda!");
    // Held for the dialog's life: the script may drop its own references
    // from the apply callback.
    PyRef keepValues = PyRef::borrowed(values), keepApply = PyRef::borrowed(apply);
    // Declared after the two references on purpose of lifetime: locals are destroyed in reverse
    // order, so the dialog is gone before values and apply are released.
    KScriptApiInputDialog dialog(caption, values, QString::fromUtf8(desc), QString::fromUtf8(id), apply);
    // An invalid dialog is never executed. Null is returned without raising here, so the
    // constructor must have left a Python error set.
    if (!dialog.valid())
        return nullptr;
    return dialog.execute();
}

// Functions with these flags receive a third kwargs parameter, so each table entry using them
// passes its function through method() to fit the table's pointer type.
constexpr int kKw = METH_VARARGS | METH_KEYWORDS;

} // namespace

// The entries carry no closing null entry, since methodTable adds a single one after the last
// family. An asterisk in the help texts marks an argument the function itself insists on; the
// parser would let it be omitted.
VyrFunctionFamily inputFunctions()
{
    return {
        {"getInputText", method(getInputText), kKw,
         "Show dialog to input a string.\ntitle = Title (default = Enter text).\nlabel = Label (default = Enter "
         "text:).\nvalue = Initial text (default = empty)."},
        {"getInputInt", method(getInputInt), kKw,
         "Show dialog to input an integer.\ntitle = Title (default = Enter integer).\nlabel = Label (default = Enter "
         "integer:).\nvalue = Initial value (default = 0).\nmin = Minimum (default = -2147483647).\nmax = Maximum "
         "(default = 2147483647).\nstep = Step (default = 1)."},
        {"getInputDouble", method(getInputDouble), kKw,
         "Show dialog to input a double.\ntitle = Title (default = Enter double).\nlabel = Label (default = Enter "
         "double:).\nvalue = Initial value (default = 0).\nmin = Minimum (default = -2147483647).\nmax = Maximum "
         "(default = 2147483647).\ndecimal = Decimals (default = 1)."},
        {"getInputItem", method(getInputItem), kKw,
         "Show dialog to select an item from a list/tuple of items.\nitems = The items. *\ntitle = Title (default = "
         "Select item).\nlabel = Label (default = Select item:).\ncurrent = Index of the current item (default = "
         "0).\neditable = Whether the text can be edited (default = true)."},
        {"getInputFile", method(getInputFile), kKw,
         "Show dialog to select file(s) from the file system.\nmultiple = Select several files (default = "
         "false).\ntitle = Title (default = Select file(s)).\nfolder = Start folder (default = home).\nfilter = File "
         "filter (default = none)."},
        {"getInputFolder", method(getInputFolder), kKw,
         "Show dialog to select a folder from the file system.\ntitle = Title (default = Select file(s)).\nfolder = "
         "Start folder (default = home)."},
        {"getInputDialog", method(getInputDialog), kKw,
         "Show dialog according to the arguments provided and return the results. It returns None if "
         "cancelled.\ntitle = Title. *\ndesc = Description above the controls (default = none).\nvalues = List of "
         "value tuples (key, vyr.DIALOG_*, label, default[, range or items]) and (vyr.DIALOG_LABEL, text). *\nid = "
         "Id under which the accepted values are kept, in the clear, and preset next time (default = none).\napply = "
         "Function taking the values dict, called on Apply (default = none)."},
    };
}
