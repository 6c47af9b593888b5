/*
 * Connects shader type names to the property pages that show them and registers the pictures those
 * pages use. initMaterialGraphPages first registers the resources, then installs the generic page
 * with its context setter, then enters one creation function per type name. Pages are not built
 * here: the registry keeps function pointers and the names they belong to. The resource step can
 * also be called alone, as the generic page does before it loads an icon, and it takes effect once
 * however often it is called.
 */
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"

#include <QtCore/QtGlobal>

#include "kscene/materialgraph/core/types/pagefactories.h"
#include "kscene/materialgraph/ui/pages/kanimationproperties.h"
#include "kscene/materialgraph/ui/pages/kshaderproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kbsdfproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kclothproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kcutawayproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kdarezuproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kfixedlayoutproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kieslightproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kmetalproperties.h"
#include "kscene/materialgraph/ui/pages/materials/kmultilayerproperties.h"
#include "kscene/materialgraph/ui/pages/materials/ktoonproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kbrushedradialproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kgradientproperties.h"
#include "kscene/materialgraph/ui/pages/textures/klegacytextureproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kmeshproperties.h"
#include "kscene/materialgraph/ui/pages/textures/ktexturemaptiledproperties.h"
#include "kscene/materialgraph/ui/pages/textures/ktextureproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kvideomapproperties.h"
#include "kscene/materialgraph/ui/pages/textures/kvolumeproperties.h"

// Stays outside the namespace because Q_INIT_RESOURCE declares the resource function where it is
// used; inside a namespace the name would not match the global one and linking would fail.
static void registerMaterialGraphUiResources() { Q_INIT_RESOURCE(materialgraphui); }

namespace vyrMaterialGraph {

namespace {

// Gives the registry a plain function to call for a member function. The null test matters because
// a create function may return no page, as the measured material's does for a null node.
void setPageContext(KShaderProperties *page, const KPropertiesContext &context)
{
    if (page)
        page->setContext(context);
}

} // namespace

void initMaterialGraphUiResources()
{
    // The initialiser of a local static runs once, even with several threads calling. The comma
    // expression runs the registration and yields the bool that is stored.
    static const bool once = (registerMaterialGraphUiResources(), true);
    (void)once;
}

void initMaterialGraphPages()
{
    initMaterialGraphUiResources();
    // Keeps a default page that is already installed. The registrations below have no such guard
    // and run on every call.
    if (!pagefactories::isInstalled())
        pagefactories::install(&KShaderProperties::create, &setPageContext);
    // The names must equal the shader type names exactly, since a page is entered under this
    // string.
    pagefactories::registerPage(QStringLiteral("__texture"), &KTextureProperties::create);
    pagefactories::registerPage(QStringLiteral("matcap"), &KMatCapProperties::create);
    pagefactories::registerPage(QStringLiteral("triplanar"), &KTriPlanarProperties::create);
    pagefactories::registerPage(QStringLiteral("__texture_map"), &KTexturePropLegacy::create);
    pagefactories::registerPage(QStringLiteral("vyr_cutaway"), &KCutawayProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_mesh"), &KMeshProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_volume"), &KVolumeProperties::create);
    pagefactories::registerPage(QStringLiteral("sequence_rgba"), &KVideoMapProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_tiled_texturemap"), &KTextureMapTiledProperties::create);
    // These five pattern types share one page class, so they differ only in the name entered.
    for (const char *legacy2d : {"vyr_carbon", "vyr_brushed", "vyr_weave", "vyr_lattice_circular", "vyr_lattice_polygon"})
        pagefactories::registerPage(QLatin1String(legacy2d), &K2DLegacyProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_metal"), &KMetalProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_multilayer_thinfilm"), &KMultiLayerProperties::create);
    pagefactories::registerPage(QStringLiteral("zoduvu_paint"), &KDarezuProperties::create);
    pagefactories::registerPage(QStringLiteral("__measured"), &KBSDFProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_cloth_textured"), &KClothProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_color_gradient"), &KGradientProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_ies_light"), &KIESLightProperties::create);
    pagefactories::registerPage(QStringLiteral("animation_float"), &KAnimationProperties::create);
    pagefactories::registerPage(QStringLiteral("animation_color"), &KColorAnimationProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_toon"), &KToonProperties::create);
    pagefactories::registerPage(QStringLiteral("vyr_brushed_solid"), &KBrushedRadialProperties::create);
    // The page class itself lists the types it covers, so a type added there is registered without
    // a change here.
    for (const QString &fixed : KFixedLayoutProperties::shaderTypes())
        pagefactories::registerPage(fixed, &KFixedLayoutProperties::create);
}

} // namespace vyrMaterialGraph
