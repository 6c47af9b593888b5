// A parameter with its details: a title label (a flip label whose arrow
// shows and hides the details), the group's main widget beside or under
// it, and detail widgets below, hidden until opened. The main widget may
// take the title label as its own label; the label then lives in that
// widget, and the group only points at it.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class KFlipLabel;
class QVBoxLayout;

class KParameterGroup : public QWidget {
    Q_OBJECT
public:
    explicit KParameterGroup(const QString &title, QWidget *parent = nullptr);

    // The label to hand to the main widget; null once that widget is gone.
    KFlipLabel *titleLabel() const { return m_title.data(); }
    QString title() const { return m_titleText; }
    // Replaces the main widget (the old one is deleted).
    void setGroupWidget(QWidget *widget);
    QWidget *groupWidget() const { return m_groupWidget.data(); }
    void addDetailWidget(QWidget *widget);
    int detailCount() const;
    QWidget *details() const { return m_details; }
    bool isOpen() const;
    void setOpen(bool open);

private:
    QString m_titleText;
    QPointer<KFlipLabel> m_title;
    QPointer<QWidget> m_groupWidget;
    QVBoxLayout *m_layout;
    QWidget *m_details;
    QVBoxLayout *m_detailLayout;
};
