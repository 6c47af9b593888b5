// The editing model of a multi-layer specification, its builder and its
// writer, and what the engine's stack builder makes of the written text.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItemModel>

#include <nlohmann/json.hpp>

#include "kscene/materialgraph/core/multilayer/specification/kmultilayerbuilder.h"
#include "kscene/materialgraph/core/multilayer/specification/kmultilayermodel.h"
#include "kscene/materialgraph/core/multilayer/specification/layerstackbuilder.h"
#include "kscene/materialgraph/core/multilayer/specification/multilayerwriter.h"
#include "support/testsupport.h"

using nlohmann::json;
using vyrMaterialGraph::KMultiLayerBuilder;
using vyrMaterialGraph::KMultiLayerModel;

namespace {

// Leaves the samples and the file name empty, which is what marks a material as a dielectric
// instead of a sampled or file material.
KMultiLayerModel::Material dielectric(double n, double abbe)
{
    KMultiLayerModel::Material m;
    m.n = n;
    m.abbe = abbe;
    return m;
}

// The builder reads text, so the JSON is dumped first. The capture keeps expected complaints out
// of the test output and ends with the function.
bool load(KMultiLayerModel &model, const json &spec)
{
    testsupport::MessageCapture quiet;
    return KMultiLayerBuilder(&model).read(QString::fromStdString(spec.dump()));
}

QString cell(const KMultiLayerModel &model, int row, int column)
{
    // The row and column must exist: QStandardItemModel returns a null item otherwise.
    return model.model()->item(row, column)->text();
}

// Every signal of the model as one word, in order.
struct SignalLog {
    // The connections capture this, so a log must not be copied or moved and has to live as long
    // as the model can still change. Creating it after the set-up keeps the set-up's own signals
    // out of the list.
    explicit SignalLog(KMultiLayerModel &model)
    {
        QObject::connect(&model, &KMultiLayerModel::materialChanged,
                         [this](const QString &name) { events << "material:" + name; });
        QObject::connect(&model, &KMultiLayerModel::layerChanged,
                         [this](int index) { events << "layer:" + QString::number(index); });
        QObject::connect(&model, &KMultiLayerModel::layerAdded, [this] { events << "added"; });
        QObject::connect(&model, &KMultiLayerModel::layerRemoved,
                         [this](int index) { events << "removed:" + QString::number(index); });
    }
    QStringList events;
};

TEST(MultiLayerModel, ReadsShowsAndWritesBack)
{
    const json spec = json::parse(R"({"glass": {"n": 1.5, "abbe": 55},
        "layers": [{"material": "glass", "thickness": 100}, {"material": "glass"}]})");
    KMultiLayerModel model;
    ASSERT_TRUE(load(model, spec));
    EXPECT_EQ(model.materialCount(), 1);
    ASSERT_EQ(model.layerCount(), 2);
    EXPECT_EQ(model.layer(0).thickness, 100.0);
    // A layer without a thickness is stored as 0, and the last row, being the substrate, shows N/A
    // in place of a number.
    EXPECT_EQ(model.layer(1).thickness, 0.0);
    EXPECT_EQ(cell(model, 0, 0), "glass");
    EXPECT_EQ(cell(model, 0, 1), "100 nm");
    EXPECT_EQ(cell(model, 1, 1), "N/A");
    EXPECT_EQ(model.model()->horizontalHeaderItem(1)->text(), "Thickness");
    // The second layer has no thickness key in the text, so equality also proves that the writer
    // adds none.
    EXPECT_EQ(vyrMaterialGraph::writeMultiLayerSpecification(model), spec);
}

TEST(MultiLayerModel, DielectricsStayDielectrics)
{
    KMultiLayerModel model;
    ASSERT_TRUE(model.addMaterial("water", dielectric(1.33, 0)));
    ASSERT_EQ(model.addLayer("water", 5), 0);
    const json written = vyrMaterialGraph::writeMultiLayerSpecification(model);
    // The zero Abbe number has to be written. With n alone the reader would take the material for
    // a constant sampled one, and it would no longer be a dielectric after a round trip.
    EXPECT_EQ(written["water"], json::parse(R"({"n": 1.33, "abbe": 0})"));
    KMultiLayerModel back;
    ASSERT_TRUE(load(back, written));
    EXPECT_EQ(back.material("water").n, 1.33);
    EXPECT_TRUE(back.material("water").samples.isEmpty());
}

TEST(MultiLayerModel, AnUnknownMaterialStopsTheTransfer)
{
    KMultiLayerModel model;
    // Layers are transferred from the substrate upwards, because addLayer puts each new one on
    // top. So c goes in, bad stops the transfer as its index is below 1, and a is never reached.
    EXPECT_FALSE(load(model, json::parse(R"({"a": {"n": 1.5}, "c": {"n": 1.7}, "bad": {"n": 0.5, "abbe": 3},
        "layers": [{"material": "a"}, {"material": "bad"}, {"material": "c"}]})")));
    ASSERT_EQ(model.layerCount(), 1);
    EXPECT_EQ(model.layer(0).material, "c");
    EXPECT_EQ(model.materialCount(), 2);
}

TEST(MultiLayerModel, BadTextLeavesTheModelAlone)
{
    KMultiLayerModel model;
    model.addMaterial("keep", dielectric(1.5, 40));
    // None of these is an object with a specification in it, so each is refused before the old
    // contents are cleared.
    for (const char *text : {"not json", "[1]", "null"})
        EXPECT_FALSE(KMultiLayerBuilder(&model).read(text));
    EXPECT_TRUE(model.hasMaterial("keep"));
    // A type error inside clears the layers but keeps the materials read.
    testsupport::MessageCapture quiet;
    // The text is valid JSON, so the model has already been cleared when the string thickness is
    // met. That is why "keep" is gone although the read fails.
    EXPECT_FALSE(KMultiLayerBuilder(&model).read(R"({"m": {"n": 2}, "layers": [{"material": "m", "thickness": "9"}]})"));
    EXPECT_FALSE(model.hasMaterial("keep"));
    EXPECT_TRUE(model.hasMaterial("m"));
    EXPECT_EQ(model.layerCount(), 0);
}

TEST(MultiLayerModel, ThicknessesAreSinglePrecision)
{
    KMultiLayerModel model;
    model.addMaterial("m", dielectric(1.5, 0));
    model.addLayer("m", 0);
    // The new layer becomes index 0 and the substrate moves down to 1.
    ASSERT_EQ(model.addLayer("m", 123.4), 0);
    // 123.4 has no exact single-precision form; the stored value is about 123.4000015. The model
    // and the written text carry that value, while the cell shows the short form.
    EXPECT_EQ(model.layer(0).thickness, double(123.4f));
    const json written = vyrMaterialGraph::writeMultiLayerSpecification(model);
    EXPECT_EQ(written["layers"][0]["thickness"].get<double>(), double(123.4f));
    EXPECT_EQ(cell(model, 0, 1), "123.4 nm");
    // Negative, not a number, and too large for single precision, where 1e39 would turn into
    // infinity.
    for (double bad : {-1.0, std::nan(""), 1e39})
        EXPECT_EQ(model.addLayer("m", bad), -1) << bad;
    EXPECT_EQ(model.addLayer("", 1), -1);
    EXPECT_EQ(model.addLayer("other", 1), -1);
    // Two layers exist, so 2 is the first index out of range.
    EXPECT_FALSE(model.setLayer(2, "m", 1));
    EXPECT_FALSE(model.setLayer(0, "m", -1));
    EXPECT_TRUE(model.setLayer(0, "m", 7));
    EXPECT_EQ(cell(model, 0, 1), "7 nm");
    // An index out of range gives an empty layer, recognisable by its thickness of -1.
    EXPECT_EQ(model.layer(5).material, "");
    EXPECT_EQ(model.layer(5).thickness, -1.0);
}

TEST(MultiLayerModel, AddRefusalsEmitNothing)
{
    KMultiLayerModel model;
    ASSERT_TRUE(model.addMaterial("b", dielectric(1.5, 30)));
    ASSERT_TRUE(model.addMaterial("a", dielectric(1.6, 30)));
    // The list is sorted by name, so a comes first although it was added second.
    EXPECT_EQ(model.materialsModel()->item(0)->text(), "a");
    SignalLog log(model);
    // Refused in turn: a name in use, the key the text reserves for the layer list, a material
    // with nothing set, and a negative Abbe number.
    EXPECT_FALSE(model.addMaterial("a", dielectric(1.7, 30)));
    EXPECT_FALSE(model.addMaterial("layers", dielectric(1.7, 30)));
    EXPECT_FALSE(model.addMaterial("c", KMultiLayerModel::Material()));
    EXPECT_FALSE(model.addMaterial("c", dielectric(1.5, -1)));
    EXPECT_TRUE(log.events.isEmpty());
    // Updating needs an existing name and does not add one; the log below confirms that this
    // failed call stayed silent.
    EXPECT_FALSE(model.updateMaterial("c", dielectric(1.5, 1)));
    EXPECT_TRUE(model.updateMaterial("a", dielectric(1.9, 1)));
    EXPECT_EQ(model.material("a").n, 1.9);
    EXPECT_EQ(log.events, QStringList{"material:a"});
}

TEST(MultiLayerModel, RemovingAMaterialMovesItsLayers)
{
    KMultiLayerModel model;
    model.addMaterial("only", dielectric(1.5, 0));
    model.addLayer("only", 3);
    // The layer would be left without a material, and there is no other one to give it.
    EXPECT_FALSE(model.removeMaterial("only"));

    model.addMaterial("second", dielectric(1.6, 0));
    model.addLayer("second", 4);
    // Each addLayer goes on top, so the stack is now only, second, only from index 0 to 2.
    model.addLayer("only", 5);
    SignalLog log(model);
    EXPECT_FALSE(model.removeMaterial("missing"));
    ASSERT_TRUE(model.removeMaterial("only"));
    // The layers are moved to the remaining material first and the removal is announced last, so a
    // listener hearing of the material finds no layer still using it.
    EXPECT_EQ(log.events, (QStringList{"layer:0", "layer:2", "material:only"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model.layer(i).material, "second");
    EXPECT_EQ(model.materialsModel()->rowCount(), 1);
}

TEST(MultiLayerModel, RenamingRefusesNamesThatWouldBreakTheText)
{
    KMultiLayerModel model;
    model.addMaterial("a", dielectric(1.5, 0));
    model.addMaterial("b", dielectric(1.6, 0));
    model.addLayer("a", 1);
    model.addLayer("b", 2);
    SignalLog log(model);
    // The first three are bad new names for a: taken, empty and reserved. The last is a bad old
    // name, so the loop passes it as the source instead.
    for (const char *bad : {"b", "", "layers", "missing"})
        EXPECT_FALSE(std::string(bad) == "missing" ? model.renameMaterial(bad, "z") : model.renameMaterial("a", bad))
            << bad;
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(model.materialCount(), 2);

    ASSERT_TRUE(model.renameMaterial("a", "c"));
    // Both the old and the new name are announced before the layers that use them. Layer a is at
    // index 1 because b was added on top of it.
    EXPECT_EQ(log.events, (QStringList{"material:a", "material:c", "layer:1"}));
    EXPECT_EQ(model.layer(1).material, "c");
    EXPECT_EQ(cell(model, 1, 0), "c");
    EXPECT_EQ(model.materialsModel()->findItems("c").size(), 1);
    EXPECT_TRUE(model.hasMaterial("c"));
    EXPECT_FALSE(model.hasMaterial("a"));
}

TEST(MultiLayerModel, RemovingTheSubstrateShowsTheNewOne)
{
    KMultiLayerModel model;
    model.addMaterial("m", dielectric(1.5, 0));
    // Added bottom up, so the rows read 10, 20 and 30 from the top, and the 30 nm layer is the
    // substrate.
    for (double t : {30.0, 20.0, 10.0})
        model.addLayer("m", t);
    EXPECT_EQ(cell(model, 1, 1), "20 nm");
    SignalLog log(model);
    EXPECT_FALSE(model.removeLayer(3));
    ASSERT_TRUE(model.removeLayer(2));
    EXPECT_EQ(log.events, QStringList{"removed:2"});
    // The 20 nm layer is now the substrate, so its cell has to change to N/A. This happens without
    // a layerChanged signal, as the log shows only the removal.
    EXPECT_EQ(cell(model, 1, 1), "N/A");
    EXPECT_EQ(model.model()->rowCount(), 2);
}

TEST(MultiLayerModel, EmptyModelWritesNull)
{
    KMultiLayerModel model;
    // Nothing to describe gives null and not an empty object; as soon as there is a material, an
    // empty layer list is written as well.
    EXPECT_TRUE(vyrMaterialGraph::writeMultiLayerSpecification(model).is_null());
    KMultiLayerModel::Material file;
    file.filename = "gold.nk";
    KMultiLayerModel::Material sampled;
    // Samples are n, k, wavelength; the writer turns them into one list per quantity. Comparing 0
    // with 0.0 is fine, since nlohmann compares numbers by value.
    sampled.samples = {{1.5, 0.1, 400}, {1.6, 0.0, 500}};
    model.addMaterial("file", file);
    model.addMaterial("sampled", sampled);
    EXPECT_EQ(vyrMaterialGraph::writeMultiLayerSpecification(model), json::parse(R"({"file": {"filename": "gold.nk"},
        "sampled": {"wavelength": [400, 500], "n": [1.5, 1.6], "k": [0.1, 0]}, "layers": []})"));
}

TEST(MultiLayerModel, TheEditorsSubstrateIsTheEnginesBase)
{
    KMultiLayerModel model;
    model.addMaterial("glass", dielectric(1.44, 0));
    model.addMaterial("coat", dielectric(1.2, 0));
    // Added first, so it ends up at the bottom of the editor's stack and last in the text, which
    // is where the engine looks for the base.
    model.addLayer("glass", 0);
    model.addLayer("coat", float(550.0 / 4.8));
    const std::string text = vyrMaterialGraph::writeMultiLayerSpecification(model).dump();
    testsupport::MessageCapture quiet;
    const vyr::LayerStackPtr stack = vyr::buildLayerStack(text);
    ASSERT_TRUE(stack) << text;
    EXPECT_FLOAT_EQ(float(stack->base.front().n), 1.44f);
    ASSERT_EQ(stack->layerCount(), 1);
    EXPECT_FLOAT_EQ(float(stack->layers[0].samples.front().n), 1.2f);
    // A film of 550 / 4.8 nm and index 1.2 on 1.44 is a quarter-wave coating, so the reflectance
    // vanishes only if neither the order nor the thickness was lost on the way.
    EXPECT_LT(stack->reflectanceAt(550, 1, 1), 1e-6);
}

} // namespace
