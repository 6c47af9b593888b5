// A GL drawing context on a shown widget (xcb with GLX, e.g. under
// xvfb-run) and a GPU painter on it; the test fails without a display.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

#include <memory>

#include "kscene/fuse/gl2painter.h"
#include "libs/opengl_utility/core/opengl_utility.h"
#include "libs/opengl_utility/kopenglwidget.h"
#include "vyrrender/scene/vyrscenedb.h"

#include "support/qtapp.h"
#include "support/testsupport.h"

namespace gltest {

class GlContext : public testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before a widget can be made.
        testsupport::glWidgetApp();
        m_ctx.reset(OpenGL_Utility::create());
        m_widget = std::make_unique<KOpenGLWidget>(m_ctx.get());
        m_widget->resize(32, 32);
        m_widget->show();
        // FAIL leaves SetUp at once and the test body is skipped, but TearDown still runs,
        // possibly with members that were never filled.
        if (!QTest::qWaitForWindowExposed(m_widget.get(), 5000) || m_widget->initializeStatus() == -1)
            FAIL() << testsupport::kNeedsDisplay;
        m_widget->makeCurrent();
        if (m_widget->initializeStatus() != 0)
            FAIL() << "the GL context did not initialise: " << m_widget->initializeStatus();
    }
    void TearDown() override
    {
        // GL objects can only be released while their context is current, so the painter and the
        // GL functions go before the widget that owns the context. The scene goes last because the
        // painter was built on it.
        if (m_widget)
            m_widget->makeCurrent();
        m_painter.reset();
        m_ctx.reset();
        m_widget.reset();
        if (m_scene)
            vyr_scene_delete(m_scene);
    }
    vyr::fusegl::Gl2Painter &painter()
    {
        // Made on first use, when SetUp has already made the context current.
        if (!m_painter)
            m_painter = std::make_unique<vyr::fusegl::Gl2Painter>(m_scene, m_ctx.get());
        return *m_painter;
    }

    vyrScene *m_scene = vyr_scene_new();
    std::unique_ptr<OpenGL_Utility> m_ctx;
    std::unique_ptr<KOpenGLWidget> m_widget;
    std::unique_ptr<vyr::fusegl::Gl2Painter> m_painter;
};

} // namespace gltest
