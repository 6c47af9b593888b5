// Float buffers for pixels that are written whole as soon as they grow. A
// bare resize leaves the new floats unset: a map of several megabytes is not
// zeroed first, and its pages are first touched by the (parallel) writers
// instead of one thread's fill.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
struct vyrUnset_allocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = vyrUnset_allocator<U>;
    };

    vyrUnset_allocator() = default;
    template <class U>
    vyrUnset_allocator(const vyrUnset_allocator<U> &) noexcept
    {
    }

    template <class U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

using vyrFloat_buffer = std::vector<float, vyrUnset_allocator<float>>;
