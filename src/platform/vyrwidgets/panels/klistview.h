// The widget library's list view; used like QListView.
#pragma once

#include <QtWidgets/QListView>

class KListView : public QListView {
    Q_OBJECT
public:
    explicit KListView(QWidget *parent = nullptr) : QListView(parent) {}
};
