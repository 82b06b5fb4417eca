#pragma once

// A scene manager over a recording driver that also keeps the world and
// projection transforms and the clear colours it was given, with solid and
// blended materials and small meshes built from them: what the mesh, light
// and shadow-receiver tests draw with.

#include "MeshTestSupport.h"

#include "support/RendererMaker.h"
#include "support/video/SDriverHolder.h"
#include "support/video/ShaderTestSupport.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CMesh.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/SRenderState.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn {
namespace scene {
namespace test {

typedef boost::intrusive_ptr<video::CMaterial> MaterialPtr;

class CTransformRecordingDriver : public video::CRecordingDriver {
public:
    explicit CTransformRecordingDriver(const video::SDriverCreationParameters& parameters) : CRecordingDriver(parameters) {}

    void setTransform(video::E_TRANSFORMATION_STATE state, const core::matrix4& matrix) override {
        CRecordingDriver::setTransform(state, matrix);
        if (state == video::ETS_WORLD)
            worlds.push_back(matrix);
        else if (state == video::ETS_PROJECTION)
            projections.push_back(matrix);
    }
    video::SColor getClearColor() const override { return m_clearColor; }
    void setClearColor(video::SColor color) override {
        m_clearColor = color;
        clearColors.push_back(color);
    }

    std::vector<core::matrix4> worlds;
    std::vector<core::matrix4> projections;
    std::vector<video::SColor> clearColors;

private:
    video::SColor m_clearColor;
};

class SceneNodeTest : public ::testing::Test {
protected:
    SceneNodeTest()
        : m_shader(new shaderTest::CTestShader(7, "plain", {{"p", video::EVA_POSITION, 0}}, {})),
          m_fileSystem(new io::CFileSystem()), m_smgr(new CSceneManager(m_driver.get(), m_fileSystem), false) {
        // The frame counters are shared by every manager: start from zero.
        m_smgr->drawAll();
    }

    // A new material of a one-pass renderer, blended or not.
    MaterialPtr material(bool blended) {
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::BlendEnable, blended);
        video::CMaterialRendererManager& manager = *m_driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, blended ? "Blended" : "Solid", {},
                                                           {{"T", {{m_shader, state, {}}}}});
        return video::CMaterial::allocate(manager.get(id));
    }
    // One triangle buffer per material (a null material stays null).
    boost::intrusive_ptr<CMesh> meshOf(const std::vector<MaterialPtr>& materials) {
        boost::intrusive_ptr<CMesh> mesh(new CMesh());
        for (const MaterialPtr& m : materials)
            mesh->addMeshBuffer(makePositionBuffer(*m_driver, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), m, 0);
        mesh->recalculateBoundingBox();
        return mesh;
    }
    // The materials of the recorded draws, in order.
    std::vector<const video::CMaterial*> drawnMaterials() const {
        std::vector<const video::CMaterial*> list;
        for (const video::CRecordingDriver::SDraw& draw : m_driver->getDraws())
            list.push_back(draw.material);
        return list;
    }

    video::SDriverHolder<CTransformRecordingDriver> m_driver;
    boost::intrusive_ptr<shaderTest::CTestShader> m_shader;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    boost::intrusive_ptr<CSceneManager> m_smgr;
};

} // namespace test
} // namespace scene
} // namespace quarn
