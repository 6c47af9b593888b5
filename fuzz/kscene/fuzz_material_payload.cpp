// The material drag payload (a decimal id in a data-stream text): any bytes
// decode to the id their text spells or to none, and the models handed them
// without a target refuse the drop.
#include <cstddef>
#include <cstdint>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QGuiApplication>

#include "kscene/scene/models/kprojectmaterialmodel.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/kmimetypes.h"

namespace {

struct Models {
    vyrScene_manager manager{nullptr};
    KSceneBaseModel scene{&manager, nullptr};
    KProjectMaterialModel materials;
};

} // namespace

// The material model draws placeholder pixmaps: it needs a GUI application.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Models *models = new Models;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const vyr::MaterialId id = KProjectMaterialModel::payloadMaterial(bytes);
    if (id.isValid()) {
        QDataStream in(bytes);
        QString text;
        in >> text;
        if (text.toUInt() != uint32_t(id.value))
            __builtin_trap();
    }

    for (const char *type : {KMimeTypes::MATERIAL, KMimeTypes::INPROJECT_MATERIAL, KMimeTypes::MULTI_INPROJECT_MATERIAL}) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(type), bytes);
        if (models->materials.dropMimeData(&mime, Qt::CopyAction, -1, -1, QModelIndex()))
            __builtin_trap();
        const QModelIndex modelsRow = models->scene.index(0, 0);
        models->scene.canDropMimeData(&mime, Qt::CopyAction, -1, 0, modelsRow);
        models->scene.dropMimeData(&mime, Qt::CopyAction, -1, 0, modelsRow);
    }
    return 0;
}
