// Builds the demo package from its sources: the scene template, whose
// "@profile" blocks name meshes turned about the vertical axis, written at
// each "@lathe", and whose "@environment" line becomes the environment
// module's chunk, painted from a small studio description; each "@studio"
// line becomes a studio of the studios module. Each studio carries the
// thumbnail the engine renders of it from the expanded scene, as the viewer
// renders it. The engine also renders what the configurator's touch lists
// show: a still of the lamp with each shade, written as that shade model
// set's thumbnail at its "@thumbnail", and a sphere of each finish, kept in
// the configurator's chunk. The package holds the settings file first, then
// the scene, both at the top level.
//
//   makedemopackage SCENE.qsn.in STUDIO.env OUTPUT.zvp [CONFIGURATOR_SCRIPT]
//
// A configurator script, when given, is named by the configurator for its
// selection changes and screenshots (for tests: the viewer never runs it).
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kscene/bop/bopwriter.h"
#include "kscene/configurator/configuratormodel.h"
#include "kscene/configurator/materialgroup.h"
#include "kscene/configurator/products.h"
#include "kscene/engine/vyrbase64.h"
#include "kscene/hdri/brush.h"
#include "kscene/hdri/files/documentwriter.h"
#include "kscene/hdri/element.h"
#include "kscene/hdri/environment.h"
#include "kscene/hdri/map.h"
#include "kscene/realtime/kresolutioncontext.h"
#include "kscene/scene/document/kmodelsetmanager.h"
#include "kscene/scene/document/ksphererenderer.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "kscene/scene/nodes/kmodelsetnode.h"
#include "kscene/studios/studio.h"
#include "kscene/studios/studiomanager.h"
#include "kscene/studios/thumbnails/renderthumbnails.h"
#include "viewer/document/viewerscene.h"
#include "viewer/package/packagesettings.h"
#include "viewer/app/viewerconstants.h"
#include "viewer/package/zip.h"
#include "rtapi/api/vyrrt_api.h"
#include "vyrcore/ksettings.h"
#include "vyrrender/scene/vyrscene.h"

namespace {

using namespace vyr::hdri;

constexpr double kPi = 3.14159265358979323846;
// Types of the environment and studios modules' chunks.
constexpr int kEnvironmentChunk = 1;
// Type of the configurator module's chunk.
constexpr int kConfiguratorChunk = 3000;

// The demo's configuration: the lamp is the product (its body's model
// set), its shade a choice of two model sets. The material groups come
// from the multi-materials the model sets use.
struct DemoComponent {
    const char *name;
    const char *modelSet;
    bool checked;
};
constexpr const char *kProductName = "Table lamp";
constexpr const char *kProductModelSet = "Lamp body";
constexpr const char *kComponentGroup = "Shade";
constexpr DemoComponent kComponents[] = {
    {"Linen cone", "Linen cone", true},
    {"Red dome", "Red dome", false},
};
constexpr int kStudioChunk = 5000;
// The view the thumbnails are fitted to.
constexpr int kViewWidth = 1920, kViewHeight = 1080;
// A sphere is refused while a still renders; the still ends within these.
constexpr int kSphereBeginTries = 50;
constexpr unsigned long kSphereRetryMs = 20;

// What the engine rendered of the expanded scene. Names are unique in the
// demo.
struct Thumbnails {
    // '0' + PNG, by studio name and by model set name.
    std::map<std::string, std::string> studios;
    std::map<std::string, std::string> modelSets;
    // PNG by "material group:option", as the configurator looks them up.
    std::map<std::string, std::string> materials;
    bool rendered = false;
};

struct Failure {
    std::string text;
};

[[noreturn]] void fail(const std::string &where, const std::string &what) { throw Failure{where + ": " + what}; }

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(path, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Numbers as the scene text wants them, whatever the process locale.
class NumberWriter {
public:
    NumberWriter()
    {
        m_out.imbue(std::locale::classic());
        m_out.precision(6);
    }
    std::string operator()(double v)
    {
        m_out.str(std::string());
        m_out << (std::fabs(v) < 5e-7 ? 0.0 : v);
        return m_out.str();
    }

private:
    std::ostringstream m_out;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct Mesh {
    std::vector<Vec3> positions, normals;
    std::vector<std::pair<double, double>> uvs;
    std::vector<std::array<int, 3>> triangles;
};

// A surface of revolution of a profile of (radius, height) points, walked
// so that the outside lies to the right (up the outer face, down the inner
// one). A point given twice is a crease: each copy takes the normal of its
// own side only.
Mesh lathe(const std::vector<std::pair<double, double>> &profile, int segments, const std::string &where)
{
    if (profile.size() < 2 || segments < 3 || segments > 4096)
        fail(where, "a lathe needs two points and 3 to 4096 segments");
    const size_t n = profile.size();
    auto same = [&](size_t a, size_t b) {
        return std::fabs(profile[a].first - profile[b].first) < 1e-12 &&
               std::fabs(profile[a].second - profile[b].second) < 1e-12;
    };
    // Normal in the (radius, height) plane of the segment from a to b.
    auto segmentNormal = [&](size_t a, size_t b) {
        const double dr = profile[b].first - profile[a].first, dy = profile[b].second - profile[a].second;
        const double len = std::hypot(dr, dy);
        return std::make_pair(dy / len, -dr / len);
    };
    std::vector<std::pair<double, double>> normals(n);
    std::vector<double> along(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const bool hasPrev = i > 0 && !same(i - 1, i), hasNext = i + 1 < n && !same(i, i + 1);
        double nr = 0, ny = 0;
        if (hasPrev) {
            const auto s = segmentNormal(i - 1, i);
            nr += s.first;
            ny += s.second;
        }
        if (hasNext) {
            const auto s = segmentNormal(i, i + 1);
            nr += s.first;
            ny += s.second;
        }
        const double len = std::hypot(nr, ny);
        if (len < 1e-12)
            fail(where, "a lathe point without a side");
        normals[i] = {nr / len, ny / len};
        if (i > 0)
            along[i] = along[i - 1] +
                       std::hypot(profile[i].first - profile[i - 1].first, profile[i].second - profile[i - 1].second);
    }
    Mesh m;
    const int ring = segments + 1;
    for (size_t i = 0; i < n; ++i)
        for (int j = 0; j <= segments; ++j) {
            const double phi = 2 * kPi * j / segments, c = std::cos(phi), s = std::sin(phi);
            const auto [r, y] = profile[i];
            m.positions.push_back({r * c, y, -r * s});
            m.normals.push_back({normals[i].first * c, normals[i].second, -normals[i].first * s});
            m.uvs.emplace_back(double(j) / segments, along.back() > 0 ? along[i] / along.back() : 0);
        }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (same(i, i + 1))
            continue;
        for (int j = 0; j < segments; ++j) {
            const int a = int(i) * ring + j, b = a + 1, c = a + ring + 1, d = a + ring;
            for (std::array<int, 3> t : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, d}}) {
                const Vec3 &p0 = m.positions[size_t(t[0])], &p1 = m.positions[size_t(t[1])],
                           &p2 = m.positions[size_t(t[2])];
                const Vec3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
                const Vec3 face{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
                // Rings that meet the axis give slivers of no area.
                if (face.x * face.x + face.y * face.y + face.z * face.z < 1e-24)
                    continue;
                Vec3 vn{};
                for (int k : t) {
                    vn.x += m.normals[size_t(k)].x;
                    vn.y += m.normals[size_t(k)].y;
                    vn.z += m.normals[size_t(k)].z;
                }
                // Counter-clockwise seen from outside.
                if (face.x * vn.x + face.y * vn.y + face.z * vn.z < 0)
                    std::swap(t[1], t[2]);
                m.triangles.push_back(t);
            }
        }
    }
    return m;
}

void writeMesh(std::ostream &out, const std::string &indent, const Mesh &m)
{
    NumberWriter num;
    out << indent << "mesh {\n";
    out << indent << "  positions " << m.positions.size() << " (\n";
    for (const Vec3 &p : m.positions)
        out << indent << "    " << num(p.x) << ' ' << num(p.y) << ' ' << num(p.z) << '\n';
    out << indent << "  )\n" << indent << "  normals " << m.normals.size() << " (\n";
    for (const Vec3 &p : m.normals)
        out << indent << "    " << num(p.x) << ' ' << num(p.y) << ' ' << num(p.z) << '\n';
    out << indent << "  )\n" << indent << "  uvs " << m.uvs.size() << " (\n";
    for (const auto &uv : m.uvs)
        out << indent << "    " << num(uv.first) << ' ' << num(uv.second) << '\n';
    out << indent << "  )\n" << indent << "  triangles " << m.triangles.size() << " (\n";
    for (const auto &t : m.triangles)
        out << indent << "    " << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
    out << indent << "  )\n" << indent << "}\n";
}

// Reads numbers in the classic locale.
std::istringstream classicStream(const std::string &text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    return in;
}

// The studio description: one setting per line, "#" starts a comment.
EnvironmentPtr readStudio(const std::string &path, int id)
{
    EnvironmentPtr env = Environment::create(vyr::EnvironmentId(id));
    MapPtr map = Map::create(nullptr);
    std::vector<ColorStop> stops;
    std::vector<PinPtr> pins;
    int width = 1024, height = 512;
    std::istringstream lines(readText(path));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = path + ", line " + std::to_string(number);
        line = line.substr(0, line.find('#'));
        std::istringstream in = classicStream(line);
        std::string key;
        if (!(in >> key))
            continue;
        if (key == "name") {
            std::string name;
            std::getline(in >> std::ws, name);
            env->setName(name);
        } else if (key == "size") {
            if (!(in >> width >> height) || width < 8 || height < 4 || width > 8192 || height > 4096)
                fail(where, "size WIDTH HEIGHT");
        } else if (key == "stop") {
            ColorStop s;
            if (!(in >> s.x >> s.r >> s.g >> s.b))
                fail(where, "stop POSITION R G B");
            stops.push_back(s);
        } else if (key == "softbox" || key == "spot") {
            float azimuth, inclination, width, height = 0, falloff, r, g, b;
            const bool box = key == "softbox";
            if (!(in >> azimuth >> inclination >> width) || (box && !(in >> height)) || !(in >> falloff >> r >> g >> b))
                fail(where, box ? "softbox AZIMUTH INCLINATION WIDTH HEIGHT FALLOFF R G B"
                                : "spot AZIMUTH INCLINATION RADIUS FALLOFF R G B");
            PinPtr pin = Pin::create(BrushColor::create(r, g, b), box ? PinShape::Rectangle : PinShape::Circle);
            pin->setPosition(azimuth, inclination);
            if (box) {
                pin->setSize(width, height);
                pin->setCornerRadius(0.15f);
                pin->setFalloffType(Falloff::SquareQuadratic);
            } else {
                pin->setRadius(width);
            }
            pin->setFalloff(falloff);
            pins.push_back(pin);
        } else if (key == "ground_shadows") {
            int on = 0;
            if (!(in >> on))
                fail(where, "ground_shadows 0|1");
            env->setGroundShadows(on != 0);
        } else if (key == "ground_size") {
            float size = 0;
            if (!(in >> size) || size <= 0)
                fail(where, "ground_size METRES");
            env->setGroundSizeMeters(size);
        } else if (key == "gain") {
            float gain = 0;
            if (!(in >> gain) || gain <= 0)
                fail(where, "gain FACTOR");
            env->setMapGain(gain);
        } else {
            fail(where, "unknown setting \"" + key + "\"");
        }
    }
    if (stops.empty())
        fail(path, "no background stop");
    std::shared_ptr<BrushGradient> background = BrushGradient::create();
    background->setColorStops(stops);
    map->setBackground(background);
    // The size is the background's: set after it.
    map->setSize(width, height);
    for (const PinPtr &pin : pins)
        map->root()->append(pin);
    env->setMap(map);
    return env;
}

std::string chunkLine(int type, int id, const std::string &bytes)
{
    return "chunk " + std::to_string(type) + " " + std::to_string(bytes.size()) + " \"" + vyr_base64_encode(bytes) +
           "\" { id " + std::to_string(id) + " }\n";
}

// The first environment of the scene is the current one.
std::string environmentChunk(const std::string &studioPath, int id, bool active)
{
    const EnvironmentPtr env = readStudio(studioPath, id);
    DocumentWriter writer;
    writer.setActive(active);
    std::ostringstream document;
    if (!writer.write(*env, document))
        fail(studioPath, writer.errorText());
    return chunkLine(kEnvironmentChunk, id, document.str());
}

// "@studio ID CAMERA ENVIRONMENT MODELSETS NAME": a studio of those parts;
// MODELSETS is a comma-separated list of model set ids, or "-" for a studio
// that leaves the model sets as they are.
struct StudioLine {
    int id = 0, camera = -1, environment = -1;
    std::vector<uint32_t> modelSets;
    std::string name;
};

StudioLine readStudioLine(std::istringstream &in, const std::string &where)
{
    StudioLine line;
    std::string sets;
    if (!(in >> line.id >> line.camera >> line.environment >> sets) || line.id <= 0 ||
        !std::getline(in >> std::ws, line.name) || line.name.empty())
        fail(where, "@studio ID CAMERA ENVIRONMENT MODELSETS NAME");
    std::istringstream list = classicStream(sets == "-" ? std::string() : sets);
    for (std::string id; std::getline(list, id, ',');) {
        std::istringstream number = classicStream(id);
        uint32_t set = 0;
        if (!(number >> set) || !number.eof())
            fail(where, "MODELSETS is \"-\" or model set ids separated by commas");
        line.modelSets.push_back(set);
    }
    return line;
}

std::string studioChunk(std::istringstream &in, const std::string &where, const Thumbnails &thumbnails)
{
    const StudioLine line = readStudioLine(in, where);
    const int id = line.id;
    const std::string &name = line.name;
    studios::Studio studio(id);
    studio.setName(name);
    studio.setCamera(line.camera);
    studio.setEnvironment(line.environment);
    studio.setModelSets(line.modelSets);
    if (const auto found = thumbnails.studios.find(name); found != thumbnails.studios.end())
        studio.setThumbnail(found->second, true);
    std::ostringstream document;
    studio.write(document, nullptr);
    return chunkLine(kStudioChunk, id, document.str());
}

// A script file the configurator names for both of its moments (its
// selection changes and screenshots); none for the demo itself.
std::string g_configuratorScript;

// The studio's rendered still as PNG bytes, or empty.
std::string studioPng(const Thumbnails &thumbnails, const std::string &name)
{
    const auto found = thumbnails.studios.find(name);
    return found == thumbnails.studios.end() || found->second.size() < 2 ? std::string() : found->second.substr(1);
}

// The presentation lists every studio, with its still as its icon.
std::string configuratorChunk(int id, const Thumbnails &thumbnails, const std::vector<StudioLine> &studios)
{
    std::ostringstream doc;
    bop::Writer w(doc);
    auto key = [&w](const char *k) {
        bop::writeLength(w, std::strlen(k));
        w.stream() << k;
    };
    auto emptyList = [&](const char *k) {
        key(k);
        doc << "[]";
    };
    bop::writeObjectBegin(w, 1, "configurator");
    emptyList("material_set_list");
    key("product_group_list");
    doc << '[';
    bop::writeObjectBegin(w, 1, "product_group");
    bop::writeStringField(w, "name", "Products");
    key("product_list");
    doc << '[';
    bop::writeObjectBegin(w, 1, "product");
    bop::writeStringField(w, "name", kProductName);
    bop::writeStringField(w, "scene_set", kProductModelSet);
    bop::writeBoolField(w, "checked", true);
    emptyList("material_group_list");
    key("product_options_group_list");
    doc << '[';
    bop::writeObjectBegin(w, 1, "product_options_group");
    bop::writeStringField(w, "name", kComponentGroup);
    key("product_option_list");
    doc << '[';
    for (const DemoComponent &c : kComponents) {
        bop::writeObjectBegin(w, 1, "product_option");
        bop::writeStringField(w, "name", c.name);
        bop::writeStringField(w, "scene_set", c.modelSet);
        bop::writeBoolField(w, "checked", c.checked);
        emptyList("material_group_list");
        doc << '}';
    }
    doc << "]}]}]}]";
    bop::writeStringField(w, "componentTabName", kComponentGroup);
    key("material_sphere_list");
    doc << '[';
    for (const auto &[name, png] : thumbnails.materials) {
        bop::writeObjectBegin(w, 1, "material_sphere");
        bop::writeStringField(w, "name", name);
        bop::writeStringField(w, "icon", vyr_base64_encode(png));
        doc << '}';
    }
    doc << ']';
    bop::writeInt32Field(w, "studio_selection", 0);
    key("studio_list");
    doc << '[';
    for (const StudioLine &studio : studios) {
        bop::writeObjectBegin(w, 1, "studio_item");
        bop::writeUInt32Field(w, "studio_id", uint32_t(studio.id));
        const std::string png = studioPng(thumbnails, studio.name);
        if (!png.empty())
            bop::writeStringField(w, "icon", vyr_base64_encode(png));
        doc << '}';
    }
    doc << ']';
    if (!g_configuratorScript.empty()) {
        bop::writeStringField(w, "selection_changed_script", g_configuratorScript);
        bop::writeStringField(w, "screenshot_script", g_configuratorScript);
    }
    doc << '}';
    const std::string bytes = doc.str();
    return "chunk " + std::to_string(kConfiguratorChunk) + " " + std::to_string(bytes.size()) + " \"" +
           vyr_base64_encode(bytes) + "\" { id " + std::to_string(id) + " }\n";
}

// Expands the template's directives; everything else is copied.
std::string expandScene(const std::string &templatePath, const std::string &studioPath,
                        const Thumbnails &thumbnails)
{
    const std::string folder = QFileInfo(QString::fromStdString(templatePath)).absolutePath().toStdString();
    bool firstEnvironment = true;
    const std::string text = readText(templatePath);
    // The configurator lists the studios that follow it.
    std::vector<StudioLine> studioLines;
    {
        std::istringstream scan(text);
        std::string line;
        for (int number = 1; std::getline(scan, line); ++number) {
            std::istringstream in = classicStream(line);
            std::string directive;
            if (in >> directive && directive == "@studio")
                studioLines.push_back(readStudioLine(in, templatePath + ", line " + std::to_string(number)));
        }
    }
    std::istringstream lines(text);
    std::ostringstream out;
    std::map<std::string, Mesh> meshes;
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = templatePath + ", line " + std::to_string(number);
        const size_t start = line.find_first_not_of(" \t");
        const std::string indent = line.substr(0, start == std::string::npos ? 0 : start);
        if (start == std::string::npos || line[start] != '@') {
            out << line << '\n';
            continue;
        }
        std::istringstream in = classicStream(line.substr(start));
        std::string directive;
        in >> directive;
        if (directive == "@environment") {
            // "@environment ID [FILE]": FILE beside the template, the
            // studio description by default.
            int id = 0;
            std::string file;
            if (!(in >> id) || id <= 0)
                fail(where, "@environment ITEM_ID [FILE]");
            const std::string path = in >> file ? folder + "/" + file : studioPath;
            out << indent << environmentChunk(path, id, firstEnvironment);
            firstEnvironment = false;
        } else if (directive == "@configurator") {
            int id = 0;
            if (!(in >> id) || id <= 0)
                fail(where, "@configurator ITEM_ID");
            out << indent << configuratorChunk(id, thumbnails, studioLines);
        } else if (directive == "@icon") {
            // "@icon": the scene's thumbnail line, the first studio's still,
            // for the recent list and the splash.
            if (number > 10)
                fail(where, "@icon is read among a scene's first ten lines only");
            const std::string png = studioLines.empty() ? std::string() : studioPng(thumbnails, studioLines.front().name);
            if (!thumbnails.rendered)
                continue;
            if (png.empty())
                fail(where, "no still of the first studio for the scene's icon");
            out << "icon bX \"" << QByteArray::fromStdString(png).toHex().toStdString() << "\"\n";
        } else if (directive == "@thumbnail") {
            // "@thumbnail MODELSET", in that model set's group: its still.
            std::string name;
            if (!std::getline(in >> std::ws, name) || name.empty())
                fail(where, "@thumbnail MODELSET");
            if (!thumbnails.rendered)
                continue;
            const auto found = thumbnails.modelSets.find(name);
            if (found == thumbnails.modelSets.end())
                fail(where, "no thumbnail was rendered of model set \"" + name + "\"");
            out << indent << "data " << found->second.size() << " \"" << vyr_base64_encode(found->second) << "\"\n";
        } else if (directive == "@studio") {
            out << indent << studioChunk(in, where, thumbnails);
        } else if (directive == "@profile") {
            // "@profile NAME SEGMENTS (" then radius-height pairs up to ")".
            std::string body = line.substr(start + directive.size());
            while (body.find(')') == std::string::npos && std::getline(lines, line)) {
                ++number;
                body += ' ' + line.substr(0, line.find("//"));
            }
            const size_t open = body.find('('), close = body.find(')');
            if (open == std::string::npos || close == std::string::npos || close < open)
                fail(where, "@profile NAME SEGMENTS ( R Y ... )");
            std::string name;
            int segments = 0;
            std::istringstream head = classicStream(body.substr(0, open));
            std::istringstream points = classicStream(body.substr(open + 1, close - open - 1));
            if (!(head >> name >> segments))
                fail(where, "@profile needs its name and segment count");
            std::vector<std::pair<double, double>> profile;
            double r, y;
            while (points >> r >> y)
                profile.emplace_back(r, y);
            if (!points.eof())
                fail(where, "@profile points are radius-height pairs of numbers");
            if (!meshes.emplace(name, lathe(profile, segments, where)).second)
                fail(where, "profile \"" + name + "\" named twice");
        } else if (directive == "@lathe") {
            std::string name;
            in >> name;
            const auto found = meshes.find(name);
            if (found == meshes.end())
                fail(where, "no profile \"" + name + "\" before this");
            writeMesh(out, indent, found->second);
        } else {
            fail(where, "unknown directive " + directive);
        }
    }
    return out.str();
}

void writeFile(const QString &path, const std::string &bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        fail(path.toStdString(), "cannot be written");
}

std::string pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return std::string(bytes.constData(), size_t(bytes.size()));
}

KModelSetNode *modelSetNamed(viewer::Scene &scene, const char *name, const QString &where)
{
    KModelSetNode *set = scene.sceneManager()->modelSetManager()->modelSetByName(QString::fromUtf8(name));
    if (!set)
        fail(where.toStdString(), std::string("has no model set \"") + name + "\"");
    return set;
}

// Each shade as the configurator shows it: the product's model set and that
// shade's, in the first studio's view and light.
void renderComponentThumbnails(viewer::Scene &scene, vyr::StudioId studioId, const QString &where,
                               Thumbnails &thumbnails)
{
    studios::StudioManager *manager = scene.studioManager();
    const auto body = uint32_t(modelSetNamed(scene, kProductModelSet, where)->objectId().value);
    for (const DemoComponent &c : kComponents) {
        studios::ThumbnailRenderOptions options;
        options.force = true;
        options.useModelSets = true;
        options.modelSets = {body, uint32_t(modelSetNamed(scene, c.modelSet, where)->objectId().value)};
        // The studio takes the still as its own; it is read off at once.
        studios::renderThumbnails({studioId}, manager, options);
        const studios::StudioPtr studio = manager->studio(studioId);
        if (!studio || studio->thumbnailData().empty())
            fail(where.toStdString(), std::string("rendered no thumbnail of \"") + c.modelSet + "\"");
        thumbnails.modelSets[c.modelSet] = studio->thumbnailData();
    }
}

// A sphere of every finish the configurator offers, once per sub-material.
void renderMaterialSpheres(viewer::Scene &scene, const QString &where, Thumbnails &thumbnails)
{
    vyrRT_api *api = scene.renderApi();
    vyrScene *engineScene = api ? api->scene_get() : nullptr;
    if (!engineScene)
        fail(where.toStdString(), "has no engine scene for the material spheres");
    std::vector<std::pair<std::string, uint32_t>> options;
    Configurator::walkAll(scene.configurator()->root(), [&options](Configurator::ProductItem *item) {
        Configurator::MaterialGroup *group = item->toMaterialGroup();
        if (!group || !group->graph())
            return;
        for (Configurator::MaterialOption *option : group->options())
            options.emplace_back((group->name() + QLatin1Char(':') + option->name()).toStdString(),
                                 uint32_t(option->subMaterialId().value));
    });
    if (options.empty())
        fail(where.toStdString(), "offers no finishes to render");
    bool begun = false;
    for (int i = 0; i < kSphereBeginTries && !begun; ++i) {
        begun = api->material_sphere_begin(materialSphereStyle);
        if (!begun) {
            QCoreApplication::processEvents();
            QThread::msleep(kSphereRetryMs);
        }
    }
    if (!begun)
        fail(where.toStdString(), "the engine did not begin the material spheres");
    std::map<uint32_t, std::string> spheres;
    for (const auto &[name, sub] : options) {
        auto &png = spheres[sub];
        if (png.empty()) {
            vyrMaterial *material = vyr_material_get(engineScene, sub);
            if (!material)
                break;
            // Red, green, blue and coverage bytes, the top row first.
            // The size and style of the editor's own spheres.
            QImage image(materialSphereSize, QImage::Format_RGBA8888);
            image.fill(Qt::transparent);
            api->material_sphere_render(material, uint32_t(image.width()), uint32_t(image.height()), image.bits(),
                                        0.f);
            png = pngBytes(image);
        }
        if (png.empty())
            break;
        thumbnails.materials[name] = png;
    }
    api->material_sphere_end();
    if (thumbnails.materials.size() != options.size())
        fail(where.toStdString(), "a finish rendered no sphere");
}

// Opens the scene as the viewer does and renders every studio's thumbnail
// and the configurator's pictures.
Thumbnails renderThumbnails(const QString &scenePath)
{
    viewer::Scene scene;
    if (!scene.loadScene(scenePath))
        fail(scenePath.toStdString(), "does not open for its thumbnails");
    scene.resolutionContext()->setResolution(kViewWidth, kViewHeight);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    studios::StudioManager *manager = scene.studioManager();
    studios::ThumbnailRenderOptions options;
    options.force = true;
    const std::vector<vyr::StudioId> ids = manager->studioIds();
    if (ids.empty())
        fail(scenePath.toStdString(), "has no studio");
    studios::renderThumbnails(ids, manager, options);
    Thumbnails thumbnails;
    thumbnails.rendered = true;
    for (vyr::StudioId id : ids) {
        const studios::StudioPtr studio = manager->studio(id);
        if (!studio || studio->thumbnailData().empty())
            fail(scenePath.toStdString(), "studio " + std::to_string(id) + " rendered no thumbnail");
        thumbnails.studios[studio->name()] = studio->thumbnailData();
    }
    const std::vector<vyr::StudioId> shown = manager->hierarchyStudioIds();
    renderComponentThumbnails(scene, shown.empty() ? ids.front() : shown.front(), scenePath, thumbnails);
    renderMaterialSpheres(scene, scenePath, thumbnails);
    scene.reset();
    return thumbnails;
}

void makePackage(const std::string &templatePath, const std::string &studioPath, const QString &output)
{
    QTemporaryDir staging;
    if (!staging.isValid())
        fail("temporary folder", staging.errorString().toStdString());
    // Zip reads its limits from the settings store; keep that off the
    // user's own file.
    KSettings::setFilePath(staging.filePath(QStringLiteral("settings.ini")));
    const QString scene = staging.filePath(QFileInfo(output).completeBaseName() + QStringLiteral(".qsn"));
    const QString settings = staging.filePath(viewer::kPackageSettingsFileName);
    writeFile(scene, expandScene(templatePath, studioPath, {}));
    writeFile(scene, expandScene(templatePath, studioPath, renderThumbnails(scene)));
    writeFile(settings, viewer::writePackageSettings(viewer::PackageSettings()));

    QDir().mkpath(QFileInfo(output).absolutePath());
    QFile::remove(output);
    {
        Zip zip(output);
        // The settings entry must come before the scene to be read.
        if (!zip.addFile(settings) || !zip.addFile(scene))
            fail(output.toStdString(), "cannot be written");
        zip.close();
    }
    KSettings::setFilePath(QString());
    if (!QFileInfo::exists(output))
        fail(output.toStdString(), "was not written");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: makedemopackage SCENE.qsn.in STUDIO.env OUTPUT.zvp [CONFIGURATOR_SCRIPT]\n";
        return 2;
    }
    if (argc == 5)
        g_configuratorScript = argv[4];
    // The thumbnails need a GUI application; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        makePackage(argv[1], argv[2], QString::fromLocal8Bit(argv[3]));
    } catch (const Failure &f) {
        std::cerr << "makedemopackage: " << f.text << '\n';
        return 1;
    }
    return 0;
}
