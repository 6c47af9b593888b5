/*
 * Builds the Python module named advanced, which gives scripts an image comparison, a click on a
 * randomly picked visible button, and the host's log. Each Python entry point parses its
 * arguments, calls plain C++ helpers and turns their result into a Python object, or returns null
 * after setting an error. A click runs in a fixed order: pick a button, describe it and its
 * parents, optionally save a marked screenshot, then press it. The comparison and the description
 * work on Qt types alone and are exported, so C++ code can call them without Python arguments.
 */
#include "scripting/modules/advancedmodule.h"

#include "scripting/runtime/kscripthost.h"
#include "scripting/runtime/pyconvert.h"
#include "scripting/types/pytypesupport.h"

#include <QtCore/QDebug>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <random>

using scripting::keywords;
using scripting::method;

namespace {

// Makes a single substitution, so a "%1" inside the value itself stays as it is. The form must be
// Latin-1.
QString quoted(const char *form, const QString &value) { return QString::fromLatin1(form).arg(value); }

// What kind of object it is, by the first class it inherits.
QString kindText(const QObject *object)
{
    if (const auto *b = qobject_cast<const QAbstractButton *>(object))
        return quoted("text=\"%1\", ", b->text());
    if (const auto *s = qobject_cast<const QAbstractSlider *>(object))
        return QStringLiteral("value=%1, min=%2, max=%3, ").arg(s->value()).arg(s->minimum()).arg(s->maximum());
    if (const auto *s = qobject_cast<const QAbstractSpinBox *>(object))
        return quoted("text=\"%1\", ", s->text());
    if (const auto *t = qobject_cast<const QTextEdit *>(object))
        return quoted("text=\"%1\", ", t->toPlainText());
    if (const auto *t = qobject_cast<const QPlainTextEdit *>(object))
        return quoted("text=\"%1\", ", t->toPlainText());
    // Has to come after the tests above: those classes are widgets too, and would be reported by
    // window title if this matched first.
    if (const auto *w = qobject_cast<const QWidget *>(object))
        return quoted("title=\"%1\", ", w->windowTitle());
    // Parents that are not widgets land here and are described by class, name and address alone.
    return QString();
}

// Gives the place among the parent's layout items, counted from 1: the second of three items in a
// row yields "QHBoxLayout pos=2/3, ". The text is empty for a non-widget, a widget without a
// parent, a parent without a layout, or a widget that sits in a nested layout, since indexOf looks
// at direct items.
QString layoutText(const QObject *object)
{
    const auto *w = qobject_cast<const QWidget *>(object);
    const QWidget *parent = w ? w->parentWidget() : nullptr;
    const QLayout *layout = parent ? parent->layout() : nullptr;
    const int index = layout ? layout->indexOf(const_cast<QWidget *>(w)) : -1;
    if (index < 0)
        return QString();
    return QStringLiteral("%1 pos=%2/%3, ")
        .arg(QString::fromLatin1(layout->metaObject()->className()))
        .arg(index + 1)
        .arg(layout->count());
}

// The window a dump of the click shows: the active one, else the button's
// top-level ancestor.
QWidget *dumpWindow(QWidget *button)
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *top = button->parentWidget();
    while (top && top->parentWidget())
        top = top->parentWidget();
    // Null when no window is active and the button has no parent widget; saveClickDump turns that
    // into a Python error.
    return top;
}

bool saveClickDump(QAbstractButton *button, const QString &path)
{
    QWidget *window = dumpWindow(button);
    if (!window) {
        setPythonError(QStringLiteral("Could not find an active window!"));
        return false;
    }
    // Goes through global coordinates because the active window need not be an ancestor of the
    // button, which a direct mapTo would require.
    const QPoint at = window->mapFromGlobal(button->mapToGlobal(QPoint(0, 0)));
    QPixmap shot = window->grab();
    // The 32-bit format makes each pixel one QRgb, which the cast in the loop below relies on.
    QImage mark = shot.copy(QRect(at, button->size())).toImage().convertToFormat(QImage::Format_ARGB32);
    mark.invertPixels(QImage::InvertRgb);
    for (int y = 0; y < mark.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(mark.scanLine(y));
        // Forces alpha and red to 255 and keeps the inverted green and blue. White 0xFFFFFFFF
        // inverts to 0xFF000000 and ends as red 0xFFFF0000; black ends as white.
        for (int x = 0; x < mark.width(); ++x)
            line[x] |= 0xFFFF0000u;
    }
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter painter(&shot);
        painter.drawImage(at, mark);
    }
    shot.save(path);
    qDebug() << "Saved dump to" << path;
    return true;
}

PyObject *getRMSE(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"path1", "path2", nullptr};
    // An omitted path stays null, becomes an empty QString and is reported by the comparison's own
    // empty-path message.
    const char *p1 = nullptr, *p2 = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|ss", keywords(kw), &p1, &p2))
        return nullptr;
    double result = 0;
    QString error;
    if (!imageMeanSquaredGreyDifference(QString::fromUtf8(p1), QString::fromUtf8(p2), result, error)) {
        setPythonError(error);
        return nullptr;
    }
    return PyFloat_FromDouble(result);
}

PyObject *randomClick(PyObject *, PyObject *args, PyObject *kwargs)
{
    static const char *kw[] = {"dump", nullptr};
    const char *dump = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|s", keywords(kw), &dump))
        return nullptr;
    const QString dumpPath = QString::fromUtf8(dump);
    QList<QWidget *> candidates;
    for (QWidget *w : QApplication::allWidgets())
        if (w->inherits("QAbstractButton") && w->isVisible())
            candidates << w;
    qDebug() << "Ready to click on" << candidates.size() << "possible buttons";
    // Also protects the distribution below, whose upper bound would be -1 for an empty list.
    if (candidates.isEmpty()) {
        setPythonError(QStringLiteral("No buttons to click!"));
        return nullptr;
    }
    std::random_device source;
    std::mt19937_64 generator(source());
    // Both bounds are inclusive: three candidates give an index from 0 to 2.
    std::uniform_int_distribution<int> pick(0, candidates.size() - 1);
    auto *button = qobject_cast<QAbstractButton *>(candidates.at(pick(generator)));
    if (!button) {
        setPythonError(QStringLiteral("No button to click!"));
        return nullptr;
    }
    // The text and the dump are made before the press, so they show the button's state ahead of
    // whatever the click sets off.
    QString description = describeClickObject(button, true);
    for (const QObject *o = button->parent(); o; o = o->parent())
        description += describeClickObject(o, false);
    qDebug().noquote() << description;
    // A failed dump returns here with the error set, and no click takes place.
    if (!dumpPath.isEmpty() && !saveClickDump(button, dumpPath))
        return nullptr;
    // Pressed now; released and clicked by the event loop 200 ms later.
    button->animateClick(200);
    return stringToPython(description);
}

PyObject *getLog(PyObject *, PyObject *)
{
    KScriptHost *host = requireScriptHost();
    return host ? stringListToPython(host->getLog()) : nullptr;
}

PyMethodDef advancedMethods[] = {
    {"getRMSE", method(getRMSE), METH_VARARGS | METH_KEYWORDS,
     "Calculates root mean square error between two images. (uses the QGrayscale difference and normalizes to "
     "squared differece pr pixel).\npath1 = Path to first image. *\npath2 = Path to second image. *"},
    {"randomClick", method(randomClick), METH_VARARGS | METH_KEYWORDS,
     "Goes through all application widgets' layout elements and generates a click event for a random one.\ndump = "
     "Path to save screen dump annoted with click position."},
    {"getLog", getLog, METH_VARARGS, "Returns the current, buffered Solvane log messages."},
    {nullptr, nullptr, 0, nullptr},
};

// Python keeps pointers to this definition and to the method table, so both need static storage.
// The -1 says the module has no per-module state.
PyModuleDef advancedModule = {
    PyModuleDef_HEAD_INIT,
    "advanced",
    "The module contains advanced functionality that is meant for development purposes.",
    -1,
    advancedMethods,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

// Writes result on success and error on failure, leaving the other untouched. Two-pixel images
// with greys 10, 20 and 13, 20 give (9 + 0) / 2 = 4.5.
bool imageMeanSquaredGreyDifference(const QString &path1, const QString &path2, double &result, QString &error)
{
    if (path1.isEmpty()) {
        error = QStringLiteral("Path1 cannot be empty!");
        return false;
    }
    if (path2.isEmpty()) {
        error = QStringLiteral("Path2 cannot be empty!");
        return false;
    }
    const QImage a = QImageReader(path1).read();
    if (a.isNull()) {
        error = QStringLiteral("Path1(\"%1\") referes to an invalid image!").arg(path1);
        return false;
    }
    const QImage b = QImageReader(path2).read();
    if (b.isNull()) {
        error = QStringLiteral("Path2(\"%1\") referes to an invalid image!").arg(path2);
        return false;
    }
    // The loop takes its bounds from the first image and reads both, so equal sizes are a
    // precondition. Non-null images also have at least one pixel, which keeps the divisor above
    // zero.
    if (a.size() != b.size()) {
        error = QStringLiteral("Images must have same size");
        return false;
    }
    // The colours QImage::pixel gives, alpha left aside.
    const QImage ra = a.convertToFormat(QImage::Format_ARGB32);
    const QImage rb = b.convertToFormat(QImage::Format_ARGB32);
    // One pixel can add 255 * 255 = 65025, so a 32-bit sum could overflow after about 33,000
    // pixels.
    qint64 sum = 0;
    for (int y = 0; y < ra.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(ra.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(rb.constScanLine(y));
        for (int x = 0; x < ra.width(); ++x) {
            const qint64 d = qGray(la[x]) - qGray(lb[x]);
            sum += d * d;
        }
    }
    result = double(sum) / (double(ra.width()) * double(ra.height()));
    return true;
}

// An example is: Clicked text="OK", QHBoxLayout pos=2/3, cls=QPushButton, name=ok, addr=0x... The
// three-argument arg substitutes in one pass, so a "%2" in an object name is not expanded.
QString describeClickObject(const QObject *object, bool isButton)
{
    return (isButton ? QStringLiteral("Clicked ") : QStringLiteral("-> ")) + kindText(object) + layoutText(object) +
           QStringLiteral("cls=%1, name=%2, addr=0x%3\n")
               .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName(),
                    scripting::addressText(object));
}

PyMODINIT_FUNC PyInit_advanced()
{
    return PyModule_Create(&advancedModule);
}
