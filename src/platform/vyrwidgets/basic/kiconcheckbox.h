// A check box that can show a picture beside its text.
#pragma once

#include <QtWidgets/QCheckBox>

class KIconCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit KIconCheckBox(const QString &text, QWidget *parent = nullptr);

    // A resource or file path; without extension ".svg" is tried, then
    // ".png". A missing picture leaves the box without one.
    void setSvgButtonIcon(const QString &path);
    QString iconPath() const { return m_iconPath; }

private:
    QString m_iconPath;
};
