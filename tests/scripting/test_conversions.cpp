// Python values to Qt values and back, with the scripting errors.
#include "scripttest.h"

#include "scripting/runtime/pyconvert.h"
#include "scripting/runtime/pyref.h"

#include <QtCore/QDateTime>

using namespace scripttest;

namespace {

// The raised error as "Type: text"; empty when none is pending.
QString takeError()
{
    // The Python C API is used directly, so a context has to be active when this is called.
    if (!PyErr_Occurred())
        return QString();
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    // Fetching also clears the pending error and hands over the references. Without the clearing,
    // the next Python call would start with an old error set.
    PyErr_Fetch(&type, &value, &traceback);
    // Before this step the value may be a plain string or null rather than an exception object.
    // str() gives the proper text only afterwards, and the call may replace the pointers, so PyRef
    // takes them over only then.
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef t(type), v(value), tb(traceback), text(PyObject_Str(value));
    return QString::fromUtf8(reinterpret_cast<PyTypeObject *>(type)->tp_name) + QStringLiteral(": ") +
           QString::fromUtf8(PyUnicode_AsUTF8(text.get()));
}

// Runs the converters directly on Python values, without a script function in between, so both the
// result and the raised error can be compared.
class ScriptConversions : public ScriptTest {
protected:
    // The conversion of the expression's value (an empty expression stands
    // for a missing argument), with the error it raised, or empty.
    template <class Convert>
    auto convert(const char *expression, Convert fn, QString &error)
    {
        KScriptValue value;
        if (*expression)
            value = m_context->run(QString::fromUtf8(expression), KScriptContext::Eval, false);
        // The converter and takeError work on the interpreter outside of run(), so the context is
        // made active for the rest of the function.
        KScriptContext::Activation active(*m_context);
        // Starts as false, so a converter that succeeds has to set it.
        bool ok = false;
        auto result = fn(value.object(), &ok);
        error = takeError();
        // The flag and the pending error must agree: success with an error left behind fails the
        // test, and so does failure without an error.
        EXPECT_EQ(ok, error.isEmpty()) << expression;
        return result;
    }
};

TEST_F(ScriptConversions, PythonToTextAndIntegerLists)
{
    // Each expression goes through both the text and the integer converter, so a row holds two
    // results and two errors. An empty error text means that the conversion must succeed.
    struct Case {
        const char *expression;
        QStringList strings;
        const char *stringError;
        QList<quint32> ints;
        const char *intError;
    };
    // 'abc' becomes one entry, not three letters. Text lists take any element by its str form,
    // while integer lists refuse 2.5 rather than cut it to 2. 4294967295 is the largest unsigned
    // 32-bit value, and the row with 4294967296 is one past it.
    const Case cases[] = {
        {"'abc'", {"abc"}, "", {}, "Exception: Must be an integer, tuple or list!"},
        {"[1, 'b', None]", {"1", "b", "None"}, "", {}, "Exception: Must contain integers!"},
        {"[]", {}, "Exception: Cannot be empty!", {}, "Exception: Cannot be empty!"},
        {"7", {"7"}, "", {7}, ""},
        {"(1, 2.5)", {"1", "2.5"}, "", {}, "Exception: Must contain integers!"},
        {"(0, 4294967295)", {"0", "4294967295"}, "", {0, 4294967295u}, ""},
        {"-1", {"-1"}, "", {}, "OverflowError: can't convert negative value to unsigned int"},
        {"4294967296", {"4294967296"}, "", {}, "OverflowError: Python int too large to convert to C unsigned int"},
        {"", {}, "Exception: Must specify an object!", {}, "Exception: Must specify object or list of objects!"},
    };
    for (const Case &c : cases) {
        QString error;
        const QStringList strings = convert(c.expression, pythonToStringList, error);
        EXPECT_EQ(error, QString::fromUtf8(c.stringError)) << c.expression;
        // After an error only the error text counts; the returned list is not checked.
        if (error.isEmpty()) {
            EXPECT_EQ(strings, c.strings) << c.expression;
        }
        const QList<quint32> ints = convert(c.expression, pythonToUIntList, error);
        EXPECT_EQ(error, QString::fromUtf8(c.intError)) << c.expression;
        if (error.isEmpty()) {
            EXPECT_EQ(ints, c.ints) << c.expression;
        }
    }
    QString error;
    // No error text is compared here, but convert itself still checks that the flag and the error
    // agree.
    const QList<vyr::ObjectId> ids = convert("[3, 4]", pythonToIdList, error);
    EXPECT_EQ(ids, (QList<vyr::ObjectId>{vyr::ObjectId(3), vyr::ObjectId(4)}));
}

TEST_F(ScriptConversions, PythonToVariantsAndMaps)
{
    struct Case {
        const char *expression;
        QVariant value;
        const char *error;
    };
    // None becomes false, not an invalid value. A tuple is refused even inside a list, and the
    // message then shows the inner tuple. 2**31 is 2147483648, one more than the largest int.
    const Case cases[] = {
        {"True", QVariant(true), ""},
        {"1", QVariant(1), ""},
        {"None", QVariant(false), ""},
        {"1.5", QVariant(1.5), ""},
        {"'s'", QVariant(QStringLiteral("s")), ""},
        {"[1, 'a']", QVariant(QVariantList{1, QStringLiteral("a")}), ""},
        {"(1, 2)", QVariant(), "Exception: Unsupported value: (1, 2)"},
        {"[1, (2,)]", QVariant(), "Exception: Unsupported value: (2,)"},
        {"2**31", QVariant(), "OverflowError: Python int too large to convert to C int"},
        {"", QVariant(), "Exception: Must specify a value!"},
    };
    for (const Case &c : cases) {
        QString error;
        const QVariant v = convert(c.expression, pythonToVariant, error);
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.expression;
        if (error.isEmpty()) {
            EXPECT_EQ(v, c.value) << c.expression;
            // QVariant's == can convert between number types, so true and 1 may compare equal. The
            // type check makes sure True stays a bool, although Python counts bool as a kind of
            // int.
            EXPECT_EQ(v.userType(), c.value.userType()) << c.expression;
        }
    }
    QString error;
    // The integer key 2 is left out without an error, while the string key '2' stays. If numbers
    // were turned into text keys, the two would collide.
    EXPECT_EQ(convert("{'a': 1, 2: 'b', '2': 'c'}", pythonToVariantMap, error),
              (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("2"), QStringLiteral("c")}}));
    EXPECT_EQ(error, QString());
    convert("[1]", pythonToVariantMap, error);
    EXPECT_EQ(error, QStringLiteral("Exception: Must specify a dictionary!"));
    // An error from a value inside the dictionary comes through with the value's own message.
    convert("{'a': (1,)}", pythonToVariantMap, error);
    EXPECT_EQ(error, QStringLiteral("Exception: Unsupported value: (1,)"));
}

TEST_F(ScriptConversions, PythonToVectorsAndColours)
{
    struct Case {
        const char *expression;
        vyrVector vector;
        const char *error;
    };
    // Integers and floats may be mixed, and a list works as well as a tuple. The size is checked
    // with its own message, apart from the one for elements of the wrong type.
    const Case cases[] = {
        {"[1, 2, 3]", {1, 2, 3}, ""},
        {"(1.5, -2, 0)", {1.5, -2, 0}, ""},
        {"(1, 2)", {}, "Exception: Must have size 3 (x, y, z)!"},
        {"(1, 'a', 3)", {}, "Exception: Invalid values of list/tuple. Must be integers or floating-point numbers!"},
        {"5", {}, "Exception: Must be a tuple or a list!"},
        {"", {}, "Exception: Must specify tuple or list!"},
    };
    for (const Case &c : cases) {
        QString error;
        const vyrVector v = convert(c.expression, pythonToVector, error);
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.expression;
        if (error.isEmpty()) {
            EXPECT_EQ(v, c.vector) << c.expression;
        }
    }
    QString error;
    // Fractions are cut, not rounded: 127.9 becomes 127.
    EXPECT_EQ(convert("(255, 127.9, 0)", pythonToColor, error), QColor(255, 127, 0));
    // Out-of-range parts are clamped: 300 to 255 and -5 to 0. 1e300 does not fit in an int, and
    // converting it directly would be undefined in C++, so the limit has to apply before that
    // conversion.
    EXPECT_EQ(convert("(300, -5, 1e300)", pythonToColor, error), QColor(255, 0, 255)) << "Qt's range is kept";
    convert("(1, 2)", pythonToColor, error);
    EXPECT_EQ(error, QStringLiteral("Exception: Must have size 3 (x, y, z)!"));
}

TEST_F(ScriptConversions, QtValuesToPython)
{
    // Stays active for the whole test, since the converters below are called without going through
    // convert().
    KScriptContext::Activation active(*m_context);
    // Takes over the new reference that a converter returns, so the calls below need no release of
    // their own. A null result shows as "<null>" instead of crashing the test.
    auto reprOf = [](PyObject *owned) {
        PyRef object(owned), repr(object ? PyObject_Repr(object.get()) : nullptr);
        return repr ? QString::fromUtf8(PyUnicode_AsUTF8(repr.get())) : QStringLiteral("<null>");
    };
    // Set up before the conversions so that the warning about the unknown type is caught.
    testsupport::QtMessages messages;
    // The map sorts its keys, which fixes the order of the expected repr. The date has no Python
    // form here, so it becomes None with a warning and the rest of the map is still converted.
    const QVariantMap map{{QStringLiteral("b"), 2u},
                          {QStringLiteral("a"), QVariantList{true, 1.5, QStringLiteral("x")}},
                          {QStringLiteral("c"), QDateTime()}};
    EXPECT_EQ(reprOf(variantMapToPython(map)), QStringLiteral("{'a': [True, 1.5, 'x'], 'b': 2, 'c': None}"));
    EXPECT_TRUE(messages.contains(QStringLiteral("Unknown type:")));
    EXPECT_EQ(reprOf(stringListToPython({QStringLiteral("a"), QStringLiteral("\u00e9")})), QStringLiteral("['a', '\u00e9']"));
    // The largest unsigned id must stay positive; through a signed 32-bit number it would come out
    // as -1.
    EXPECT_EQ(reprOf(idListToPython({4294967295u, 0})), QStringLiteral("[4294967295, 0]"));
    EXPECT_EQ(reprOf(idNameMapToPython({{9, QStringLiteral("z")}, {1, QStringLiteral("y")}})),
              QStringLiteral("{1: 'y', 9: 'z'}"));
    EXPECT_EQ(reprOf(vectorToPython(1, 2, 3)), QStringLiteral("[1.0, 2.0, 3.0]"));
    // The text ends at the null character, so the "cd" behind it is lost.
    EXPECT_EQ(reprOf(stringToPython(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"))), QStringLiteral("'ab'"));

    // The caller owns the returned buffer and releases it with PyMem_RawFree, the counterpart of
    // Python's raw allocator. The emoji takes two units in a QString, so this also checks that
    // such a pair is joined properly.
    wchar_t *wide = toWideString(QStringLiteral("p\u00e5th \U0001F600"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"p\u00e5th \U0001F600"));
    PyMem_RawFree(wide);
    EXPECT_EQ(toWideString(QString(QChar(0xD800))), nullptr) << "a lone surrogate has no UTF-8 form";

    EXPECT_EQ(compareOpName(Py_GE), QStringLiteral(">="));
    EXPECT_EQ(compareOpName(Py_LT), QStringLiteral("<"));
    // Python's comparison codes run from 0 (Py_LT) to 5 (Py_GE), so 6 is the first number past
    // them and gives an empty text.
    EXPECT_EQ(compareOpName(6), QString());
}

} // namespace
