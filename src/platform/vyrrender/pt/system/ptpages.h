// Big buffers of the renderer (frame sums, frames) on pages of their own.
// A page the process has never written costs a fault on first touch, more
// than writing it; every document and every new frame size would pay it
// for some hundred megabytes. Released regions are kept for the next
// buffer of about their size, within a bound, and unmapped once unused for
// a while. Arrays read at random over megabytes (a mesh's) go on 2 MB
// pages of their own instead (hugepages).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vyr::pt {

namespace pages {

// Buffers below this come from the heap.
constexpr size_t kMinBytes = size_t(1) << 20;

// A region of at least `bytes` (contents undefined: fresh pages read as
// zero, a kept region holds what it held). Throws std::bad_alloc.
void *acquire(size_t bytes);
// A region from acquire(), kept for reuse or unmapped.
void release(void *region);
// Gives the pages of a region from acquire() back to the system: its
// contents read as zero from then on, and it stays usable. For a buffer
// about to be released that is not worth keeping in memory.
void shed(void *region);
// Unmaps every kept region.
void trim();
// Bytes of the regions kept for reuse.
size_t keptBytes();

}  // namespace pages

// Storage of `Regions::kMinBytes` and more from `Regions` (acquire(bytes),
// release(region, bytes)), of less from the heap.
template <class T, class Regions>
struct RegionAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = RegionAllocator<U, Regions>;
    };
    RegionAllocator() = default;
    template <class U>
    RegionAllocator(const RegionAllocator<U, Regions> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes >= Regions::kMinBytes)
            return static_cast<T *>(Regions::acquire(bytes));
        if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            return static_cast<T *>(::operator new(bytes, std::align_val_t(alignof(T))));
        else
            return static_cast<T *>(::operator new(bytes));
    }
    void deallocate(T *p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes >= Regions::kMinBytes)
            Regions::release(p, bytes);
        else if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            ::operator delete(p);
    }
    friend bool operator==(const RegionAllocator &, const RegionAllocator &) noexcept { return true; }
    friend bool operator!=(const RegionAllocator &, const RegionAllocator &) noexcept { return false; }
};

namespace pages {
// The regions above as a RegionAllocator's source.
struct Regions {
    static constexpr size_t kMinBytes = pages::kMinBytes;
    static void *acquire(size_t bytes) { return pages::acquire(bytes); }
    static void release(void *region, size_t) noexcept { pages::release(region); }
};
}  // namespace pages

// Regions aligned to 2 MB and advised as huge pages, each its own mapping.
namespace hugepages {
// Arrays from this size on go on 2 MB pages where the system grants them.
constexpr size_t kMinBytes = size_t(1) << 20;
// As a RegionAllocator's source.
struct Regions {
    static constexpr size_t kMinBytes = hugepages::kMinBytes;
    static void *acquire(size_t bytes);
    static void release(void *p, size_t bytes) noexcept;
};
}  // namespace hugepages

// For vectors whose storage is worth keeping. Values that resize() adds
// are left uninitialised (whoever sizes such a vector writes every value);
// copies and explicit values are made as usual.
template <class T>
struct PageAllocator : RegionAllocator<T, pages::Regions> {
    template <class U>
    struct rebind {
        using other = PageAllocator<U>;
    };
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U> &) noexcept
    {
    }
    template <class U>
    void construct(U *p) noexcept(noexcept(::new (static_cast<void *>(p)) U))
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector on such pages.
template <class T>
using PageVector = std::vector<T, PageAllocator<T>>;

// A fixed array on such pages. Its storage comes raw: the owner
// constructs (or, for plain numbers, writes) each element before reading
// it, which lets the owner's workers do that in parallel.
template <class T>
class PageArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are never destroyed");

public:
    PageArray() = default;
    explicit PageArray(size_t count) : m_data(count ? PageAllocator<T>().allocate(count) : nullptr), m_count(count)
    {
    }
    ~PageArray()
    {
        if (m_data)
            PageAllocator<T>().deallocate(m_data, m_count);
    }
    PageArray(PageArray &&other) noexcept { swap(other); }
    PageArray &operator=(PageArray &&other) noexcept
    {
        PageArray(std::move(other)).swap(*this);
        return *this;
    }
    PageArray(const PageArray &) = delete;
    PageArray &operator=(const PageArray &) = delete;

    void swap(PageArray &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
    }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    size_t size() const { return m_count; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }

private:
    T *m_data = nullptr;
    size_t m_count = 0;
};

template <class T>
void swap(PageArray<T> &a, PageArray<T> &b) noexcept
{
    a.swap(b);
}

using PageFloats = PageArray<float>;

// pages::shed() for a vector's storage, where it lies on pages of its own.
template <class T>
void shed(PageVector<T> &v)
{
    if (v.capacity() * sizeof(T) >= pages::kMinBytes)
        pages::shed(v.data());
}

// The same for an array's storage.
template <class T>
void shed(PageArray<T> &a)
{
    if (a.size() * sizeof(T) >= pages::kMinBytes)
        pages::shed(a.data());
}

}  // namespace vyr::pt
