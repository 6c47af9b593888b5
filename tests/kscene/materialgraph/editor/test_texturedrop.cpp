// The texture drop dialog over a live graph: a button per colour input of
// the surface, the pointer's hover previewing each in turn, Escape putting
// the history back where the drop found it, a click keeping the texture,
// and a material without choices asking nothing and recording nothing.
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "kscene/materialgraph/core/graph/kmaterialnode.h"
#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/core/types/kshadertype.h"
#include "kscene/materialgraph/ui/editor/kmaterialeditorfactory.h"
#include "kscene/materialgraph/ui/editor/texturedrop/ktexturedropdialog.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"

using namespace vyrMaterialGraph;

namespace {

// Runs KTextureDropDialog on a real image file against the first graph and follows the choice from
// the buttons to the surface's inputs. Hovering or clicking a button connects a texture node,
// which resultNodeId names and fedBy finds from the input's side. Each test notes the state of the
// graph or the undo stack, or the texture chosen, and compares it once the dialog has ended. The
// graph's commit timer is fired in SetUp, before any of these readings.
class TextureDrop : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        GraphEngineFixture::SetUp();
        initMaterialGraphPages();
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("wood.png"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(QColor(120, 80, 40));
        ASSERT_TRUE(image.save(file));
        g = graph(0);
        ASSERT_NE(g, nullptr);
        fireCommitTimer(g);
    }
    // The pointer moved onto the button, as mouse tracking reports it.
    static void hover(QWidget *button)
    {
        // The cursor move alone may not reach the widget as an event on every platform, so the
        // same move is also sent directly, with no button held.
        QTest::mouseMove(button, button->rect().center());
        QMouseEvent move(QEvent::MouseMove, button->rect().center(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &move);
    }
    NodeId fedBy(const QString &parameter) const { return g->sourceNode(g->surfaceNodeId(), parameter); }

    QTemporaryDir dir;
    QString file;
    KShaderGraph *g = nullptr;
};

TEST_F(TextureDrop, HoveringPreviewsEachChoiceAndEscapePutsTheHistoryBack)
{
    const QString before = materialgraphtest::normalisedDump(*g);
    const int index = stack.index();
    KTextureDropDialog dialog(g->rootNode(), file, QPoint(10, 20), nullptr);
    ASSERT_TRUE(dialog.hasChoices());
    const QList<TextureToolButton *> buttons = dialog.buttons();
    ASSERT_GE(buttons.size(), 1);
    // The choice named by addLabelName belongs to the root node, while the others are inputs of
    // the surface.
    for (TextureToolButton *b : buttons)
        EXPECT_EQ(b->nodeId(), b->parameterName() == KTextureDropDialog::addLabelName() ? g->rootNodeId()
                                                                                       : g->surfaceNodeId());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    hover(buttons.first());
    ASSERT_TRUE(dialog.resultNodeId().isValid()) << "the hovered choice shows the texture at once";
    EXPECT_EQ(fedBy(buttons.first()->parameterName()), dialog.resultNodeId());
    if (buttons.size() > 1) {
        // Moving on has to take the first preview back before showing the next, or two inputs
        // would carry the texture.
        hover(buttons.at(1));
        EXPECT_FALSE(fedBy(buttons.first()->parameterName()).isValid()) << "the first preview went back";
    }
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(stack.index(), index);
    EXPECT_FALSE(dialog.resultNodeId().isValid());
    // Fired before the dump, so an edit left waiting by the cancelled previews would show up as a
    // difference.
    fireCommitTimer(g);
    EXPECT_EQ(materialgraphtest::normalisedDump(*g), before);
}

TEST_F(TextureDrop, AClickKeepsTheTextureOnThatInput)
{
    KMaterialEditorFactory factory;
    // Made through the factory, which returns a plain QDialog that the caller owns; the cast below
    // checks that it is the expected dialog.
    std::unique_ptr<QDialog> made(factory.createTextureDropDialog(g->rootNode(), file, QPoint(3, 4), nullptr));
    auto *dialog = qobject_cast<KTextureDropDialog *>(made.get());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->hasChoices());
    TextureToolButton *first = dialog->buttons().first();
    dialog->show();
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The button goes with the dialog.
    const QString parameter = first->parameterName();
    const NodeId texture = fedBy(parameter);
    ASSERT_TRUE(texture.isValid());
    // The factory reports the choice as the number of the texture node's id, not as a position
    // among the buttons.
    EXPECT_EQ(factory.chosenParameterIndex(dialog), texture.value);
    // From here `dialog` and `first` dangle; that is why the parameter name was copied out above.
    made.reset();
    EXPECT_EQ(fedBy(parameter), texture) << "the kept choice stays once the dialog goes";
}

TEST_F(TextureDrop, AMaterialWithoutChoicesAsksNothingAndRecordsNothing)
{
    const int index = stack.index(), count = stack.count();
    KTextureDropDialog dialog(nullptr, file, QPoint(), nullptr);
    EXPECT_FALSE(dialog.hasChoices());
    // Must return 0, the value of QDialog::Rejected, without waiting for input; a dialog that
    // opened here would block the test.
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(stack.index(), index);
    EXPECT_EQ(stack.count(), count);
}

} // namespace
