// A thread-safe table of hooks by name, for the library's plug-in points
// (output drivers, section readers).
#pragma once

#include <map>
#include <mutex>
#include <string>

template <typename Hook>
class vyrNamed_registry {
public:
    // A later hook replaces the name's; a null one removes it.
    void set(const char *name, Hook hook)
    {
        if (!name)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (hook)
            m_hooks[name] = hook;
        else
            m_hooks.erase(name);
    }
    // The name's hook, or null.
    Hook find(const std::string &name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_hooks.find(name);
        return it == m_hooks.end() ? nullptr : it->second;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Hook> m_hooks;
};
