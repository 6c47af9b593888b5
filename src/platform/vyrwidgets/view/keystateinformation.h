// Process-wide record of the keys held down, kept from the application's
// key events (auto-repeats ignored) and cleared when the application loses
// focus, so a key released elsewhere is not reported held.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>

class KeyStateInformation : public QObject {
    Q_OBJECT
public:
    // Created on the first call, on the application object; null without one.
    static KeyStateInformation *instance();

    bool isPressed(int key) const { return m_pressed.contains(key); }
    QSet<int> pressedKeys() const { return m_pressed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyStateInformation(QObject *parent);
    QSet<int> m_pressed;
};
