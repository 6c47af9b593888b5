// The preferences dialog: a list of page titles beside a stack of pages;
// saving writes every page to the settings and the settings file.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QWidget>

class QStackedWidget;

namespace viewer {

class PreferencesPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Writes the page's controls to the settings store.
    virtual void applySettings() = 0;
    // Drops what the user changed.
    virtual void cancelChanges() = 0;
    virtual QString pageTitle() const = 0;
};

// A list exactly as wide as its widest entry plus 30 %.
class KListSizedWidget : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(QWidget *parent = nullptr);
    ~PreferencesDialog() override;

    QStackedWidget *pages() const { return m_stack; }
    KListSizedWidget *pageList() const { return m_list; }

public slots:
    void accept() override;
    void reject() override;

private:
    QStackedWidget *m_stack = nullptr;
    KListSizedWidget *m_list = nullptr;
};

} // namespace viewer
