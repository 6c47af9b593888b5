/*
 * Turns IES photometric files into light profiles and keeps them for later lookups. A lookup
 * resolves the name to a path, stamps the file, and returns the cached profile while the stamps of
 * it and of its tilt file still match. Otherwise the text is read whole and parsed front to back
 * by one cursor, and a tilt table named by the profile is read from a file beside it. The cache
 * and its mutex are shared by the process. Failures are cached too, as null profiles.
 */
#include "vyrrender/render/vyriesprofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "vyrrender/core/vyrrender.h"

namespace {

using vyr::pt::LightProfile;

// Walks forward over text it does not own and that needs no terminating zero: each look at a
// character is preceded by a test against the end. A failed number() may already have moved past
// blanks or a plus sign, so callers give up rather than retry.
class Cursor {
public:
    Cursor(const char *text, size_t size) : m_p(text), m_end(text + size) {}

    size_t left() const { return size_t(m_end - m_p); }

    // The next line without its end (LF, CR LF or CR); false at the end.
    bool line(std::string_view &out)
    {
        if (m_p == m_end)
            return false;
        const char *start = m_p;
        while (m_p != m_end && *m_p != '\n' && *m_p != '\r')
            ++m_p;
        out = std::string_view(start, size_t(m_p - start));
        // CR is taken before LF, so CR LF counts as one line end. An empty line still returns
        // true, with an empty view.
        if (m_p != m_end && *m_p == '\r')
            ++m_p;
        if (m_p != m_end && *m_p == '\n')
            ++m_p;
        return true;
    }

    // The next number; blanks and commas separate them.
    bool number(double &out)
    {
        // Line ends are blanks here as well, so a list of numbers may wrap anywhere.
        while (m_p != m_end && (std::isspace(static_cast<unsigned char>(*m_p)) || *m_p == ','))
            ++m_p;
        // from_chars accepts a minus sign but no plus sign.
        if (m_p != m_end && *m_p == '+')
            ++m_p;
        const auto [next, ec] = std::from_chars(m_p, m_end, out);
        if (ec != std::errc() || !std::isfinite(out))
            return false;
        m_p = next;
        // The number has to end at a separator: "12,5" reads as 12 and then 5, while "12x" fails.
        return m_p == m_end || std::isspace(static_cast<unsigned char>(*m_p)) || *m_p == ',';
    }

private:
    const char *m_p;
    const char *m_end;
};

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The value after "TILT" and "=" of a line that starts so (case aside).
bool tiltOf(std::string_view line, std::string_view &value)
{
    line = trimmed(line);
    if (line.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != "TILT"[i])
            return false;
    // "TILT = NONE" gives "NONE"; a line such as "TILTED=1" fails, since "ED" stands before the
    // equals sign.
    line = trimmed(line.substr(4));
    if (line.empty() || line.front() != '=')
        return false;
    value = trimmed(line.substr(1));
    return true;
}

// Only `a` is folded, so `b` has to be given in upper case.
bool equalsNoCase(std::string_view a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// A count: a whole number from 1 up to `most`.
bool countOf(Cursor &in, double most, size_t &out)
{
    double v;
    // The range is tested before the cast, so the conversion to size_t cannot overflow; 2.5 fails
    // the floor test.
    if (!in.number(v) || v < 1 || v > most || v != std::floor(v))
        return false;
    out = size_t(v);
    return true;
}

// Whether `numbers` more numbers fit in what is left (each needs a digit and
// a separator, the last no separator).
bool fits(const Cursor &in, uint64_t numbers) { return numbers == 0 || 2 * numbers - 1 <= in.left(); }

// Allocates all `n` values up front, so callers check a count from the file with fits() first.
bool readAll(Cursor &in, size_t n, std::vector<float> &out)
{
    out.resize(n);
    for (float &v : out) {
        double d;
        if (!in.number(d))
            return false;
        v = float(d);
    }
    return true;
}

bool fail(std::string &error, const char *why)
{
    error = why;
    return false;
}

// The tilt block, inline after TILT=INCLUDE or a tilt file's whole text:
// the lamp-to-luminaire geometry, the count of angles, the angles, the
// factors.
bool readTilt(Cursor &in, LightProfile::Tilt &out, std::string &error)
{
    double geometry;
    size_t angles;
    // Compared as doubles, so 1.5 is refused instead of being cut to 1.
    if (!in.number(geometry) || (geometry != 1 && geometry != 2 && geometry != 3))
        return fail(error, "bad tilt geometry");
    out.geometry = int(geometry);
    // Angles and factors are both counted: 3 angles need 6 numbers, at least 11 characters.
    if (!countOf(in, 1e9, angles) || !fits(in, 2 * uint64_t(angles)))
        return fail(error, "bad tilt angle count");
    if (!readAll(in, angles, out.angles) || !readAll(in, angles, out.factors))
        return fail(error, "short tilt table");
    if (!out.valid())
        return fail(error, "tilt angles out of order or out of range, or a negative factor");
    return true;
}

}  // namespace

bool vyr_ies_parse_tilt(const char *text, size_t size, LightProfile::Tilt &out, std::string &error)
{
    if (!text)
        return fail(error, "no text");
    Cursor in(text, size);
    out = LightProfile::Tilt();
    if (!readTilt(in, out, error)) {
        // Clears a half-read table, so a failure leaves no tilt behind.
        out = LightProfile::Tilt();
        return false;
    }
    error.clear();
    return true;
}

// On failure `out` may be partly filled and must not be used. `tiltFile` ends up non-empty only
// where the TILT line names a file, whose table the caller then has to load into out.tilt.
bool vyr_ies_parse(const char *text, size_t size, LightProfile &out, std::string &error, std::string *tiltFile)
{
    if (tiltFile)
        tiltFile->clear();
    // A reused `out` would otherwise keep its former table when the new text says TILT=NONE.
    out.tilt = LightProfile::Tilt();
    if (!text)
        return fail(error, "no text");
    Cursor in(text, size);
    std::string_view line, tilt;
    bool found = false;
    // Skips the header lines; the cursor then stands at the start of the line after TILT, where
    // the numbers begin.
    while (in.line(line))
        if ((found = tiltOf(line, tilt)))
            break;
    if (!found)
        return fail(error, "no TILT line");
    // A lamp tilted away from its rated position changes its output by the
    // tilt table, here or in a file of its own that the caller reads.
    if (equalsNoCase(tilt, "INCLUDE")) {
        if (!readTilt(in, out.tilt, error))
            return false;
    } else if (!equalsNoCase(tilt, "NONE")) {
        if (tilt.empty())
            return fail(error, "empty TILT line");
        if (tiltFile)
            *tiltFile = std::string(tilt);
    }

    // Type, multiplier, the two ballast factors and the angle counts are used below; the rest are
    // read to step over them and to refuse malformed lines.
    double lamps, lumens, multiplier, type, units, width, length, height, ballast, ballastLamp, watts;
    size_t nVertical, nHorizontal;
    if (!in.number(lamps) || !in.number(lumens) || !in.number(multiplier))
        return fail(error, "bad lamp line");
    // The limit of 1e9 each keeps the product at 1e18 or less, so neither the sum below nor its
    // doubling in fits() overflows 64 bits.
    if (!countOf(in, 1e9, nVertical) || !countOf(in, 1e9, nHorizontal))
        return fail(error, "bad angle counts");
    if (!in.number(type) || !in.number(units) || !in.number(width) || !in.number(length) || !in.number(height) ||
        !in.number(ballast) || !in.number(ballastLamp) || !in.number(watts))
        return fail(error, "bad luminaire line");
    // Refused before anything is allocated for them.
    const uint64_t numbers = uint64_t(nVertical) * nHorizontal + nVertical + nHorizontal;
    // With 37 vertical and 5 horizontal angles, 185 + 37 + 5 = 227 numbers need at least 453
    // characters.
    if (!fits(in, numbers))
        return fail(error, "more angles than the file holds");
    if (type == 1)
        out.angles = LightProfile::Angles::C;
    else if (type == 2)
        out.angles = LightProfile::Angles::B;
    else if (type == 3)
        out.angles = LightProfile::Angles::A;
    else
        return fail(error, "unknown photometric type");
    if (!readAll(in, nVertical, out.vertical) || !readAll(in, nHorizontal, out.horizontal))
        return fail(error, "short angle list");
    // Kept in file order, all vertical angles for one horizontal angle after another: with 37
    // vertical angles, the third horizontal angle starts at index 74.
    if (!readAll(in, nVertical * nHorizontal, out.values))
        return fail(error, "short candela table");
    // A multiplier of 2 with ballast factors 0.9 and 1 gives 1.8, so 500 in the table becomes 900
    // candela. Zero is accepted and gives a dark profile.
    const double scale = multiplier * ballast * ballastLamp;
    if (!std::isfinite(scale) || scale < 0)
        return fail(error, "bad multiplier");
    for (float &v : out.values) {
        // Measuring noise may dip just below zero.
        const double cd = double(std::max(0.f, v)) * scale;
        // The limit lies below the largest float, so the narrowing stays finite. The negated test
        // also catches NaN, which an infinite entry times a zero scale would give.
        if (!(cd <= 3.0e38))
            return fail(error, "candela value out of range");
        v = float(cd);
    }
    if (!out.valid())
        return fail(error, "angles out of order or out of range");
    error.clear();
    return true;
}

namespace {

// What one lookup found. A null profile records a failure, which holds until the stamp changes.
struct CacheEntry {
    std::string stamp;
    // The tilt file's path and stamp, where the profile names one.
    std::string tiltPath, tiltStamp;
    std::shared_ptr<const LightProfile> profile;
};

// Held around every use of cache(), which has no locking of its own.
std::mutex &cacheMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, CacheEntry> &cache()
{
    static std::map<std::string, CacheEntry> c;
    return c;
}

// Replacing a file usually changes its inode, and editing it in place its size or time; either
// makes the cached entry stale.
std::string stampOf(const struct stat &st)
{
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

std::string tiltStampOf(const std::string &path)
{
    struct stat st {};
    // lstat stamps a link itself, in keeping with readRegular(), which refuses links. "missing" is
    // a stamp like the others, so a file that appears later triggers a reload.
    return ::lstat(path.c_str(), &st) == 0 ? stampOf(st) : std::string("missing");
}

// Tries vyr_fpath first, then, for relative names, a regular file under the application path.
// Empty when neither finds it.
std::string resolve(const char *name)
{
    char resolved[4096];
    if (vyr_fpath(name, resolved, sizeof resolved))
        return resolved;
    if (name[0] != '/') {
        std::string beside = vyr_application_path_get();
        beside += beside.empty() || beside.back() == '/' ? "" : "/";
        beside += name;
        struct stat st {};
        if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return beside;
    }
    return std::string();
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "a/b.ies" gives "a", "/b.ies" gives "/" and "b.ies" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A name that stays in the folder it is looked up in: no separator, no
// dot names, nothing unprintable.
bool plainFileName(const std::string &name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// The whole of a regular file of at most kVyrIesMaxFileBytes, opened
// without following a link and without waiting on a device or a pipe.
bool readRegular(int folder, const char *name, std::string &text, std::string &error)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(error, errno == ELOOP ? "is a link" : "cannot be opened");
    struct stat st {};
    // Asked of the open descriptor, so type and size belong to the very file that is read, even if
    // the name is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok)
        error = "cannot be read";
    else if (!S_ISREG(st.st_mode))
        ok = fail(error, "not a file");
    else if (uint64_t(st.st_size) > kVyrIesMaxFileBytes)
        ok = fail(error, "larger than a profile can be");
    if (ok) {
        text.assign(size_t(st.st_size), '\0');
        size_t got = 0;
        // read() may deliver less than asked. The loop stops at the size taken above even if the
        // file grows; an early end or an error leaves a shorter text for the parser to judge.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return ok;
}

// The tilt table of the profile at `path` from the file `name` beside it.
bool readTiltFile(const std::string &path, const std::string &name, LightProfile::Tilt &out, std::string &error)
{
    // The error texts here complete the sentence of the warning in load().
    if (!plainFileName(name))
        return fail(error, "is not a plain file name in the profile's folder");
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(error, "cannot be opened");
    std::string text;
    const bool read = readRegular(folder, name.c_str(), text, error);
    ::close(folder);
    return read && vyr_ies_parse_tilt(text.data(), text.size(), out, error);
}

// Returns null with `error` set when the profile itself fails. A failing tilt file costs only a
// warning and the tilt table.
std::shared_ptr<const LightProfile> load(const std::string &path, const struct stat &st, const char *name,
                                         CacheEntry &entry, std::string &error)
{
    if (!S_ISREG(st.st_mode))
        return error = "not a file", nullptr;
    if (size_t(st.st_size) > kVyrIesMaxFileBytes)
        return error = "larger than a profile can be", nullptr;
    FILE *f = vyr_fopen(path.c_str(), "rb");
    if (!f)
        return error = "cannot be opened", nullptr;
    std::string text(size_t(st.st_size), '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(got);
    auto profile = std::make_shared<LightProfile>();
    std::string tiltName;
    if (!vyr_ies_parse(text.data(), text.size(), *profile, error, &tiltName))
        return nullptr;
    if (!tiltName.empty()) {
        entry.tiltPath = folderOf(path) + "/" + tiltName;
        // Stamped before reading, so a change during the read shows at the next lookup. Path and
        // stamp are recorded even if the read then fails, so a repaired tilt file is picked up.
        entry.tiltStamp = tiltStampOf(entry.tiltPath);
        std::string why;
        if (!readTiltFile(path, tiltName, profile->tilt, why))
            vyr_warning("IES profile \"%s\": its tilt file \"%s\" %s: the lamp gives its rated output at any tilt\n",
                        name, tiltName.c_str(), why.c_str());
    }
    return profile;
}

}  // namespace

std::shared_ptr<const LightProfile> vyr_ies_profile(const char *name)
{
    if (!name || !*name)
        return nullptr;
    const std::string path = resolve(name);
    struct stat st {};
    const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    // Names that resolve to one path share an entry; an unresolved name is its own key, so its
    // failure is remembered too.
    const std::string key = path.empty() ? std::string(name) : path;
    const std::string stamp = exists ? stampOf(st) : std::string("missing");
    // Held through loading as well: threads asking for the same new profile wait, then find it
    // cached instead of parsing it again.
    std::lock_guard<std::mutex> lock(cacheMutex());
    auto found = cache().find(key);
    if (found != cache().end() && found->second.stamp == stamp &&
        (found->second.tiltPath.empty() || tiltStampOf(found->second.tiltPath) == found->second.tiltStamp))
        return found->second.profile;
    CacheEntry entry;
    entry.stamp = stamp;
    std::string error = "not found";
    if (exists)
        entry.profile = load(path, st, name, entry, error);
    if (!entry.profile)
        vyr_warning("IES profile \"%s\" %s: the light shines evenly in every direction\n", name, error.c_str());
    // Stores failures too, so the warning is not repeated at each lookup of an unchanged file.
    // Callers still holding a replaced profile keep it alive through their own shared pointer.
    cache()[key] = entry;
    return entry.profile;
}
