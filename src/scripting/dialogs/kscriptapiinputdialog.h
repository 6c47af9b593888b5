// The form dialog behind vyr.getInputDialog: one control per value tuple of
// the script, OK returns the values by key, Apply hands them to the
// script's callback without closing, Reset puts the script's defaults back.
// With an id, the values of the last accepted dialog of that id are kept in
// the settings group "scripting.InputDialog" (in the clear) and preset the
// controls next time. Runs on the GUI thread inside the script's call.
#pragma once

#include "scripting/runtime/pyinclude.h"

#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class QAbstractButton;
class QDialogButtonBox;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

class KScriptApiInputDialog : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSettingsGroup = "scripting.InputDialog";

    // Builds the whole dialog; valid() tells whether it may be shown. When it
    // is not, a Python exception is set. The values list and the apply
    // function (null for none) are borrowed for the dialog's life.
    KScriptApiInputDialog(const QString &title, PyObject *values, const QString &description, const QString &id,
                          PyObject *apply);
    ~KScriptApiInputDialog() override;

    bool valid() const { return m_valid; }
    // Shows the dialog modally: the dict of the values when accepted, None
    // when cancelled (a new reference; null when Python fails).
    PyObject *execute();
    QDialog *dialog() { return &m_dialog; }
    // The settings key of the id: its UTF-8 bytes in base64url without
    // padding; empty without an id.
    static QString settingsKeyFor(const QString &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onButtonClicked(QAbstractButton *button);

private:
    using Reader = std::function<QPair<QString, QVariant>()>;

    void loadSavedValues();
    void buildDialog();
    bool buildControls();
    bool buildValueTuple(PyObject *tuple);
    bool buildLabelTuple(PyObject *tuple);
    // The type element as 0 to 7; -1 with the error raised.
    int readTupleType(PyObject *element);
    QHBoxLayout *addLabelledRow(const QString &label);
    // A new dict of the controls' values; with a map, the values go there too.
    PyObject *collectValues(QVariantMap *map);
    void saveValues(const QVariantMap &map);

    QString m_title;
    QString m_description;
    QString m_settingsKey;
    PyObject *m_values;
    PyObject *m_apply;
    bool m_valid = false;
    QVariantMap m_savedValues;
    QDialog m_dialog;
    QVBoxLayout *m_controlsLayout = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    std::vector<Reader> m_valueReaders;
    std::vector<std::function<void()>> m_resetActions;
};
