// Helpers shared by the tests.
#pragma once

#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "vyrrender/core/vyrrender.h"

namespace testsupport {

// Why a test that needs a display fails without one: the test command
// (scripts/test.sh) runs every test under Xvfb with GLX.
constexpr const char *kNeedsDisplay = "no display with GLX: the tests run under xvfb-run (scripts/test.sh)";

struct Message {
    vyrMessageLevel level;
    std::string text;
};

// Captures what the render library's message functions send while it lives,
// and restores the previous sink afterwards.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<Message> messages() const;
    std::vector<std::string> texts() const;
    // All captured texts joined, in order.
    std::string all() const;
    // Number of messages of the level whose text contains the fragment.
    int count(vyrMessageLevel level, const std::string &fragment = {}) const;
    bool contains(const std::string &fragment) const;
    void clear();

private:
    static void sink(vyrMessageLevel level, const char *text, void *user);
    struct State;
    State *m_state;
    vyrMessageSink m_previous;
    void *m_previousUser;
};

// A fresh folder, removed with everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Path of a file under tests/data.
std::string fixturePath(const std::string &name);
// The folder holding the program, its libraries and plug-ins.
std::string binaryDir();

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// A case name turned into a test name: anything but letters and digits
// becomes '_'. For INSTANTIATE_TEST_SUITE_P over records with a `name`.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info &info) const
    {
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    }
};

// The C library's locale has a decimal comma while this lives (an
// installed one, or one made in a scratch folder when none is); the C
// locale afterwards. active() is false when the machine cannot make one.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale &) = delete;
    DecimalCommaLocale &operator=(const DecimalCommaLocale &) = delete;

    bool active() const { return m_active; }
    // Why a test fails without one.
    static constexpr const char *kMissing = "no decimal-comma locale: none is installed and localedef made none";

private:
    TempDir m_dir;
    bool m_active = false;
};

// Links planted beside a file the program is about to write, all at one
// file outside its folder (the victim): at every name a temporary of that
// file could have had under the old, guessable scheme (`<name>.~PID.N.tmp`
// for this process and the next few hundred ids) and, with `atTarget`, at
// the name itself.
class PlantedLinks {
public:
    PlantedLinks(const std::string &target, const std::string &victim, bool atTarget = false);
    // Empty when the victim is byte for byte as it was and every planted
    // link is still a link to it; else what changed.
    std::string damage() const;
    size_t count() const { return m_links.size(); }

private:
    std::string m_victim;
    std::string m_bytes;
    std::vector<std::string> m_links;
};

// The temporary a writer of `target` leaves when it is killed before its
// commit: made in a child process that is then killed. Its name, or empty.
std::string killedWritersTemporary(const std::string &target);

// Files may not grow past `bytes` while this lives, and a write past the
// limit fails instead of raising SIGXFSZ; both are restored on scope exit.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : m_previous(std::signal(SIGXFSZ, SIG_IGN))
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_limit) == 0) {
            const rlimit small{bytes, m_limit.rlim_max};
            m_active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }
    void lift()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
        if (m_previous != SIG_ERR)
            std::signal(SIGXFSZ, m_previous);
        m_active = false;
        m_previous = SIG_ERR;
    }

private:
    rlimit m_limit{};
    void (*m_previous)(int);
    bool m_active = false;
};

} // namespace testsupport
