/*
 * Builds a node type from its descriptor, finds its icon, creates its nodes and decides which
 * parameters its output may feed. The constructor settles the label and output type, which canFeed
 * later compares with the parameter's type. The connection rules are ordered: the tests for
 * geometry and mapping sources come before the type conversion, and the later tests rely on what
 * the earlier ones have ruled out.
 */
#include "kscene/materialgraph/core/types/kshadertype.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtGui/QIcon>

#include "kscene/materialgraph/core/engine/enginedefinition.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/types/edgeconversion.h"
#include "kscene/materialgraph/core/types/nodefactories.h"

namespace vyrMaterialGraph {

namespace {

constexpr int kSvgExtent = 60;

// Rendered through QIcon at a fixed size; a missing file gives a null pixmap.
QPixmap svgPixmap(const QString &path)
{
    if (!QFile::exists(path))
        return QPixmap();
    const QIcon icon(path);
    return icon.isNull() ? QPixmap() : icon.pixmap(kSvgExtent, kSvgExtent);
}

QPixmap categoryFallback(int32_t category)
{
    switch (category) {
    case CategoryMaterials: return QPixmap(QStringLiteral(":/ui/project/material_active@2x.png"));
    case CategoryUtilities: return QPixmap(QStringLiteral(":/ui/materialgraph/utilities_inactive@2x.png"));
    case CategoryAnimation: return QPixmap(QStringLiteral(":/ui/materialgraph/material_animation_inactive@2x.png"));
    case CategoryGeometry: return svgPixmap(QStringLiteral(":/ui/materialgraph/typeIcons/vyr_displace.svg"));
    default: return QPixmap(QStringLiteral(":/ui/materialgraph/typeIcons/__texture_map.png"));
    }
}

} // namespace

KShaderType::KShaderType(const ShaderTypeDescriptor &d, vyrScene *scene)
    : m_category(d.category),
      m_subcategory(d.subcategory),
      m_flags(uint32_t(d.flags)),
      m_outputType(d.outputType),
      m_name(d.name),
      m_label(QCoreApplication::translate("KShaderType", d.label ? d.label : "")),
      m_nodeFactory(d.nodeFactory),
      m_pageFactory(d.pageFactory),
      m_parameterInfo(d.parameterInfo),
      m_aliases(d.aliases)
{
    // "Cloth" becomes "Cloth (Legacy)"; the pattern is translated too, so a language can place the
    // mark elsewhere.
    if (m_subcategory == SubcategoryLegacy)
        m_label = QCoreApplication::translate("KShaderType", "%1 (Legacy)").arg(m_label);
    // Pseudo types have no engine definition to ask, so their 0 stays.
    if (m_outputType == 0 && isEngineType()) {
        if (const vyrShader_definition *definition = engineDefinition(scene, m_name.toUtf8()))
            m_outputType = engineOutputType(definition);
        else
            qDebug() << "Failed to find shader definition for" << m_name
                     << "which does not have configured output type";
    }
}

QPixmap KShaderType::icon() const
{
    if (isRoot())
        return QPixmap();
    // Tries the PNG named after the type, then the SVG, and keeps the result for later calls.
    if (m_icon.isNull()) {
        const QString base = QStringLiteral(":ui/materialgraph/typeIcons/%1.%2");
        const QString png = base.arg(m_name, QStringLiteral("png"));
        const QString svg = base.arg(m_name, QStringLiteral("svg"));
        if (QFile::exists(png))
            m_icon = QPixmap(png);
        else if (QFile::exists(svg))
            m_icon = svgPixmap(svg);
        // Also catches a file that exists but could not be loaded.
        if (m_icon.isNull())
            m_icon = categoryFallback(m_category);
    }
    return m_icon;
}

KShaderNode *KShaderType::createNode(KShaderGraph *graph) const
{
    // The type's own factory goes before the one registered for its name.
    const NodeFactory factory = m_nodeFactory ? m_nodeFactory : nodefactories::factoryFor(m_name);
    if (!factory || !graph)
        return nullptr;
    KShaderNode *node = factory(graph, this);
    if (node)
        node->declareParameters();
    return node;
}

bool KShaderType::canFeed(const KShaderType &target, const ShaderParameter &parameter) const
{
    using P = ShaderParameter;
    const int32_t f = parameter.flags();
    if (!(f & P::Exposed))
        return false;
    // Geometry is decided by this flag alone; the output type is not compared.
    if (isGeometry())
        return (f & P::GeometryInput) != 0;
    if ((f & P::BumpShader) && !isBumpSource())
        return false;
    // Must come before the conversion test, which could refuse a mapping source for its output
    // type.
    if ((f & P::MappingInput) && isMappingSource())
        return true;
    // The list bit is taken off first, as the conversion table compares plain type codes.
    if (!isConvertible(m_outputType, parameter.type() & ~P::TypeShaderList))
        return false;
    if ((f & P::LabelInput) && !isLabelMaterial())
        return false;
    if (f & P::MaterialInput)
        return isMaterial() || isLabelComposite();
    // The parameter takes no material at this point, so a material source has nowhere to go.
    if (isMaterial())
        return false;
    // Geometry sources were answered above; what is left cannot feed such an input.
    if (f & P::GeometryInput)
        return false;
    // Between two animation nodes the Varying flag below decides instead.
    if (isAnimationNode() && !target.isAnimationNode())
        return (f & P::Animatable) != 0;
    return (f & P::Varying) != 0;
}

} // namespace vyrMaterialGraph
