// The "Material Graph" window over a live graph: its first look with fresh
// settings, the ribbon's height, the docks across hide and show, the
// duplicate and delete buttons following the selection, attaching and
// losing graphs, a refused name, the graph screenshot and the panel's
// "Material Graph" button opening it.
#include <gtest/gtest.h>

#include <memory>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>

#include "kscene/materialgraph/core/graph/kshadergraph.h"
#include "kscene/materialgraph/core/graph/kshadernode.h"
#include "kscene/materialgraph/core/graphenginefixture.h"
#include "kscene/materialgraph/ui/editor/canvas/kgraphscene.h"
#include "kscene/materialgraph/ui/editor/canvas/nodeitem.h"
#include "kscene/materialgraph/ui/editor/kmaterialeditorfactory.h"
#include "kscene/materialgraph/ui/editor/materialedit/kmaterialeditwidget.h"
#include "kscene/materialgraph/ui/editor/types/kshadertypewindow.h"
#include "kscene/materialgraph/ui/editor/window/kgraphwindow.h"
#include "kscene/materialgraph/ui/editor/window/kmaterialgraphtoolbar.h"
#include "kscene/materialgraph/ui/pages/materialgraphuiresources.h"
#include "vyrcore/ksettings.h"
#include "vyrwidgets/basic/ktoolbutton.h"
#include "vyrwidgets/dialogs/kfiledialog.h"
#include "vyrwidgets/dialogs/kmessagebox.h"
#include "vyrwidgets/panels/kdockwidget.h"

using namespace vyrMaterialGraph;

namespace {

// Each test gets its own settings file in a temporary folder, so stored window state cannot leak
// from one test into the next. Tests that need the window call open() themselves; the last one
// lets the manager supply it instead.
class GraphWindow : public materialgraphtest::GraphEngineFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the manager and the graphs used below come from it.
        // A failed ASSERT here keeps the test body from running, but TearDown() still runs, so it
        // has to cope with a window that was not created.
        GraphEngineFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        KSettings::setBackend(KSettings::fromPath(dir.filePath(QStringLiteral("settings.xml"))));
        initMaterialGraphPages();
        manager->setEditorFactory(&factory);
        g = graph(0);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        // The hooks installed by the tests capture locals of the test body by reference. Those
        // locals are gone by now, so the hooks are cleared before anything else can open a box or
        // a dialog.
        KMessageBox::setAnswerHook({});
        KFileDialog::setAnswerHook({});
        // The window was built on the manager, so it goes before the base class tears down. The
        // settings backend is replaced last, because the window's state must still reach the
        // settings when it closes.
        window.reset();
        GraphEngineFixture::TearDown();
        KSettings::setBackend(nullptr);
    }
    // The graph is attached before the window is shown, so the first look already belongs to it.
    // The short wait runs the event loop, letting pending show and layout events finish before a
    // test reads sizes or visibility.
    void open()
    {
        window = std::make_unique<KGraphWindow>(manager.get());
        window->setGraph(g);
        window->showEditor();
        QTest::qWait(20);
    }

    QTemporaryDir dir;
    KMaterialEditorFactory factory;
    KShaderGraph *g = nullptr;
    std::unique_ptr<KGraphWindow> window;
};

TEST_F(GraphWindow, FreshSettingsOpenAThousandBySixHundredWindowWithTheRibbonAndBothDocks)
{
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Material Graph"));
    EXPECT_EQ(window->size(), QSize(1000, 600));
    EXPECT_TRUE(window->ribbon()->isVisible());
    EXPECT_TRUE(window->ribbonAction()->isChecked());
    EXPECT_TRUE(window->propertiesDock()->isVisible());
    EXPECT_TRUE(window->propertiesAction()->isChecked());
    EXPECT_EQ(window->tabifiedDockWidgets(window->propertiesDock()),
              QList<QDockWidget *>{window->typeWindow()});
    EXPECT_EQ(window->dockWidgetArea(window->propertiesDock()), Qt::RightDockWidgetArea);
    EXPECT_FALSE(window->screenshotFolder().isEmpty());
    EXPECT_EQ(window->nameEdit()->text(), g->materialName());
    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    // The texts are compared as stored, including the ampersand that marks the keyboard shortcut,
    // and their order counts too.
    EXPECT_EQ(menus, QStringList({"&Material", "Nodes", "View", "Window"}));
    EXPECT_TRUE(window->editWidget()->inGraphWindow());
    EXPECT_EQ(window->editWidget()->graph(), g);
}

// 125 % of the "Save To Library" button's height, in whole pixels: 40 for
// a 32-pixel hint.
TEST_F(GraphWindow, TheRibbonIsAQuarterTallerThanItsReferenceButton)
{
    open();
    auto *reference = qobject_cast<QToolButton *>(window->ribbon()->referenceWidget());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->defaultAction(), window->saveAction());
    // Pass 0 keeps the style's own icon size and pass 26 changes it, so the ribbon must follow the
    // button's current hint rather than a height taken once at creation.
    for (int icon : {0, 26}) {
        if (icon)
            reference->setIconSize(QSize(icon, icon));
        const int hint = reference->sizeHint().height();
        // Multiplying before dividing keeps the integer arithmetic exact until the final rounding
        // down: a hint of 33 gives 4125 / 100 = 41.
        EXPECT_EQ(window->ribbon()->sizeHint().height(), hint * 125 / 100) << hint;
        EXPECT_EQ(window->ribbon()->minimumSizeHint().height(), window->ribbon()->sizeHint().height());
        EXPECT_LT(window->ribbon()->minimumSizeHint().width(), 1000) << "the ribbon folds, the window keeps its size";
        if (hint == 32) {
            EXPECT_EQ(window->ribbon()->sizeHint().height(), 40);
        }
    }
}

TEST_F(GraphWindow, AHiddenPropertiesDockStaysHiddenAcrossHideAndShowAndIsStored)
{
    open();
    // The action starts out checked, so a single trigger hides the dock. Hiding and showing the
    // whole window afterwards must not bring it back.
    window->propertiesAction()->trigger();
    EXPECT_FALSE(window->propertiesDock()->isVisible());
    window->hide();
    window->showEditor();
    QTest::qWait(20);
    EXPECT_FALSE(window->propertiesDock()->isVisible());
    // isHidden() is true only for a widget that was itself hidden, so this asks whether the type
    // window was left open, not whether it is in front.
    EXPECT_TRUE(window->typeWindow()->isVisible() || !window->typeWindow()->isHidden());
    // The window is destroyed before the settings are read, so the values below come from what was
    // stored and not from a living window.
    window.reset();
    EXPECT_FALSE(KSettings(QStringLiteral("ui.matgraph")).value(QStringLiteral("GraphWindow.properties.visible")).toBool());
    EXPECT_TRUE(KSettings(QStringLiteral("ui.matgraph")).value(QStringLiteral("GraphWindow.ribbon.visible")).toBool());
}

TEST_F(GraphWindow, DuplicateAndDeleteFollowTheSelection)
{
    open();
    // The selection is cleared explicitly so that the disabled state does not depend on what the
    // window selects when it opens.
    window->scene()->clearSelection();
    EXPECT_FALSE(window->duplicateAction()->isEnabled());
    EXPECT_FALSE(window->deleteAction()->isEnabled());
    window->scene()->selectNode(g->surfaceNodeId());
    EXPECT_TRUE(window->duplicateAction()->isEnabled());
    EXPECT_TRUE(window->deleteAction()->isEnabled());
}

TEST_F(GraphWindow, AnotherGraphTakesOverAndLosingTheAttachedOneDetaches)
{
    open();
    KShaderGraph *other = graph(1);
    ASSERT_NE(other, nullptr);
    window->setGraph(other);
    EXPECT_EQ(window->graph(), other);
    EXPECT_EQ(window->materialModel(), other);
    EXPECT_EQ(window->nameEdit()->text(), other->materialName());
    // The material of another graph going changes nothing; its own closes.
    emit manager->materialDeleted(g->materialId());
    // No event loop runs between the signal and this check, so the window has to react, or ignore
    // the id, while the signal is being emitted.
    EXPECT_EQ(window->graph(), other);
    EXPECT_TRUE(window->isVisible());
    // Only the signal is sent; the test does not delete the material itself. Losing the attached
    // graph must clear both the window and its edit widget, since either could otherwise keep
    // pointing at a graph that is gone.
    emit manager->materialDeleted(other->materialId());
    EXPECT_EQ(window->graph(), nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->editWidget()->graph(), nullptr);
}

TEST_F(GraphWindow, ABlankNameIsRefusedWithThePanelsText)
{
    open();
    QStringList shown;
    // The hook answers in place of the user, so the test does not stop at a modal box, and it
    // records each text so that the number of boxes is checked as well.
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        shown << r.text;
        return QMessageBox::Ok;
    });
    const QString name = g->materialName();
    window->nameEdit()->setFocus();
    // With everything selected, the two spaces replace the old name instead of being appended to
    // it, which leaves a name of whitespace only. Return then commits it.
    window->nameEdit()->selectAll();
    QTest::keyClicks(window->nameEdit(), QStringLiteral("  "));
    QTest::keyClick(window->nameEdit(), Qt::Key_Return);
    EXPECT_EQ(shown, QStringList({"Material with specified name already exists or is only whitespace!"}));
    // A refusal has two halves: the field goes back to the old name, and the graph's own name was
    // not touched.
    EXPECT_EQ(window->nameEdit()->text(), name);
    EXPECT_EQ(g->materialName(), name);
}

TEST_F(GraphWindow, TheScreenshotGetsItsSuffixAndAlphaAndAFailureIsShown)
{
    open();
    QStringList boxes;
    // Title and text are joined into one string, so a single comparison later covers both.
    KMessageBox::setAnswerHook([&](const KMessageBox::Request &r) {
        boxes << r.title + QStringLiteral(": ") + r.text;
        return QMessageBox::Ok;
    });
    QString offered;
    // The chosen path has no suffix. The save must therefore create g.png and leave no file called
    // g, which the checks after the trigger confirm.
    KFileDialog::setAnswerHook([&](const KFileDialog::Request &r) {
        offered = r.folder;
        return dir.filePath(QStringLiteral("g"));
    });
    QAction *shot = nullptr;
    // The action is found by its visible text among all descendants of the window, so renaming it
    // makes the ASSERT below fail before anything is triggered.
    for (QAction *action : window->findChildren<QAction *>())
        if (action->text() == QStringLiteral("Save Graph Screenshot"))
            shot = action;
    ASSERT_NE(shot, nullptr);
    shot->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("g"))));
    const QImage image(dir.filePath(QStringLiteral("g.png")));
    // QImage is null when the file is missing or unreadable. Stopping here keeps the pixel access
    // below from running on an empty image.
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner outside the nodes is transparent";
    // A successful save also makes the folder of the chosen file the window's screenshot folder.
    EXPECT_EQ(window->screenshotFolder(), QDir(dir.path()).absolutePath());

    // A folder that cannot be written (here one that is a file) says so.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    // A regular file stands where the path needs a folder, so nothing can be created beneath it.
    // The list of boxes was empty until now, so its one entry must come from this failure.
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(window->saveScreenshotTo(notAFolder + QStringLiteral("/g")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Save Graph Screenshot: The graph screenshot could not be saved")))
        << boxes.first().toStdString();
}

TEST_F(GraphWindow, ThePanelsMaterialGraphButtonOpensTheWindowOnItsGraph)
{
    // open() is not called here, so the fixture's own window stays null. The click has to lead
    // through the manager, and the window is fetched from there.
    KMaterialEditWidget panel(false, manager.get());
    panel.setGraph(g);
    panel.show();
    QTest::mouseClick(panel.materialGraphButton(), Qt::LeftButton);
    // The cast gives null both when the manager has no window and when it holds another type, so
    // the ASSERT covers the two cases before the pointer is used.
    auto *shown = qobject_cast<KGraphWindow *>(manager->graphWindow());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->graph(), g);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Material Graph"));
}

} // namespace
