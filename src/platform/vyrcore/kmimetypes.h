// Drag-and-drop payload type names.
#pragma once

#include <QtCore/QStringList>

class QMimeData;

struct KMimeTypes {
    static constexpr const char *SCENE_ITEM = "application/x-vyr-scene-item";
    static constexpr const char *MATERIAL = "application/x-vyr-material";
    static constexpr const char *INPROJECT_MATERIAL = "application/x-vyr-inproject-material";
    static constexpr const char *MULTI_INPROJECT_MATERIAL = "application/x-vyr-multi-inproject-material";
    // A shader type: its engine name as a QString in a data stream.
    static constexpr const char *SHADER_TYPE = "application/x-vyr-shader-type";
    // Studios: their ids as 4-byte big-endian signed integers, nothing else.
    static constexpr const char *STUDIO = "application/x-vyr-studio";
    // One KColor in its data-stream form.
    static constexpr const char *COLOR = "solvane/kcolor";

    // The files a drop from outside brings (local file URLs), classified by
    // suffix. Environments are high-dynamic-range images and environment files
    // (hdr, exr, hdz, zlf), textures the image files the texture readers
    // take, backplates 8-bit pictures. With `any` the data counts when one
    // of its files is of the kind, without it only when all are.
    static bool isEnvironment(const QMimeData *data, bool any);
    static bool isTexture(const QMimeData *data, bool any);
    static bool isBackplate(const QMimeData *data, bool any);
    // The local files of that kind, in the order of the data.
    static QStringList decodeEnvironments(const QMimeData *data);
    static QStringList decodeTextures(const QMimeData *data);
    static QStringList decodeBackplates(const QMimeData *data);
};
