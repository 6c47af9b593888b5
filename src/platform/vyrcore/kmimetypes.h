// Drag-and-drop payload type names, and the files a drag carries.
#pragma once

#include <QtCore/QStringList>

class QMimeData;

struct KMimeTypes {
    static constexpr const char *SCENE_ITEM = "application/x-vyr-scene-item";
    // Materials: each id as decimal text in a QString of a data stream; the
    // multi kinds hold several up to the end of the data.
    static constexpr const char *MATERIAL = "application/x-vyr-material";
    static constexpr const char *INPROJECT_MATERIAL = "application/x-vyr-inproject-material";
    static constexpr const char *MULTI_MATERIAL = "application/x-vyr-multi-material";
    static constexpr const char *MULTI_INPROJECT_MATERIAL = "application/x-vyr-multi-inproject-material";
    // A shader type: its engine name as a QString in a data stream.
    static constexpr const char *SHADER_TYPE = "application/x-vyr-shader-type";
    // Texture files: a QStringList of file paths in a data stream.
    static constexpr const char *TEXTURE = "application/x-vyr-texture";
    // A texture node dragged off a parameter of a material graph; its
    // payload belongs to the material editor.
    static constexpr const char *INTERNAL_TEXTURE = "application/x-vyr-internal-texture";
    // Studios: their ids as 4-byte big-endian signed integers, nothing else.
    static constexpr const char *STUDIO = "application/x-vyr-studio";
    // One KColor in its data-stream form.
    static constexpr const char *COLOR = "solvane/kcolor";

    // The files a drop from outside brings (local file URLs), classified by
    // suffix. Environments are high-dynamic-range images and environment files
    // (hdr, exr, hdz, zlf), textures the image files the texture readers
    // take, volumes the volume data sets (vdb, nvdb), backplates 8-bit
    // pictures. With `any` the data counts when one of its files is of the
    // kind, without it only when all are.
    static bool isEnvironment(const QMimeData *data, bool any);
    static bool isVolume(const QMimeData *data, bool any);
    static bool isBackplate(const QMimeData *data, bool any);
    // The local files of that kind, in the order of the data.
    static QStringList decodeEnvironments(const QMimeData *data);
    static QStringList decodeVolumes(const QMimeData *data);
    static QStringList decodeBackplates(const QMimeData *data);

    // Textures: a TEXTURE payload carries them when it reads as at least
    // one name (`any` plays no part then); otherwise the local file URLs as
    // above. Their names, in order: the payload's, else the URLs' texture
    // images. A payload that is cut short or malformed gives none.
    static bool isTexture(const QMimeData *data, bool any);
    static QStringList decodeTextures(const QMimeData *data);
    // The payload of a TEXTURE drag of the files.
    static QByteArray encodeTextures(const QStringList &files);
};
