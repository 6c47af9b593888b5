// Feeds lists of file names (one a line) to the tile rules of tiled
// textures: a list that is not empty always gives tiles, every tile sits at
// a cell of the UV grid, the cells come sorted and every tile is one of the
// given files.
#include <cstdint>
#include <cstdlib>

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "kscene/materialgraph/core/nodes/textures/tilenames.h"

using namespace vyrMaterialGraph::tilenames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    (void)quiet;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QStringList files = text.split(QLatin1Char('\n'));
    QString base;
    const QVector<Tile> tiles = tilesOf(files, base);
    if (tiles.isEmpty())
        std::abort();
    for (int i = 0; i < tiles.size(); ++i) {
        const Tile &t = tiles[i];
        if (t.u < 0 || t.v < 0 || !files.contains(t.file))
            std::abort();
        if (i > 0) {
            const Tile &p = tiles[i - 1];
            if (p.v > t.v || (p.v == t.v && p.u > t.u))
                std::abort();
        }
    }
    return 0;
}
