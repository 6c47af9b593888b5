/*
 * Gives tests scoped hold over process-wide state, along with small file helpers. Message capture
 * and the decimal-comma locale change something global in their constructors and put it back or
 * reset it in their destructors, so their lifetime is the span of the effect. The locale object
 * keeps a locale it generates in its own temporary folder, and the planted links judge their
 * victim by file contents read before and after. The last function forks a child to leave behind a
 * temporary whose writer is dead.
 */
#include "support/testsupport.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "vyrrender/core/vyrtempfile.h"

namespace testsupport {

struct MessageCapture::State {
    mutable std::mutex mutex;
    std::vector<Message> messages;
};

MessageCapture::MessageCapture() : m_state(new State)
{
    m_previous = vyr_set_message_sink(&MessageCapture::sink, m_state, &m_previousUser);
}

MessageCapture::~MessageCapture()
{
    // The sink goes back before the state is deleted, since the library holds a raw pointer to it
    // until then. Nested captures must end in reverse order, or an outer one's sink is lost.
    vyr_set_message_sink(m_previous, m_previousUser);
    delete m_state;
}

void MessageCapture::sink(vyrMessageLevel level, const char *text, void *user)
{
    auto *state = static_cast<State *>(user);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->messages.push_back({level, text});
}

std::vector<Message> MessageCapture::messages() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->messages;
}

std::vector<std::string> MessageCapture::texts() const
{
    std::vector<std::string> out;
    // messages() returns a copy and has released the mutex by now, so messages arriving during the
    // loop neither block nor disturb it.
    for (const Message &m : messages())
        out.push_back(m.text);
    return out;
}

std::string MessageCapture::all() const
{
    std::string out;
    for (const Message &m : messages())
        out += m.text;
    return out;
}

int MessageCapture::count(vyrMessageLevel level, const std::string &fragment) const
{
    int n = 0;
    for (const Message &m : messages())
        if (m.level == level && m.text.find(fragment) != std::string::npos)
            ++n;
    return n;
}

bool MessageCapture::contains(const std::string &fragment) const
{
    // Searches the joined text, so levels and message boundaries play no part: after "ab" and
    // "cd", the fragment "bc" is found here while count() gives 0.
    return all().find(fragment) != std::string::npos;
}

void MessageCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->messages.clear();
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vyrtest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be a writable string and holds the
    // real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(m_path, ec);
}

std::string fixturePath(const std::string &name)
{
    return std::string(VYR_TEST_DATA_DIR) + "/" + name;
}

std::string binaryDir()
{
    return VYR_BINARY_DIR;
}

std::string readFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

namespace {

bool commaLocale(const char *name)
{
    // Probing a name also switches the process to it, so on true the locale is already in force.
    // setlocale gives null for a locale that is not installed.
    return std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

} // namespace

DecimalCommaLocale::DecimalCommaLocale()
{
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
        if ((m_active = commaLocale(name)))
            return;
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        return;
    // None installed: make one in the scratch folder.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + m_dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
        // LOCPATH must be set before the next setlocale, which looks there for a folder named like
        // the locale.
        setenv("LOCPATH", m_dir.path().c_str(), 1);
        m_active = commaLocale("de_DE.UTF-8");
    }
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    // Runs before m_dir is destroyed, so the generated locale is dropped while its folder still
    // exists.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

PlantedLinks::PlantedLinks(const std::string &target, const std::string &victim, bool atTarget)
    : m_victim(victim), m_bytes(readFile(victim))
{
    auto plant = [&](const std::string &at) {
        // Names that are already taken are skipped and not recorded, so damage() checks just the
        // links made here.
        if (::symlink(victim.c_str(), at.c_str()) == 0)
            m_links.push_back(at);
    };
    // For target "out" and process 1000 this covers out.~1000.0.tmp to out.~1399.3.tmp, 1600
    // names.
    for (pid_t pid = ::getpid(); pid < ::getpid() + 400; ++pid)
        for (int n = 0; n < 4; ++n)
            plant(target + ".~" + std::to_string(pid) + "." + std::to_string(n) + ".tmp");
    if (atTarget)
        plant(target);
}

std::string PlantedLinks::damage() const
{
    if (readFile(m_victim) != m_bytes)
        return "the victim " + m_victim + " was written";
    for (const std::string &link : m_links) {
        char buffer[4096];
        // readlink adds no terminator, so the length comes from n. It fails when a plain file has
        // taken the link's place or nothing is left there.
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        if (n < 0 || std::string(buffer, size_t(n)) != m_victim)
            return "the link " + link + " was replaced";
    }
    return std::string();
}

std::string killedWritersTemporary(const std::string &target)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        vyrTemp_file file(target, "wb");
        std::fputs("partial", file.file());
        // The flush puts the partial bytes in the file; SIGKILL would discard what is still
        // buffered, and it runs no destructor that could remove the temporary.
        std::fflush(file.file());
        const std::string &name = file.temp_path();
        if (::write(channel[1], name.data(), name.size()) != ssize_t(name.size()))
            ::_exit(1);
        ::close(channel[1]);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ::close(channel[1]);
    std::string name;
    char buffer[4096];
    // Reads until end of file, which comes once the child is dead because the parent has closed
    // its own write end. After a failed fork the loop is skipped and the name stays empty.
    for (ssize_t n; child > 0 && (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        name.append(buffer, size_t(n));
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return name;
}

} // namespace testsupport
