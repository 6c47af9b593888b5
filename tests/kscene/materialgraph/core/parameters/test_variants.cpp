// Value holders answer only their own kind, and values move only between
// holders of one kind; declarations build parameters with their flags.
#include <gtest/gtest.h>

#include <memory>

#include "kscene/materialgraph/core/parameters/shaderparameter.h"
#include "kscene/materialgraph/core/parameters/shaderparameterdecl.h"
#include "kscene/materialgraph/core/parameters/variant.h"

using namespace vyrMaterialGraph;

namespace {

// Checks the holders that store one kind of value, in place, through a pointer or through a pair
// of functions, and the parameters built on them. A holder ignores a setter of another kind and
// answers such a getter with zero, empty or the fallback passed in. Copies between holders obey
// the same rule. A parameter takes its type, start value and flags from its declaration or from
// the holder bound to it.
TEST(Variant, HoldersAnswerOnlyTheirKind)
{
    vyr::ValueVariant<float> f(0.5f);
    f.setInt(7);
    EXPECT_EQ(f.toFloat(), 0.5f);
    EXPECT_EQ(f.toInt(), 0);
    EXPECT_FALSE(f.toBool());
    EXPECT_TRUE(f.toString().isEmpty());
    EXPECT_EQ(f.toColor(vyrColor(1, 2, 3)), vyrColor(1, 2, 3));
    f.setFloat(2.f);
    EXPECT_EQ(f.toFloat(), 2.f);

    int field = 3;
    vyr::PointerVariant<int32_t> p(&field);
    // A pointer holder writes straight into the variable it points at, so field changes here, and
    // the mismatched setFloat below leaves it at 9.
    p.setInt(9);
    EXPECT_EQ(field, 9);
    p.setFloat(1.f);
    EXPECT_EQ(field, 9);

    QString text;
    vyr::FunctorVariant<QString> fn([&] { return text; }, [&](const QString &s) { text = s; });
    fn.setString(QStringLiteral("abc"));
    EXPECT_EQ(text, QStringLiteral("abc"));
    EXPECT_EQ(fn.kind(), vyr::KindString);
}

TEST(Variant, CopyNeedsEqualKinds)
{
    vyr::ValueVariant<vyrColor> c(vyrColor(0.1f, 0.2f, 0.3f));
    vyr::ValueVariant<vyrColor> d;
    vyr::ValueVariant<float> f(4.f);
    EXPECT_TRUE(vyr::copyVariantValue(&c, &d));
    EXPECT_EQ(d.get(), vyrColor(0.1f, 0.2f, 0.3f));
    EXPECT_FALSE(vyr::copyVariantValue(&f, &d));
    EXPECT_EQ(d.get(), vyrColor(0.1f, 0.2f, 0.3f));
    // A null source is refused with false, like a pair of different kinds.
    EXPECT_FALSE(vyr::copyVariantValue(nullptr, &d));

    vyrMatrix m;
    m[12] = 5.0;
    vyr::ValueVariant<vyrMatrix> mv(m);
    // copyVariant returns a new holder that the caller owns.
    std::unique_ptr<vyr::Variant> copy(vyr::copyVariant(mv));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toMatrix(vyrMatrix())[12], 5.0);
}

TEST(ShaderParameterDecl, BuildsParameters)
{
    const ShaderParameterPtr plain = ShaderParameter::create(ShaderParameterDecl(QStringLiteral("gain"), QString())
                                                                 .setType(3)
                                                                 .setOrder(4)
                                                                 .setUnit(ShaderParameter::UnitMeter)
                                                                 .setEngineName("engine gain"));
    // An empty label in the declaration is filled from the name: gain becomes Gain.
    EXPECT_EQ(plain->label(), QStringLiteral("Gain"));
    EXPECT_EQ(plain->order(), 4);
    EXPECT_EQ(plain->unit(), 1);
    EXPECT_EQ(plain->engineName(), QByteArray("engine gain"));
    EXPECT_TRUE(plain->hasFlag(ShaderParameter::EngineBacked | ShaderParameter::Exposed));
    ASSERT_TRUE(plain->value());
    EXPECT_EQ(plain->value()->kind(), vyr::KindFloat);

    const ShaderParameterPtr input =
        ShaderParameter::create(ShaderParameterDecl(QStringLiteral("in"), QStringLiteral("In")).setType(0x10001));
    EXPECT_TRUE(input->hasFlag(ShaderParameter::Varying | ShaderParameter::InputOnly | ShaderParameter::Animatable));
    // A shader input takes its value from an edge, so it gets no holder.
    EXPECT_EQ(input->value(), nullptr);

    // With no type and a null holder there is nothing to derive a kind from, so the parameter is
    // invalid.
    const ShaderParameterPtr unbound = ShaderParameter::create(ShaderParameterDecl(QStringLiteral("x"), {}).setVariant(nullptr));
    EXPECT_FALSE(unbound->isValid());

    auto *holder = new vyr::ValueVariant<bool>(true);
    const ShaderParameterPtr bound = ShaderParameter::createBound(QStringLiteral("b"), QStringLiteral("B"), 0, holder);
    // The type is taken from the kind of the holder.
    EXPECT_EQ(bound->type(), vyr::KindBool);
    EXPECT_FALSE(bound->hasFlag(ShaderParameter::Animatable));
    bound->invalidate(true);
    EXPECT_FALSE(bound->isValid());
    EXPECT_TRUE(bound->engineName().isEmpty());

    const ShaderParameterPtr socket = ShaderParameter::create(
        ShaderParameterDecl(QStringLiteral("s"), {}).setType(1).addFlags(ShaderParameter::ShowSocket));
    // The flag asked for is dropped because a parameter of type 1 is not Varying by itself.
    EXPECT_FALSE(socket->hasFlag(ShaderParameter::ShowSocket));
}

} // namespace
