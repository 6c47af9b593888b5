// vyr.RenderOptions: versioned option dictionaries and their setters.
#include "scripttest.h"

using namespace scripttest;

namespace {

// The outcome is the printed form of the result or, when the expression raises, the exception's
// type and message.
struct Case {
    const char *expression;
    const char *outcome;
};

class RenderOptions : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The names stay in the context, so later expressions can use RO and Sub directly. Sub is
        // there to test how comparison treats a subclass.
        m_context->run(QStringLiteral("from vyr import RenderOptions as RO\nclass Sub(RO): pass\n"),
                       KScriptContext::File, false);
    }
    void expectAll(std::initializer_list<Case> cases)
    {
        // EXPECT lets the remaining rows run after a mismatch. Failures in this loop all report
        // the same source position, so the expression is added to tell which row it was.
        for (const Case &c : cases)
            EXPECT_EQ(eval(QString::fromUtf8(c.expression)), QString::fromUtf8(c.outcome)) << c.expression;
    }
};

TEST_F(RenderOptions, DictionariesAreVersionedAndMigrated)
{
    // The version decides which keys are allowed: region is refused in version 1 although
    // setRegion writes it in version 4. Values are not checked, so 'many' threads pass. The
    // version must be an integer, so 4.0 fails, while True passes because Python's bool is an
    // integer equal to 1, and is raised to 4. The row that returns d shows that migration works on
    // a copy: the caller's dictionary still says 1. getDict likewise returns a new object for each
    // call.
    expectAll({
        {"RO().getDict()", "{'__VERSION': 4}"},
        {"RO(RO().setRayBounces(3).getDict()) == RO().setRayBounces(3)", "True"},
        {"RO(dict=None)", "Exception: Dict must be a dictionary!"},
        {"RO({})", "Exception: Dict must contain positive version!"},
        {"RO({'__VERSION': 0})", "Exception: Dict must contain positive version!"},
        {"RO({'__VERSION': 4.0})", "Exception: Dict must contain positive version!"},
        {"RO({'__VERSION': 5})", "Exception: Dict version cannot be larger than current version: 4"},
        {"RO({'__VERSION': True}).getDict()", "{'__VERSION': 4}"},
        {"RO({'__VERSION': 1, 'region': None})", "Exception: Invalid dict key: region"},
        {"RO({'__VERSION': 1, 'render_mode': 0})", "Exception: Invalid dict key: render_mode"},
        {"RO({'__VERSION': 2, 'engine_threads': 'many'}).getDict()", "{'__VERSION': 4, 'engine_threads': 'many'}"},
        {"RO({'__VERSION': 3, 'output_diffuse_pass': True})", "Exception: Invalid dict key: output_diffuse_pass"},
        {"RO({'__VERSION': 4, 1: 2})", "Exception: Invalid dict key: 1"},
        {"(lambda d: (RO(d), d))({'__VERSION': 1, 'engine_threads': 2})[1]", "{'__VERSION': 1, 'engine_threads': 2}"},
        {"(lambda r: r.getDict() is not r.getDict())(RO())", "True"},
    });
}

TEST_F(RenderOptions, SettersCheckAndWriteTheirKeys)
{
    // Zero passes for ray bounces despite the message's wording, but not for samples or time. Each
    // quality setter writes its own value, zeroes those of the other two modes and sets
    // render_mode: 0 for advanced, 1 for time, 2 for samples. A time of 1e-13 is refused like
    // zero, and 0.1 comes back as 0.10000000149011612 because it passes through single precision.
    // Python dictionaries print in insertion order, so these texts also fix the order in which
    // keys are written. Setters return the same object, which makes chaining possible.
    expectAll({
        {"RO().setRayBounces()", "Exception: Ray bounces must be a positive number!"},
        {"RO().setRayBounces(0).getDict()", "{'__VERSION': 4, 'engine_ray_bounces': 0}"},
        {"RO().setThreads(-1)", "Exception: Threads must be a positive number!"},
        {"RO().setIndirectBounces(bounces=2).getDict()['engine_indirect_bounces']", "2"},
        {"RO().setAdvancedRendering(0)", "Exception: Samples must be a positive number!"},
        {"RO().setAdvancedRendering(-2)", "Exception: Advanced samples must be a positive number!"},
        {"RO().setAdvancedRendering(16).getDict()",
         "{'__VERSION': 4, 'advanced_samples': 16, 'progressive_max_samples': 0, 'progressive_max_time': 0.0, "
         "'render_mode': 0}"},
        {"RO().setMaxSamplesRendering(0)", "Exception: Max samples must be a positive number!"},
        {"RO().setMaxSamplesRendering(100).getDict()",
         "{'__VERSION': 4, 'progressive_max_samples': 100, 'progressive_max_time': 0.0, 'advanced_samples': 0, "
         "'render_mode': 2}"},
        {"RO().setMaxTimeRendering(0)", "Exception: Max time must be a positive floating-point number!"},
        {"RO().setMaxTimeRendering(1e-13)", "Exception: Max time must be a positive floating-point number!"},
        {"RO().setMaxTimeRendering()", "Exception: Max time must be a positive floating-point number!"},
        {"RO().setMaxTimeRendering(0.1).getDict()['progressive_max_time']", "0.10000000149011612"},
        {"RO().setMaxTimeRendering(2).getDict()['render_mode']", "1"},
        {"RO().setGlobalIllumination().getDict()['engine_global_illumination']", "-1.0"},
        {"RO().setOutputAlphaChannel().getDict()['output_alpha_channel']", "False"},
        {"RO().setOutputCausticsPass(1).setSharpShadows(True).getDict()",
         "{'__VERSION': 4, 'output_caustics_pass': True, 'engine_sharp_shadows': True}"},
        {"RO().setPixelBlur(2.5).setAntiAliasing(level=4).getDict()",
         "{'__VERSION': 4, 'engine_pixel_blur': 2.5, 'engine_anti_aliasing': 4.0}"},
        {"RO().setBackgroundRendering(True).getDict()", "{'__VERSION': 4, 'background_rendering': True}"},
        {"RO().setRayBounces('x')", "TypeError: 'str' object cannot be interpreted as an integer"},
        {"(lambda r: r.setThreads(1) is r and r.setRegion(None) is r and r.setMaxSamplesRendering(1) is r)(RO())",
         "True"},
    });
}

TEST_F(RenderOptions, NetworkQueueAndTimeExcludeEachOther)
{
    // The wording depends on which setter comes second. This one is raised by setMaxTimeRendering
    // when sending is already on, the other by setSendToNetwork when a maximum time is already
    // set.
    const char *network = "Exception: Sending to network rendering was enabled, and maximum time quality setting "
                          "cannot be used with network rendering. Please select another quality mode, like max "
                          "samples or advanced rendering. Or disable sending to network.";
    const char *time = "Exception: Maximum time quality setting cannot be used with network rendering. Please select "
                       "another quality mode, like max samples or advanced rendering.";
    const QString both[] = {QString::fromUtf8(network), QString::fromUtf8(time)};
    EXPECT_EQ(eval(QStringLiteral("RO().setSendToNetwork(True).setMaxTimeRendering(10)")), both[0]);
    EXPECT_EQ(eval(QStringLiteral("RO().setMaxTimeRendering(10).setSendToNetwork(True)")), both[1]);
    // The conflict depends on current values, not on past calls: switching to maximum samples
    // first makes sending acceptable. Between network and queue the later call wins and turns the
    // other off. Passing False to setAddToQueue leaves send_to_network alone, neither clearing it
    // nor creating the key.
    expectAll({
        {"RO().setMaxTimeRendering(10).setSendToNetwork(False).getDict()['send_to_network']", "False"},
        {"RO().setMaxTimeRendering(10).setMaxSamplesRendering(100).setSendToNetwork(True).getDict()['send_to_network']",
         "True"},
        {"(lambda d: (d['send_to_network'], d['add_to_queue']))(RO().setSendToNetwork(True).setAddToQueue(True).getDict())",
         "(False, True)"},
        {"(lambda d: (d['send_to_network'], d['add_to_queue']))(RO().setAddToQueue(True).setSendToNetwork(True).getDict())",
         "(True, False)"},
        {"RO().setSendToNetwork(True).setAddToQueue(False).getDict()['send_to_network']", "True"},
        {"'send_to_network' in RO().setAddToQueue(False).getDict()", "False"},
    });
}

TEST_F(RenderOptions, RegionsAreFourUnsignedIntegers)
{
    const char *region = "Exception: region must be an unsigned integer list or tuple of size 4!";
    // A tuple is stored as a list. None is a valid value and is written as such, whereas leaving
    // the argument out is an error with its own message. Negative numbers and floats are refused
    // even when the size is right.
    expectAll({
        {"RO().setRegion((0, 0, 640, 480)).getDict()['region']", "[0, 0, 640, 480]"},
        {"RO().setRegion(None).getDict()['region']", "None"},
        {"RO().setRegion([1, 2, 3])", region},
        {"RO().setRegion(5)", region},
        {"RO().setRegion([0, -1, 2, 3])", region},
        {"RO().setRegion((0, 0, 1, 2.5))", region},
        {"RO().setRegion()", "Exception: Must be specify region!"},
    });
}

TEST_F(RenderOptions, ComparisonReprAndHash)
{
    // Equality accepts RenderOptions itself, not a subclass or None, and raises instead of
    // returning False. Ordering falls through to the dictionaries, so Python's own error names
    // dict. The repr is the usual object text followed by the dictionary on a second line. The 33
    // counts the names starting with set or get, getDict included, so adding or removing such a
    // method means changing it.
    expectAll({
        {"RO() == RO()", "True"},
        {"RO().setThreads(1) != RO()", "True"},
        {"RO() == None", "Exception: Other value of comparison == must be a vyr.RenderOptions!"},
        {"RO() == Sub()", "Exception: Other value of comparison == must be a vyr.RenderOptions!"},
        {"RO() < RO()", "TypeError: '<' not supported between instances of 'dict' and 'dict'"},
        {"hash(RO())", "TypeError: unhashable type: 'vyr.RenderOptions'"},
        {"(lambda r: repr(r) == '<vyr.RenderOptions object at 0x%x>\\n%r' % (id(r), r.getDict()))(RO().setThreads(2))",
         "True"},
        {"len([m for m in dir(RO) if m.startswith(('set', 'get'))])", "33"},
    });
}

TEST_F(RenderOptions, AdvancedRenderingAsksTheHostForInteriorMode)
{
    // The flag is set after SetUp has already imported the class, so the host's state is looked up
    // when the setter is called. Maximum samples stays available in interior mode, as the message
    // suggests.
    m_host.interior = true;
    EXPECT_EQ(eval(QStringLiteral("RO().setAdvancedRendering(4)")),
              QStringLiteral("Exception: Interior mode not supported with advanced rendering. Use maximum samples mode "
                             "instead."));
    EXPECT_EQ(eval(QStringLiteral("RO().setMaxSamplesRendering(4).getDict()['render_mode']")), QStringLiteral("2"));
}

} // namespace
