// The built-in matcap images, for the matcap draw styles, which take their
// texture from the caller.
#pragma once

namespace opengl {

class IGLContext;
class Texture;

enum class Matcap { SoftBlue, SoftRed, SoftWhite };

// Qt resource path of the image, e.g. ":/res/matcap/soft_blue.png".
const char *matcapResource(Matcap matcap);

// A new texture holding the image (the caller owns it; pass its textureId to
// useMatcap or useMatcapColor); null when the image cannot be read. Needs
// the context's GL context current.
Texture *createMatcapTexture(IGLContext &context, Matcap matcap);

} // namespace opengl
