// Watches a view's keys and reports the ones its owner acts on.
#pragma once

#include <QtCore/QObject>

class QAbstractItemView;

class KViewKeyHelper : public QObject {
    Q_OBJECT
public:
    // Installs itself on the view and is its Qt child.
    explicit KViewKeyHelper(QAbstractItemView *view);

signals:
    // Delete or Backspace on the view (not in an open editor).
    void deletePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
};
