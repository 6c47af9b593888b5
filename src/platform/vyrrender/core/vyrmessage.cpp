/*
 * Filters, formats and delivers log messages, and wraps the C allocator. The level functions
 * gather their arguments for vyr_message_v, which drops a message below the verbosity before any
 * formatting, formats the rest in the C locale and passes the text to deliver. The sink and its
 * user pointer form one process-wide pair behind one mutex, so a message never meets a new sink
 * with an old pointer.
 */
#include "vyrrender/core/vyrrender.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <locale.h>

namespace {

void defaultSink(vyrMessageLevel, const char *text, void *)
{
    std::fputs(text, stderr);
}

struct SinkState {
    std::mutex mutex;
    vyrMessageSink sink = defaultSink;
    void *user = nullptr;
};

SinkState &sinkState()
{
    static SinkState s;
    return s;
}

std::atomic<int16_t> g_verbosity{1};

bool passes(vyrMessageLevel level)
{
    // With verbosity 1 an info (1) passes and a vnote (0) is dropped; with verbosity 10 a warning
    // (3) still passes.
    return level >= VYR_MSG_WARNING || int(level) >= g_verbosity.load();
}

// Numbers in messages read the same whatever the program's locale (Qt
// sets the user's): formatting runs in the C locale on this thread only.
class CLocaleScope {
public:
    // When newlocale failed, c() is null: the thread keeps its locale, m_previous stays null and
    // the destructor restores nothing.
    CLocaleScope() : m_previous(c() ? uselocale(c()) : locale_t(nullptr)) {}
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    static locale_t c()
    {
        static const locale_t kC = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return kC;
    }
    locale_t m_previous;
};

void deliver(vyrMessageLevel level, const char *text)
{
    SinkState &s = sinkState();
    // Held while the sink runs, so sink calls never overlap and a replaced sink is no longer
    // running once vyr_set_message_sink returns. The mutex is not recursive: a sink must not log
    // or change the sink itself.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink(level, text, s.user);
}

} // namespace

vyrMessageSink vyr_set_message_sink(vyrMessageSink sink, void *user, void **previousUser)
{
    SinkState &s = sinkState();
    std::lock_guard<std::mutex> lock(s.mutex);
    vyrMessageSink old = s.sink;
    if (previousUser)
        *previousUser = s.user;
    s.sink = sink ? sink : defaultSink;
    s.user = sink ? user : nullptr;
    // The default is reported as null, so handing the result back to this function restores it.
    return old == defaultSink ? nullptr : old;
}

void vyr_message_v(vyrMessageLevel level, const char *fmt, va_list args)
{
    if (!passes(level))
        return;
    if (!fmt)
        fmt = "(null)\n";
    char small[512];
    std::string big;
    {
        // This scope closes before deliver, so the sink runs in the caller's own locale.
        const CLocaleScope c_locale;
        va_list copy;
        // The first pass uses up the copy; args stays unread for a second pass into the larger
        // buffer.
        va_copy(copy, args);
        const int n = std::vsnprintf(small, sizeof small, fmt, copy);
        va_end(copy);
        if (n < 0)
            return;
        // n leaves out the terminating NUL: 511 characters still fit the 512 bytes, 512 need the
        // string.
        if (size_t(n) >= sizeof small) {
            big.assign(size_t(n) + 1, '\0');
            std::vsnprintf(big.data(), big.size(), fmt, args);
            big.resize(size_t(n));
        }
    }
    deliver(level, big.empty() ? small : big.c_str());
}

std::string vyr_format(const char *fmt, ...)
{
    std::string out;
    if (!fmt)
        return out;
    const CLocaleScope c_locale;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A failed format (negative) and an empty result (0) both give an empty string.
    if (n > 0) {
        out.assign(size_t(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

void vyr_message_text(vyrMessageLevel level, const char *text)
{
    if (passes(level))
        deliver(level, text ? text : "(null)");
}

#define VYR_DEFINE_MESSAGE(name, level)                                                            \
    void name(const char *fmt, ...)                                                                \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, fmt);                                                                       \
        vyr_message_v(level, fmt, args);                                                           \
        va_end(args);                                                                              \
    }

VYR_DEFINE_MESSAGE(vyr_vnote, VYR_MSG_VNOTE)
VYR_DEFINE_MESSAGE(vyr_info, VYR_MSG_INFO)
VYR_DEFINE_MESSAGE(vyr_important, VYR_MSG_IMPORTANT)
VYR_DEFINE_MESSAGE(vyr_warning, VYR_MSG_WARNING)
VYR_DEFINE_MESSAGE(vyr_error, VYR_MSG_ERROR)
VYR_DEFINE_MESSAGE(vyr_critical, VYR_MSG_CRITICAL)

void vyr_set_verbosity(int16_t level)
{
    g_verbosity.store(level);
}

int16_t vyr_get_verbosity()
{
    return g_verbosity.load();
}

void *vyr_malloc(size_t size)
{
    // malloc(0) may answer null; asking for one byte keeps null as a sign of failure alone.
    return std::malloc(size ? size : 1);
}

void vyr_free(void *p)
{
    std::free(p);
}

void *vyr_malloc_aligned(size_t size, size_t alignment)
{
    // posix_memalign takes no alignment below the size of a pointer, so 4 becomes 8 on a 64-bit
    // system.
    if (alignment < sizeof(void *))
        alignment = sizeof(void *);
    void *p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    return p;
}

void vyr_free_aligned(void *p)
{
    std::free(p);
}

char *vyr_string_dup(const char *s)
{
    if (!s)
        return nullptr;
    const size_t n = std::strlen(s) + 1;
    char *d = static_cast<char *>(vyr_malloc(n));
    std::memcpy(d, s, n);
    return d;
}
