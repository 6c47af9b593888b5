// Runs a function when it goes out of scope, unless dismissed first; the
// function goes with the guard. For clean-up that must happen on every way
// out of an operation.
#pragma once

#include <functional>
#include <utility>

namespace vyrMaterialGraph {

class KScopeGuard {
public:
    explicit KScopeGuard(std::function<void()> function) : m_function(std::move(function)) {}
    ~KScopeGuard()
    {
        if (m_function)
            m_function();
    }
    KScopeGuard(const KScopeGuard &) = delete;
    KScopeGuard &operator=(const KScopeGuard &) = delete;

    void dismiss() { m_function = nullptr; }

private:
    std::function<void()> m_function;
};

} // namespace vyrMaterialGraph
