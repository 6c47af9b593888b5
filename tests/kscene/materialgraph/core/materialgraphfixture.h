// A render facade over the cube scene (materials 0 and 1) and a type model
// on it, for the material-graph tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kscene/materialgraph/core/types/kshadertypemodel.h"
#include "support/qtapp.h"
#include "support/rtapistart.h"
#include "support/testsupport.h"

namespace materialgraphtest {

class EngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::widgetApp();
        m_exe = testsupport::binaryDir() + "/test_materialgraph_core";
        m_scene = testsupport::fixturePath("scenes/cube.qsn");
        api.reset(vyr_rt_api_init());
        ASSERT_NO_FATAL_FAILURE(testsupport::startApi(*api, m_exe, m_scene));
        types = std::make_unique<vyrMaterialGraph::KShaderTypeModel>(api.get());
    }
    void TearDown() override
    {
        types.reset();
        api.reset();
    }

    std::string m_exe;
    std::string m_scene;
    testsupport::ApiPtr api;
    std::unique_ptr<vyrMaterialGraph::KShaderTypeModel> types;
};

} // namespace materialgraphtest
