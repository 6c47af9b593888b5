// The scene-item drag payload: any bytes must decode to entries the bytes
// really hold, or to nothing, and a model handed them must refuse the drop
// without following any of them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QtCore/QByteArray>
#include <QtCore/QMimeData>

#include "kscene/scene/models/kscenedragdrop.h"
#include "kscene/scene/models/kscenetreemodel.h"
#include "kscene/scene/document/vyrscenemanager.h"
#include "vyrcore/kmimetypes.h"

namespace {

struct Models {
    vyrScene_manager manager{nullptr};
    KSceneBaseModel model{&manager, nullptr};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Models *models = new Models;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    // The sender's token as the fuzzer wrote it, so that the entries are
    // read; the model below only takes this process's token.
    quint64 token = 0;
    for (int i = 0; i < KSceneItemPayload::kTokenSize && i < bytes.size(); ++i)
        token = (token << 8) | quint8(bytes[i]);
    const auto entries = KSceneItemPayload::decode(bytes, token);
    if (entries && qint64(bytes.size()) < KSceneItemPayload::kHeaderSize +
                                              qint64(entries->size()) * KSceneItemPayload::kEntrySize)
        __builtin_trap();
    if (token != KSceneItemPayload::processToken() && KSceneItemPayload::decode(bytes))
        __builtin_trap();

    QMimeData mime;
    mime.setData(QString::fromLatin1(KMimeTypes::SCENE_ITEM), bytes);
    KSceneBaseModel &model = models->model;
    for (KSceneItem *item : model.decodeSceneItems(&mime))
        if (!model.isLiveItem(item))
            __builtin_trap();
    const QModelIndex modelsRow = model.index(0, 0);
    model.canDropMimeData(&mime, Qt::MoveAction, -1, 0, modelsRow);
    if (model.dropMimeData(&mime, Qt::MoveAction, -1, 0, modelsRow))
        __builtin_trap();
    return 0;
}
