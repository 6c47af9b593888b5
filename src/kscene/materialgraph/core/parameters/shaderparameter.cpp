/*
 * Builds shader parameters from an engine description, a declaration, plain arguments or an
 * existing value holder, and manages the holder's lifetime. Each factory fills in identity and
 * type, derives flags from them and ends with normalise; fromEngineParameter and create also make
 * a holder where one is needed. Problems are marked with the Invalid flag on the returned object,
 * so callers test validity rather than a null pointer. The text and limit queries work from the
 * finished holder, type and help text.
 */
#include "kscene/materialgraph/core/parameters/shaderparameter.h"

#include "kscene/materialgraph/core/parameters/displayname.h"
#include "kscene/materialgraph/core/parameters/hinttokens.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"

namespace vyrMaterialGraph {

namespace {

// In createHolder, kinds 1 and 2 hold colours and 3 holds a float. Other kinds become animatable
// only through Varying or flags given from outside.
bool isAnimatableKind(int32_t type) { return type == 1 || type == 2 || type == 3; }

} // namespace

ShaderParameterPtr ShaderParameter::fromEngineParameter(int32_t type, const char *engineName, const char *help,
                                                        int32_t order)
{
    ShaderParameterPtr p(new ShaderParameter);
    // Without a name nothing else is filled in, and the parameter is not Exposed.
    if (!engineName) {
        p->m_flags = Invalid;
        return p;
    }
    const QByteArray name(engineName);
    p->m_identifier = QString::fromLatin1(name);
    p->m_label = displayNameFromIdentifier(name);
    p->m_help = help ? QByteArray(help) : QByteArray();
    p->m_order = order;
    p->m_flags = Exposed;
    // An array keeps its identifier, label, help and order for display, but Invalid replaces
    // Exposed and the type is not stored.
    if (type & TypeArray) {
        p->m_flags = Invalid;
        return p;
    }
    p->m_type = type;
    if (type & TypeShaderInput)
        p->m_flags |= Varying | InputOnly;
    if (type == TypeMappingInput)
        p->m_flags |= MappingInput | Varying | InputOnly;
    if (help) {
        const HintTokens tokens = readHintTokens(p->m_help, type, p->m_flags);
        // Plain assignment loses nothing, because readHintTokens started from the flags collected
        // so far.
        p->m_flags = tokens.flags;
        p->m_unit = tokens.unit;
        if (tokens.hasToolTip)
            p->m_toolTip = tokens.toolTip;
    }
    // This comes after the hint tokens, since they can supply both sides of the test. A varying
    // colour shows its socket even without "-showsocket-".
    if ((p->m_flags & Varying) && (p->m_flags & (Color | Specular)))
        p->m_flags |= ShowSocket;
    if ((p->m_flags & Varying) || isAnimatableKind(valueKind(type)))
        p->m_flags |= Animatable;
    // InputOnly parameters take their value from a connection and get no holder, so toString gives
    // an empty string for them.
    if (!(p->m_flags & InputOnly))
        p->createHolder();
    p->normalise();
    return p;
}

ShaderParameterPtr ShaderParameter::create(const ShaderParameterDecl &decl)
{
    ShaderParameterPtr p(new ShaderParameter);
    p->m_identifier = decl.identifier;
    p->m_label = decl.label.isEmpty() ? displayNameFromIdentifier(decl.identifier.toUtf8()) : decl.label;
    p->m_toolTip = decl.toolTip;
    p->m_help = decl.help;
    p->m_order = decl.order;
    p->m_value = decl.bound;
    p->m_type = decl.type;
    p->m_flags = decl.flags | Exposed;
    p->m_engineName = decl.engineName;
    p->m_unit = decl.unit;
    if (decl.type & TypeShaderInput)
        p->m_flags |= Varying | InputOnly;
    // The value kind is not consulted here: a declared float that is not varying is animatable
    // only if its declaration says so.
    if (p->m_flags & Varying)
        p->m_flags |= Animatable;
    // A bound holder must not be replaced, or the parameter would stop reading and writing the
    // declared value.
    if (!(p->m_flags & InputOnly) && !p->m_value)
        p->createHolder();
    p->normalise();
    return p;
}

// Makes no holder, whatever the type, so toString gives an empty string until a value is attached.
ShaderParameterPtr ShaderParameter::createVarArgs(const QString &identifier, const QString &label, int32_t order,
                                                  int32_t type)
{
    ShaderParameterPtr p(new ShaderParameter);
    p->m_identifier = identifier;
    p->m_label = label;
    p->m_order = order;
    p->m_type = type;
    p->m_flags = Exposed;
    if (type & TypeShaderInput)
        p->m_flags |= Varying | InputOnly;
    if ((p->m_flags & Varying) || isAnimatableKind(type))
        p->m_flags |= Animatable;
    p->normalise();
    return p;
}

ShaderParameterPtr ShaderParameter::createBound(const QString &identifier, const QString &label, int32_t order,
                                                vyr::Variant *holder)
{
    ShaderParameterPtr p(new ShaderParameter);
    p->m_identifier = identifier;
    p->m_label = label;
    p->m_order = order;
    p->m_flags = Exposed;
    // The holder is stored without claiming ownership, unlike one from createHolder.
    p->m_value = holder;
    if (!holder) {
        p->m_flags |= Invalid;
    } else {
        p->m_type = holder->kind();
        if (isAnimatableKind(p->m_type))
            p->m_flags |= Animatable;
    }
    p->normalise();
    return p;
}

ShaderParameter::~ShaderParameter()
{
    if (m_ownsValue)
        delete m_value;
}

// Overwrites m_value without deleting it, so it must run only while no holder is set. A kind with
// no case leaves the pointer null and marks the parameter Invalid.
bool ShaderParameter::createHolder()
{
    vyr::Variant *holder = nullptr;
    switch (valueKind(m_type)) {
    case 1: holder = new vyr::ValueVariant<vyrColor>(vyrColor(1.f, 1.f, 1.f)); break;
    case 2: holder = new vyr::ValueVariant<vyrColor>(); break;
    case 3: holder = new vyr::ValueVariant<float>(0.f); break;
    case 6: holder = new vyr::ValueVariant<int32_t>(1); break;
    case 7: holder = new vyr::ValueVariant<bool>(false); break;
    case 9: holder = new vyr::ValueVariant<vyrMatrix>(); break;
    case 10: holder = new vyr::ValueVariant<QString>(); break;
    default: break;
    }
    m_value = holder;
    m_ownsValue = holder != nullptr;
    if (!holder)
        m_flags |= Invalid;
    return holder != nullptr;
}

// Keeps the rule that ShowSocket appears only together with Varying. The factories call it last,
// once all flags are known.
void ShaderParameter::normalise()
{
    if (!(m_flags & Varying))
        m_flags &= ~ShowSocket;
}

QByteArray ShaderParameter::engineName() const { return isValid() ? m_engineName : QByteArray(); }

void ShaderParameter::addFlags(int32_t flags) { m_flags |= flags; }

void ShaderParameter::removeFlags(int32_t flags) { m_flags &= ~flags; }

// An owned holder is deleted either way; `deleteHolder` extends that to a bound one, so nobody
// else may still use it then. Clearing the pointer and the ownership mark keeps the destructor
// from deleting it again.
void ShaderParameter::invalidate(bool deleteHolder)
{
    if (deleteHolder || m_ownsValue)
        delete m_value;
    m_value = nullptr;
    m_ownsValue = false;
    m_flags |= Invalid;
}

QString ShaderParameter::toString() const
{
    if (!m_value)
        return QString();
    switch (m_value->kind()) {
    case vyr::KindString: return m_value->toString();
    // Nine significant digits are enough to read the same float back; 0.1 is written as
    // 0.100000001.
    case vyr::KindFloat: return QString::number(double(m_value->toFloat()), 'g', 9);
    case vyr::KindInt: return QString::number(m_value->toInt());
    case vyr::KindBool: return m_value->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case vyr::KindColor: {
        const vyrColor c = m_value->toColor(vyrColor());
        return QStringLiteral("%1 %2 %3")
            .arg(double(c.r), 0, 'g', 9)
            .arg(double(c.g), 0, 'g', 9)
            .arg(double(c.b), 0, 'g', 9);
    }
    // Kinds without a text form, such as matrices, look the same to the caller as a missing
    // holder.
    default: return QString();
    }
}

bool ShaderParameter::isKelvin() const { return isValid() && m_help.contains("-kelvin-"); }

bool ShaderParameter::intLimits(int32_t &min, int32_t &max) const
{
    // The kind is tested before the text is parsed, so the integer query answers false for a float
    // parameter even when its help has limits. On false, `min` and `max` are unchanged, and
    // callers can preset defaults.
    return isValid() && valueKind(m_type) == 6 && readHintLimits(m_help, min, max);
}
bool ShaderParameter::floatLimits(float &min, float &max) const
{
    return isValid() && valueKind(m_type) == 3 && readHintLimits(m_help, min, max);
}
bool ShaderParameter::intRange(int32_t &min, int32_t &max) const
{
    return isValid() && valueKind(m_type) == 6 && readHintRange(m_help, min, max);
}
bool ShaderParameter::floatRange(float &min, float &max) const
{
    return isValid() && valueKind(m_type) == 3 && readHintRange(m_help, min, max);
}

} // namespace vyrMaterialGraph
