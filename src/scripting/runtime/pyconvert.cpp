/*
 * Turns Python objects into Qt values and back for the scripting layer. On the way in, a
 * conversion checks the object's type, reads it through Python's C API and reports through the
 * optional flag; when it clears the flag, a Python error is pending. On the way out, the container
 * conversions hand a per-item maker to two templates, which own the half-built list or dict until
 * it is complete, and variants recurse through them for nested lists and maps. A separate
 * wide-string helper needs no running interpreter, so it can prepare the paths Python is started
 * with.
 */
#include "scripting/runtime/pyconvert.h"

#include "scripting/runtime/pyref.h"

#include <QtCore/QDebug>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// A null flag is skipped, which lets the conversions be called without one.
bool setOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
    return value;
}

// Raises the text and clears the flag.
void fail(bool *ok, const char *text)
{
    setPythonError(QString::fromUtf8(text));
    setOk(ok, false);
}

// The text of Python's str() of any object.
bool strOf(PyObject *object, QString &text)
{
    // A str, or an object of a subclass of str, is read directly, so a subclass's own __str__ is
    // not called.
    if (PyUnicode_Check(object))
        return strToString(object, text);
    // str() may run script code and raise; the null it then gives becomes false, with the script's
    // error left pending.
    PyRef str(PyObject_Str(object));
    return str && strToString(str.get(), text);
}

// A list as a tuple of its items, anything else as itself.
PyRef asTuple(PyObject *object)
{
    // The tuple is a snapshot with its own references to the items. Script code run by a later
    // str() can change the list without disturbing a loop over the tuple.
    if (PyList_Check(object))
        return PyRef(PyList_AsTuple(object));
    return PyRef::borrowed(object);
}

// Fills a new list or dict from items; null (and the partial object
// released) when an item cannot be made.
template <class Container, class Make>
PyObject *listOf(const Container &items, Make make)
{
    // The slots of a new list start out null, and Python copes with null slots when it destroys a
    // list, so an early return may drop a half-filled one.
    PyRef list(PyList_New(Py_ssize_t(std::size(items))));
    if (!list)
        return nullptr;
    Py_ssize_t i = 0;
    for (const auto &item : items) {
        PyObject *o = make(item);
        if (!o)
            return nullptr;
        // The macro takes over the reference to the item, which is why the item is not held in a
        // PyRef; releasing it here as well would free it too early.
        PyList_SET_ITEM(list.get(), i++, o);
    }
    return list.release();
}

// A new dict of the map's pairs in its order; null (and the partial dict
// released) when a key or value cannot be made.
template <class Map, class MakeKey, class MakeValue>
PyObject *dictOf(const Map &map, MakeKey makeKey, MakeValue makeValue)
{
    PyRef dict(PyDict_New());
    if (!dict)
        return nullptr;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // PyDict_SetItem adds references of its own, unlike PyList_SET_ITEM, so the key and value
        // made here must still be released; the two holders do that on each pass.
        PyRef key(makeKey(it.key()));
        PyRef value(makeValue(it.value()));
        if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0)
            return nullptr;
    }
    return dict.release();
}

} // namespace

bool strToString(PyObject *str, QString &text)
{
    Py_ssize_t size = 0;
    // The buffer belongs to the str object and is not freed here. Passing the size on keeps
    // characters that follow an embedded NUL.
    const char *utf8 = PyUnicode_AsUTF8AndSize(str, &size);
    if (!utf8)
        return false;
    text = QString::fromUtf8(utf8, int(size));
    return true;
}

void setPythonError(const QString &text)
{
    // Python copies the text into a new str, so the temporary UTF-8 buffer may end with this
    // statement. An error already pending is replaced.
    PyErr_SetString(PyExc_Exception, text.toUtf8().constData());
}

QString pythonToString(PyObject *object, bool *ok)
{
    if (!object) {
        fail(ok, "Must specify an object!");
        return QString();
    }
    QString text;
    setOk(ok, strOf(object, text));
    return text;
}

QStringList pythonToStringList(PyObject *object, bool *ok)
{
    // Anything but a list or tuple becomes one element through str(): "abc" gives ["abc"] and 7
    // gives ["7"]. Null takes this path too, where pythonToString raises the error.
    if (!object || !(PyList_Check(object) || PyTuple_Check(object))) {
        bool converted = false;
        const QString one = pythonToString(object, &converted);
        setOk(ok, converted);
        return converted ? QStringList{one} : QStringList();
    }
    PyRef tuple = asTuple(object);
    if (!tuple) {
        setOk(ok, false);
        return {};
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(tuple.get());
    if (n == 0) {
        fail(ok, "Cannot be empty!");
        return {};
    }
    QStringList list;
    for (Py_ssize_t i = 0; i < n; ++i) {
        QString text;
        if (!strOf(PyTuple_GET_ITEM(tuple.get(), i), text)) {
            setOk(ok, false);
            // The texts read before the failing item are returned, so only the flag or the pending
            // error tells a partial list from a complete one.
            return list;
        }
        list << text;
    }
    setOk(ok, true);
    return list;
}

QList<quint32> pythonToUIntList(PyObject *object, bool *ok)
{
    // Reads one int in two checks. Python itself rejects negative numbers and those beyond
    // unsigned long. Where long has 64 bits, 4294967296 still passes that step and is stopped by
    // the comparison with the quint32 limit; without it the cast would wrap the number to 0.
    auto readOne = [](PyObject *number, QList<quint32> &into) {
        const unsigned long v = PyLong_AsUnsignedLong(number);
        // The all-ones value is both the error result and a possible number, so only a pending
        // error makes it a failure.
        if (v == static_cast<unsigned long>(-1) && PyErr_Occurred())
            return false;
        if (v > std::numeric_limits<quint32>::max()) {
            PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C unsigned int");
            return false;
        }
        into << quint32(v);
        return true;
    };
    QList<quint32> list;
    if (!object) {
        fail(ok, "Must specify object or list of objects!");
        return list;
    }
    // In Python bool is a subclass of int, so True is accepted here and read as 1.
    if (PyLong_Check(object)) {
        setOk(ok, readOne(object, list));
        return list;
    }
    if (!PyList_Check(object) && !PyTuple_Check(object)) {
        fail(ok, "Must be an integer, tuple or list!");
        return list;
    }
    PyRef tuple = asTuple(object);
    if (!tuple) {
        setOk(ok, false);
        return list;
    }
    const Py_ssize_t n = PyTuple_GET_SIZE(tuple.get());
    if (n == 0) {
        fail(ok, "Cannot be empty!");
        return list;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = PyTuple_GET_ITEM(tuple.get(), i);
        // Floats are refused rather than truncated: [1, 2.0] fails at its second item, with 1
        // already in the returned list.
        if (!PyLong_Check(item)) {
            fail(ok, "Must contain integers!");
            return list;
        }
        if (!readOne(item, list)) {
            setOk(ok, false);
            return list;
        }
    }
    setOk(ok, true);
    return list;
}

QList<vyr::ObjectId> pythonToIdList(PyObject *object, bool *ok)
{
    QList<vyr::ObjectId> ids;
    // The unsigned number is reinterpreted as a signed one, so 4294967295 becomes -1. The flag is
    // set by the inner call; on failure the ids read so far are still returned.
    for (quint32 v : pythonToUIntList(object, ok))
        ids << vyr::ObjectId(static_cast<int32_t>(v));
    return ids;
}

// Picks the conversion by Python type, and the order of the tests matters. Tuples and dicts match
// none of the branches and end in the error at the bottom, also when they sit inside a list.
QVariant pythonToVariant(PyObject *object, bool *ok)
{
    if (!object) {
        fail(ok, "Must specify a value!");
        return QVariant();
    }
    if (PyUnicode_Check(object)) {
        QString text;
        setOk(ok, strToString(object, text));
        return text;
    }
    if (PyFloat_Check(object)) {
        setOk(ok, true);
        return PyFloat_AS_DOUBLE(object);
    }
    // Must come before the int test: PyLong_Check also accepts True and False, which would then
    // arrive as 1 and 0.
    if (PyBool_Check(object)) {
        setOk(ok, true);
        return object == Py_True;
    }
    if (PyLong_Check(object)) {
        const long v = PyLong_AsLong(object);
        // -1 is a valid int as well as the error result, so the pending error decides.
        if (v == -1 && PyErr_Occurred()) {
            setOk(ok, false);
            return QVariant();
        }
        // A 64-bit long holds numbers an int cannot: 2147483648 is read without error above and
        // refused here instead of wrapping to a negative number.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
            setOk(ok, false);
            return QVariant();
        }
        setOk(ok, true);
        return int(v);
    }
    if (object == Py_None) {
        setOk(ok, true);
        return false;
    }
    if (PyList_Check(object)) {
        QVariantList list;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i) {
            // Each item reports to a flag of its own, since the caller's may be null. The first
            // item that fails discards the whole list.
            bool itemOk = false;
            list << pythonToVariant(PyList_GET_ITEM(object, i), &itemOk);
            if (!itemOk) {
                setOk(ok, false);
                return QVariant();
            }
        }
        setOk(ok, true);
        return list;
    }
    bool textOk = false;
    const QString text = pythonToString(object, &textOk);
    // When str() itself fails, its error stays pending instead of being replaced by this message.
    if (textOk)
        setPythonError(QStringLiteral("Unsupported value: %1").arg(text));
    setOk(ok, false);
    return QVariant();
}

// Keys go through str(), so the keys 1 and "1" share one entry and the one visited later wins. A
// value that is itself a dict fails in pythonToVariant. After a failure the map holds the pairs
// read before it.
QVariantMap pythonToVariantMap(PyObject *object, bool *ok)
{
    QVariantMap map;
    if (!object || !PyDict_Check(object)) {
        fail(ok, "Must specify a dictionary!");
        return map;
    }
    PyObject *key = nullptr;
    PyObject *value = nullptr;
    Py_ssize_t pos = 0;
    // Key and value are borrowed from the dict, so neither is released here.
    while (PyDict_Next(object, &pos, &key, &value)) {
        bool keyOk = false, valueOk = false;
        const QString name = pythonToString(key, &keyOk);
        if (!keyOk) {
            setOk(ok, false);
            return map;
        }
        const QVariant v = pythonToVariant(value, &valueOk);
        if (!valueOk) {
            setOk(ok, false);
            return map;
        }
        map.insert(name, v);
    }
    setOk(ok, true);
    return map;
}

vyrVector pythonToVector(PyObject *object, bool *ok)
{
    vyrVector v;
    if (!object) {
        fail(ok, "Must specify tuple or list!");
        return v;
    }
    if (!PyList_Check(object) && !PyTuple_Check(object)) {
        fail(ok, "Must be a tuple or a list!");
        return v;
    }
    PyRef tuple = asTuple(object);
    if (!tuple) {
        setOk(ok, false);
        return v;
    }
    if (PyTuple_GET_SIZE(tuple.get()) != 3) {
        fail(ok, "Must have size 3 (x, y, z)!");
        return v;
    }
    for (int i = 0; i < 3; ++i) {
        PyObject *item = PyTuple_GET_ITEM(tuple.get(), i);
        // Ints are tested apart from floats because their conversion can fail: one too large for a
        // double raises and returns -1.0. A real -1 passes, as no error is pending then.
        if (PyLong_Check(item)) {
            v[i] = PyLong_AsDouble(item);
            if (v[i] == -1.0 && PyErr_Occurred()) {
                setOk(ok, false);
                return v;
            }
        } else if (PyFloat_Check(item)) {
            v[i] = PyFloat_AsDouble(item);
        } else {
            fail(ok, "Invalid values of list/tuple. Must be integers or floating-point numbers!");
            return v;
        }
    }
    setOk(ok, true);
    return v;
}

QColor pythonToColor(PyObject *object, bool *ok)
{
    // The outcome is needed here even when the caller gave no flag, hence the local one.
    bool converted = false;
    const vyrVector v = pythonToVector(object, &converted);
    setOk(ok, converted);
    if (!converted)
        return QColor();
    // Qt keeps each component in 0 to 255; a value outside is held at the
    // nearer end, as Qt's own setters would after their warning.
    auto component = [](double c) {
        // Clamping leaves a NaN as it is, and converting that to int is undefined, so it is caught
        // first. Infinities need no such test because the clamp bounds them before the cast. For
        // example (300, -5, 12.9) gives 255, 0 and 12.
        if (std::isnan(c))
            return 0;
        return int(std::clamp(std::trunc(c), 0.0, 255.0));
    };
    QColor color;
    color.setRed(component(v.x));
    color.setGreen(component(v.y));
    color.setBlue(component(v.z));
    return color;
}

PyObject *stringToPython(const QString &text)
{
    // The text ends at its first NUL, as a C string does.
    return PyUnicode_FromString(text.toUtf8().constData());
}

// Scripts receive a list of three floats, which pythonToVector accepts back.
PyObject *vectorToPython(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    return listOf(v, [](double c) { return PyFloat_FromDouble(c); });
}

PyObject *variantToPython(const QVariant &value)
{
    // Only the types listed are converted; a QStringList held in a variant, for instance, is not a
    // QVariantList and falls through to None.
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Bool: return PyBool_FromLong(value.toBool());
    case QMetaType::Int: return PyLong_FromLong(value.toInt());
    case QMetaType::UInt: return PyLong_FromUnsignedLong(value.toUInt());
    case QMetaType::Double:
    case QMetaType::Float: return PyFloat_FromDouble(value.toDouble());
    case QMetaType::QVariantMap: return variantMapToPython(value.toMap());
    case QMetaType::QVariantList: return variantListToPython(value.toList());
    case QMetaType::QString: return stringToPython(value.toString());
    default: break;
    }
    // A value the scripts cannot read still keeps its place in a list or map.
    qCritical() << "Unknown type:" << value.userType();
    // Returning null instead would make listOf or dictOf drop the whole container, and without a
    // Python error set.
    Py_RETURN_NONE;
}

PyObject *variantMapToPython(const QVariantMap &map)
{
    // QMap iterates in ascending key order and a Python dict keeps insertion order, so scripts see
    // the keys sorted.
    return dictOf(map, stringToPython, variantToPython);
}

PyObject *variantListToPython(const QVariantList &list)
{
    return listOf(list, variantToPython);
}

PyObject *stringListToPython(const QStringList &list)
{
    return listOf(list, stringToPython);
}

PyObject *idListToPython(const QList<quint32> &ids)
{
    return listOf(ids, [](quint32 id) { return PyLong_FromUnsignedLong(id); });
}

PyObject *idNameMapToPython(const QMap<quint32, QString> &map)
{
    return dictOf(map, [](quint32 id) { return PyLong_FromUnsignedLong(id); }, stringToPython);
}

wchar_t *toWideString(const QString &text)
{
    // The runtime's own decoding is strict UTF-8: a lone surrogate has no
    // form there, so it fails here too.
    QVector<wchar_t> points;
    // One unit of UTF-16 gives at most one code point, so this capacity, with one more for the
    // terminator, is enough.
    points.reserve(text.size() + 1);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A surrogate pair becomes a single element: D83D DE00 turns into 1F600. This relies
            // on a wchar_t wide enough for a full code point. The extra increment steps over the
            // low half, which would otherwise be refused as a lone surrogate on the next pass.
            points << wchar_t(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            return nullptr;
        } else {
            points << wchar_t(c.unicode());
        }
    }
    points << L'\0';
    // The caller owns this block. Null is also returned when the allocation fails, not just for
    // text that cannot be encoded.
    auto *wide = static_cast<wchar_t *>(PyMem_RawMalloc(points.size() * sizeof(wchar_t)));
    if (wide)
        std::copy(points.begin(), points.end(), wide);
    return wide;
}

QString compareOpName(int op)
{
    // The position is the comparison code, from Py_LT at 0 to Py_GE at 5, so 2 gives "==";
    // reordering the entries would change the operators reported.
    static const char *const names[] = {"<", "<=", "==", "!=", ">", ">="};
    if (op < 0 || op > 5)
        return QString();
    return QString::fromLatin1(names[op]);
}
