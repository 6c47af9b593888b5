// vyrmath.Vector and vyrmath.Matrix as scripts use them.
#include "scripttest.h"

using namespace scripttest;

namespace {

// Pairs a Python expression with the exact text eval() must return: the repr of the value, or the
// exception's type and message. Digits count too, so a result that differs in its last decimal
// place fails.
struct Case {
    const char *expression;
    const char *outcome;
};

// Needs only the Python context of ScriptTest, as the vector and matrix types are used without
// setting anything on the host.
class VyrMath : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        m_context->run(QStringLiteral("from vyrmath import Vector, Matrix\n"
                                      "class Sub(Vector): pass\n"
                                      "class SubMatrix(Matrix): pass\n"
                                      "I = Matrix(1)\n"),
                       KScriptContext::File, false);
    }
    // A mismatch prints its expression and the remaining rows still run.
    void expectAll(std::initializer_list<Case> cases)
    {
        for (const Case &c : cases)
            EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.outcome)) << c.expression;
    }
};

// Covers the accepted forms of the constructor and what happens to values that do not fit them.
TEST_F(VyrMath, VectorsAreBuiltFromOneOrThreeValues)
{
    // A single number fills all three parts. With three arguments of which the second is no
    // number, only the first is used, so Vector(1, 'a', 3) gives ones and no exception, while the
    // same values in a tuple are refused. Adding to a Sub returns a plain Vector.
    expectAll({
        {"Vector().val()", "(0.0, 0.0, 0.0)"},
        {"Vector(1).val()", "(1.0, 1.0, 1.0)"},
        {"Vector((1, 2, 3)).val()", "(1.0, 2.0, 3.0)"},
        {"Vector([1, 2, 3]).val()", "(1.0, 2.0, 3.0)"},
        {"Vector(1, 2, 3).val()", "(1.0, 2.0, 3.0)"},
        {"Vector(values=4, arg2=5, arg3=6).val()", "(4.0, 5.0, 6.0)"},
        {"Vector(1, 2)", "Exception: Vector does not accept two arguments; only one or three!"},
        {"Vector(1, 'a', 3).val()", "(1.0, 1.0, 1.0)"},
        {"Vector((1, 2))", "Exception: Must have size 3 (x, y, z)!"},
        {"Vector('abc')", "Exception: Must be a tuple or a list!"},
        {"Vector((1, 'a', 3))", "Exception: Invalid values of list/tuple. Must be integers or floating-point numbers!"},
        {"type(Sub(1).add(1)).__name__", "'Vector'"},
    });
    // Members follow Python's rules for doubles.
    expectAll({
        {"[setattr(v := Vector(), 'x', 5), v.val()][1]", "(5.0, 0.0, 0.0)"},
        {"setattr(Vector(), 'y', 'a')", "TypeError: must be real number, not str"},
        {"delattr(Vector(), 'z')", "TypeError: can't delete numeric/char attribute"},
    });
}

// Operands may be a vector, a sequence of three or a number, but not each method takes all of
// these, and the messages differ accordingly.
TEST_F(VyrMath, VectorArithmetic)
{
    // The 0.6000000000000001 comes from multiplying by the reciprocal of the length: 3 * (1 / 5),
    // where 3 / 5 would print 0.6. The zero vector therefore gives nan and does not raise. cross()
    // uses only its two arguments, so the 9 has no effect. dot() spreads a number over all three
    // parts (2 + 4 + 6 = 12), yet refuses a tuple together with a Vector. mul() works part by
    // part.
    expectAll({
        {"Vector(1).add(1).val()", "(2.0, 2.0, 2.0)"},
        {"Vector(1).add((1, 2, 3)).val()", "(2.0, 3.0, 4.0)"},
        {"Vector(1).add(vec=Vector(2)).val()", "(3.0, 3.0, 3.0)"},
        {"Vector(1).add('x')", "Exception: \"vec\" must be a vyrmath.Vector type, a tuple (x, y, z) or a number!"},
        {"Vector(1).add()", "Exception: \"vec\" must be specified!"},
        {"Vector(1).add(Sub(1))", "Exception: \"vec\" must be a vyrmath.Vector type, a tuple (x, y, z) or a number!"},
        {"Vector(5).sub((1, 2, 3)).val()", "(4.0, 3.0, 2.0)"},
        {"Vector(1, 2, 3).mul(Vector(2, 3, 4)).val()", "(2.0, 6.0, 12.0)"},
        {"Vector(1, 2, 3).mul(2).val()", "(2.0, 4.0, 6.0)"},
        {"Vector(1, 2, 3).mul([1, 0, 2]).val()", "(1.0, 0.0, 6.0)"},
        {"Vector(1).mul('x')", "Exception: Value must be a vyrmath.Vector or number!"},
        {"Vector(1).mul()", "Exception: Value must be a vyrmath.Vector or number!"},
        {"Vector(1, 2, 3).div(4).val()", "(0.25, 0.5, 0.75)"},
        {"Vector(1).div(0)", "Exception: Number must be non-zero!"},
        {"Vector(1).div()", "Exception: Number must be non-zero!"},
        {"Vector(1).div('a')", "TypeError: must be real number, not str"},
        {"Vector(3, 4, 0).len()", "5.0"},
        {"Vector().len()", "0.0"},
        {"Vector(0, 3, 4).normalize().val()", "(0.0, 0.6000000000000001, 0.8)"},
        {"Vector().normalize().val()", "(nan, nan, nan)"},
        {"Vector(9).cross((1, 0, 0), (0, 1, 0)).val()", "(0.0, 0.0, 1.0)"},
        {"Vector.dot(Vector(1, 2, 3), Vector(4, 5, 6))", "32.0"},
        {"Vector.dot((1, 2, 3), 2)", "12.0"},
        {"Vector.dot((1, 2, 3), Vector(1))", "Exception: Must supply two vyrmath.Vector values, two tuples (x, y, z) or two numbers!"},
        {"Vector.dot((1, 2))", "Exception: Must supply two vyrmath.Vector values, two tuples (x, y, z) or two numbers!"},
        {"Vector(1).set((4, 5, 6)).val()", "(4.0, 5.0, 6.0)"},
        {"Vector(1).set(Vector(2))", "Exception: Must be a tuple or a list!"},
        {"Vector(1).set()", "Exception: Must specify tuple or list!"},
    });
}

// setOrthogonal() overwrites the vector it is called on and returns that same object, while
// getOrthogonalBasis() returns two new directions.
TEST_F(VyrMath, OrthogonalVectors)
{
    // The result is (y, -x, 0), so (1, 2, 3) gives (2, -1, 0), whose dot product with it is 2 - 2
    // = 0. It is not scaled to length 1. Along the z axis that formula would give a zero vector,
    // and (1, 0, 0) is expected instead. The last row rounds because 0.6 and 0.8 have no exact
    // binary form.
    expectAll({
        {"Vector(7).setOrthogonal((0, 0, 1)).val()", "(1.0, 0.0, 0.0)"},
        {"Vector(7).setOrthogonal((1, 0, 0)).val()", "(0.0, -1.0, 0.0)"},
        {"Vector(7).setOrthogonal((1, 2, 3)).val()", "(2.0, -1.0, 0.0)"},
        {"(v := Vector(7)).setOrthogonal(1) is v", "True"},
        {"[b.val() for b in Vector(0, 0, 1).getOrthogonalBasis()] == [(1, 0, 0), (0, 1, 0)]", "True"},
        {"[b.val() for b in Vector(0, 0, -1).getOrthogonalBasis()]", "[(1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]"},
        {"[round(Vector.dot(b, Vector(0.6, 0, 0.8)), 12) for b in Vector(0.6, 0, 0.8).getOrthogonalBasis()]", "[0.0, 0.0]"},
    });
}

// Equality never raises here, whereas ordering always does, with one message for two vectors and
// another for a foreign type.
TEST_F(VyrMath, VectorComparisonHashAndRepr)
{
    // The "in" row needs this: Python compares the item with None and the tuple before it gets to
    // the equal vector, and an exception there would end the search. A tuple of the same numbers
    // is not equal to a vector although it has the same hash. nan differs from itself, as with
    // plain floats.
    expectAll({
        {"Vector(1, 2, 3) == Vector((1, 2, 3))", "True"},
        {"Vector(1) != Vector(2)", "True"},
        {"Vector(float('nan')) == Vector(float('nan'))", "False"},
        // Equality with anything else answers instead of raising.
        {"Vector(1) == 5", "False"},
        {"Vector(1) != None", "True"},
        {"Vector(1) in [None, (1, 1, 1), Vector(1)]", "True"},
        {"Vector(1) < Vector(2)", "Exception: Comparison not implemented: <"},
        {"Vector(1) >= 5", "Exception: Other value of comparison >= must be a vyrmath.Vector!"},
        {"hash(Vector(1, 2, 3)) == hash((1.0, 2.0, 3.0))", "True"},
        {"(lambda v: str(v) == repr(v))(Vector(1))", "True"},
        {"(lambda v: repr(v) == '<vyrmath.Vector object at 0x%x>\\n(1.0, 2.0, 3.0)' % id(v))(Vector(1, 2, 3))", "True"},
        {"Vector.__doc__.splitlines()[0]", "'Vector enables mathematical operations of vectors.'"},
    });
}

// Checks the two views of the contents: data returns the numbers as they were given, val() returns
// them as floats.
TEST_F(VyrMath, MatricesAreBuiltFromANumberOrSixteen)
{
    // Matrix() is all zeros and not the identity; a number goes on the diagonal, all four places
    // included. Integers stay integers in data, and a list is turned into a tuple. For 0 to 15,
    // transpose() brings the first number of the second row, 4, to index 1.
    expectAll({
        {"Matrix().data == (0.0,) * 16", "True"},
        {"Matrix().isIdentity()", "False"},
        {"Matrix(1).isIdentity()", "True"},
        {"Matrix(3).data", "(3.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0, 3.0)"},
        {"Matrix(tuple(range(1, 17))).data[:4]", "(1, 2, 3, 4)"},
        {"Matrix(tuple(range(1, 17))).val()[:4]", "(1.0, 2.0, 3.0, 4.0)"},
        {"type(Matrix(list(range(16))).data).__name__", "'tuple'"},
        {"Matrix(list(range(16))).transpose().val()[1]", "4.0"},
        {"Matrix(tuple(range(15)))", "Exception: Must have size 16!"},
        {"Matrix('abc')", "Exception: Must be a tuple or a list!"},
        {"Matrix(('a',) + (0,) * 15)", "Exception: Invalid values of matrix. Must be intergers or floating-point numbers!"},
        {"(lambda m: repr(m) == '<vyrmath.Matrix object at 0x%x>\\n%r' % (id(m), m.data))(Matrix(tuple(range(16))))", "True"},
        {"hash(Matrix(1)) == hash(Matrix(1).data)", "True"},
    });
}

// Assigning to data goes through the same checks as the constructor, so a matrix cannot end up
// without its sixteen numbers.
TEST_F(VyrMath, TheDataMemberHoldsSixteenNumbersOnly)
{
    // A list of 0 to 15 is accepted, and its determinant is 0 because the rows are evenly spaced
    // and so depend on each other.
    expectAll({
        {"setattr(m := Matrix(), 'data', None)", "Exception: Must be a tuple or a list!"},
        {"delattr(Matrix(), 'data')", "Exception: The Matrix data cannot be deleted!"},
        {"setattr(Matrix(), 'data', (1, 2))", "Exception: Must have size 16!"},
        {"[setattr(m := Matrix(), 'data', list(range(16))), m.data[15], m.det()][1:]", "[15, 0.0]"},
    });
    // After a refused assignment the matrix still works.
    m_context->run(QStringLiteral("m = Matrix(2)\ntry:\n    m.data = None\nexcept Exception:\n    pass\n"),
                   KScriptContext::File, false);
    // The old contents survive the refused assignment: four twos on the diagonal give 2^4 = 16.
    EXPECT_EQ(eval(QStringLiteral("m.det()")), QStringLiteral("16.0"));
}

TEST_F(VyrMath, MatrixOperations)
{
    // The translation sits at indexes 12 to 14, and the left matrix acts first: moving by 1 and
    // then scaling by 2 puts 2 at index 12. A quarter turn about z carries (1, 0, 0) to y, index
    // 13, but with left=True it comes before the move and index 12 stays 1. rotate() takes
    // radians, rotateAroundAxis() degrees with 1 as default, hence sin(1°) = 0.017452. Matrix(2)
    // also has a 2 in its last corner, which makeScale(2) does not, so only the latter normalizes
    // to the identity.
    expectAll({
        {"Matrix.makeIdentity().isIdentity()", "True"},
        {"Matrix.makeTranslate(2).val()[12:15]", "(2.0, 2.0, 2.0)"},
        {"Matrix.makeTranslate((1, 2, 3)).isTranslation()", "True"},
        {"Matrix.makeScale(2).det()", "8.0"},
        {"Matrix.makeScale((1, 2, 3)).isDeforming()", "True"},
        {"Matrix.makeScale('x')", "Exception: Value must be a vyrmath.Vector or number!"},
        {"Matrix.makeRotate((0, 0, 1)).isDeforming()", "False"},
        {"I.add(I).det()", "16.0"},
        {"I.sub(I).val() == (0.0,) * 16", "True"},
        {"Matrix.makeTranslate(1).mul(Matrix.makeScale(2)).val()[12]", "2.0"},
        {"I.add(5)", "Exception: \"mat\" must be a vyrmath.Matrix type!"},
        {"I.add()", "Exception: \"mat\" must be specified!"},
        {"I.add(SubMatrix(1))", "Exception: \"mat\" must be a vyrmath.Matrix type!"},
        {"I.isEqual(Matrix(1))", "True"},
        {"I.translate(Vector(1, 2, 3)).val()[12:15]", "(1.0, 2.0, 3.0)"},
        {"I.scale(Vector(1, 2, 3)).val()[5]", "2.0"},
        {"I.scale4(2).val()[15]", "2.0"},
        {"Matrix.makeTranslate(2).scalePos(3).val()[12]", "6.0"},
        {"I.scale4().isIdentity()", "True"},
        {"round(I.rotate((0, 0, 1.5707963267948966)).val()[1], 12)", "1.0"},
        {"I.rotate('x')", "Exception: \"vec\" must be a vyrmath.Vector type!"},
        {"I.rotate()", "Exception: \"vec\" must be specified!"},
        {"I.rotate((1, 2))", "Exception: Must have size 3 (x, y, z)!"},
        {"round(Matrix.makeTranslate((1, 0, 0)).rotate((0, 0, 1.5707963267948966), left=True).val()[12], 12)", "1.0"},
        {"round(Matrix.makeTranslate((1, 0, 0)).rotate((0, 0, 1.5707963267948966)).val()[13], 12)", "1.0"},
        {"round(I.rotateAroundAxis(Vector(0, 0, 1), 90).val()[1], 12)", "1.0"},
        {"round(I.rotateAroundAxis(Vector(0, 0, 1)).val()[1], 6)", "0.017452"},
        {"I.rotateAroundAxis((0, 0, 1), 90)", "Exception: \"axis\" must be a vyrmath.Vector type!"},
        {"I.rotateAroundAxis()", "Exception: \"axis\" must be specified!"},
        {"Matrix(2).normalize().isIdentity()", "False"},
        {"Matrix.makeScale(2).normalize().isIdentity()", "True"},
        {"I.dump()", "'| 1.00  0.00  0.00  0.00 |\\n| 0.00  1.00  0.00  0.00 |\\n| 0.00  0.00  1.00  0.00 |\\n"
                     "| 0.00  0.00  0.00  1.00 |\\n'"},
    });
}

// Unlike the operations above, invert() and setTransformation() work on the object itself. The
// first returns whether it succeeded, the second returns the matrix.
TEST_F(VyrMath, InversionAndTransformationsChangeTheMatrixItself)
{
    // A matrix of zeros has no inverse, so invert() gives False and leaves the contents alone.
    // Slicing with [1:] drops the matrix from the result, as its repr holds an address that
    // changes from run to run. The three parts must be of one kind: a Vector with two tuples is
    // refused. Reading the parts back is rounded to 9 places, because the angles are recovered by
    // calculation.
    expectAll({
        {"[m := Matrix(), m.invert(), m.data == (0.0,) * 16][1:]", "[False, True]"},
        {"[m := Matrix.makeScale(4), m.invert(), m.val()[0]][1:]", "[True, 0.25]"},
        {"[m := Matrix.makeTranslate((1, 2, 3)), m.invert(), m.invert(), m.val()[12:15]][1:]",
         "[True, True, (1.0, 2.0, 3.0)]"},
        {"(m := Matrix()).setTransformation(Vector(2), Vector(0), Vector(1, 2, 3)) is m", "True"},
        {"[tuple(round(c, 9) for c in v.val()) for v in Matrix().setTransformation((2, 3, 4), (0.1, 0.2, 0.3), "
         "(5, 6, 7)).getTransformation()]",
         "[(2.0, 3.0, 4.0), (0.1, 0.2, 0.3), (5.0, 6.0, 7.0)]"},
        {"Matrix().setTransformation(Vector(1), (0, 0, 0), (0, 0, 0))",
         "Exception: Must supply three vyrmath.Vector values, three tuples (x, y, z) or three numbers!"},
        {"Matrix(1) == Matrix(1)", "True"},
        {"Matrix(1) != Matrix(2)", "True"},
        {"Matrix(1) == None", "False"},
        {"Matrix(1) < Matrix(1)", "Exception: Comparison not implemented: <"},
        {"Matrix(1) > 3", "Exception: Other value of comparison > must be a vyrmath.Matrix!"},
    });
}

} // namespace
