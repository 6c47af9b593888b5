// A collapsible section: a header button with the title (and, when asked,
// a check box of the caller's) over a content area. Its open state is kept
// under a settings key of the top-level settings group, so that it comes
// back the same in the next run. The three construction flags: the state
// used while the key holds none, a bold title, and an indented content.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QCheckBox;
class QLayout;
class QVBoxLayout;

class KAccordionButton : public QWidget {
    Q_OBJECT
public:
    explicit KAccordionButton(const QString &title, bool bold, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // One check box on the header's right; its toggles are customChecked.
    QCheckBox *addCustomCheckBox(const QString &text = QString());
    void setCustomChecked(bool checked);
    bool isCustomChecked() const;

signals:
    void clicked();
    void customChecked(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QSize sizeHint() const override;

private:
    QString m_title;
    bool m_bold;
    bool m_open = false;
    bool m_pressed = false;
    QPointer<QCheckBox> m_check;
};

class KAccordionWidget : public QWidget {
    Q_OBJECT
public:
    KAccordionWidget(const QString &title, const QString &settingsKey, bool defaultOpen, bool boldTitle,
                     bool indented, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    void addLayout(QLayout *layout);
    QVBoxLayout *getLayout() const { return m_layout; }
    // Enables the content; the header stays usable.
    void setEnableWidget(bool enabled);
    KAccordionButton *button() const { return m_button; }
    QWidget *content() const { return m_content; }
    QString settingsKey() const { return m_key; }
    bool isOpen() const;
    // Stores the state under the key.
    void setOpen(bool open);

signals:
    void toggled(bool open);

private:
    KAccordionButton *m_button;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QString m_key;
};
