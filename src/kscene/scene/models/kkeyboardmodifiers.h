// The keyboard modifiers the scene models read when a check box is clicked
// or something is dropped. One source for all of them, so that tests can
// hold Alt, Ctrl or Shift without a real keyboard.
#pragma once

#include <functional>
#include <utility>

#include <QtGui/QGuiApplication>

class KKeyboardModifiers {
public:
    using Source = std::function<Qt::KeyboardModifiers()>;

    static Qt::KeyboardModifiers current()
    {
        if (s_source)
            return s_source();
        return QGuiApplication::keyboardModifiers();
    }

    // An empty source goes back to the application's modifiers.
    static void setSource(Source source) { s_source = std::move(source); }

private:
    static inline Source s_source;
};
