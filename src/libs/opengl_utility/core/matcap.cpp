/*
 * Finds the Qt resource of a built-in matcap and turns that image into a texture. A matcap without
 * a table entry gives a null path, then a null image and so a null texture, the same result as a
 * resource that cannot be read.
 */
#include "libs/opengl_utility/core/matcap.h"

#include "libs/opengl_utility/core/iglcontext.h"

#include <QImage>
#include <QString>

namespace opengl {
namespace {

struct MatcapEntry { Matcap matcap; const char *path; };

constexpr MatcapEntry kMatcaps[] = {
    {Matcap::SoftBlue, ":/res/matcap/soft_blue.png"},
    {Matcap::SoftRed, ":/res/matcap/soft_red.png"},
    {Matcap::SoftWhite, ":/res/matcap/soft_white.png"},
};

} // namespace

// The returned text is a literal from the table, so the caller must not free it.
const char *matcapResource(Matcap matcap)
{
    for (const MatcapEntry &e : kMatcaps)
        if (e.matcap == matcap)
            return e.path;
    return nullptr;
}

Texture *createMatcapTexture(IGLContext &context, Matcap matcap)
{
    const char *path = matcapResource(matcap);
    const QImage image = path ? QImage(QString::fromLatin1(path)) : QImage();
    return image.isNull() ? nullptr : context.createTexture(image);
}

} // namespace opengl
