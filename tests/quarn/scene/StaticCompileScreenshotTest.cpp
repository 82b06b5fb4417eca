// A compiled scene drawn for real on llvmpipe: twenty quad-grid mesh nodes of
// three materials (one blended) at random places, turns and sizes, drawn once
// as they are and once compiled into one batch node with the sources hidden.
// The two pictures must match and the compiled one must take fewer draws.
#include "BatchMeshSupport.h"
#include "SceneNodeFixture.h"

#include "GLSceneSupport.h"

#include "quarn/core/Timer.h"
#include "quarn/scene/CBatchSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CMeshSceneNode.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>


namespace quarn {
namespace scene {
namespace static_compile_screenshot_test {
namespace {

const int W = 160, H = 120;
typedef core::vector3df V;

// The position goes through one combined matrix and no lighting, so each material gives one flat
// colour and the pictures differ only where geometry does.
const char* const FlatVertex = "attribute vec3 position;\n"
                               "uniform mat4 WorldViewProjectionMatrix;\n"
                               "void main() { gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
// The third colour has an alpha of 0.5 and belongs to the material for which blending is switched
// on below.
const char* const Fragments[3] = {
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0, 0.2, 0.1, 1.0); }\n",
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(0.1, 0.9, 0.3, 1.0); }\n",
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(0.2, 0.4, 1.0, 0.5); }\n"};

class StaticCompileScreenshot : public test::SceneNodeTest {};

TEST_F(StaticCompileScreenshot, TheCompiledSceneLooksTheSameInFewerDraws) {
    test::GLScene gl;
    // The test needs a real context to read pixels from; without one it is skipped and not failed.
    if (!gl.open(m_fileSystem, W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    ASSERT_TRUE(gl.driver);
    video::IVideoDriver* driver = gl.driver;
    {
        // This scope releases the manager reference, materials and meshes before gl.close() runs
        // after it.
        const boost::intrusive_ptr<CSceneManager> smgr = gl.smgr;
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        boost::intrusive_ptr<video::CMaterial> materials[3];
        for (int i = 0; i < 3; ++i) {
            const std::string name = "flat" + std::to_string(i);
            const boost::intrusive_ptr<video::IShader> shader =
                driver->getShaderManager()->createShaderFromSources(name.c_str(), FlatVertex, Fragments[i]);
            ASSERT_TRUE(shader);
            video::detail::renderpass::SRenderState state;
            // With culling off, the winding of the quads has no influence on what is visible.
            state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
            if (i == 2) {
                // With an alpha of 0.5 over black, the blue (0.2, 0.4, 1.0) ends up as (0.1, 0.2,
                // 0.5), still well above the background limit used below.
                state.setFlag(video::detail::renderpass::SRenderState::BlendEnable, true);
                state.set(video::detail::renderpass::SRenderState::BlendFactorSrc, video::EBF_SRC_ALPHA);
                state.set(video::detail::renderpass::SRenderState::BlendFactorDest, video::EBF_ONE_MINUS_SRC_ALPHA);
                state.setFlag(video::detail::renderpass::SRenderState::DepthMask, false);
            }
            const u16 id = kvtest::makeRendererThroughProtocol(manager, name.c_str(), {}, {{"Main", {{shader, state, {}}}}});
            materials[i] = manager.getMaterialInstance(id);
        }
        // One node per cell of a 5 x 4 grid, so that no two blended quads
        // overlap and the blending order cannot matter.
        const u32 seed = 1612;
        // A fixed seed repeats the same sequence on each run, and the messages print it. The
        // distribution may map it to other values under another standard library, so no check
        // relies on exact positions.
        std::mt19937 random(seed);
        std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
        ISceneNode::NodeArray nodes;
        for (u32 i = 0; i < 20; ++i) {
            test::SQuadBatch geometry;
            // Nodes get one, two or three quads depending on their material: 7 nodes with 1, 7
            // with 2 and 6 with 3 give 39 quads.
            for (u32 q = 0; q < 1 + i % 3; ++q)
                geometry.addQuad(V(0.5f * q, 0.3f * q, 0.01f * q));
            boost::intrusive_ptr<CMesh> mesh(new CMesh());
            mesh->addMeshBuffer(test::makeIndexedBuffer(*driver, geometry.points, geometry.indices), materials[i % 3], 0);
            mesh->recalculateBoundingBox();
            core::quaternion turn;
            turn.fromAngleAxis(unit(random) * 3.0f, V(0, 0, 1));
            // Node 7 is in column 2 and row 1, so it is centred on (0, -1.5) and moved by up to
            // 0.4 and 0.3. Depth lies between 17 and 23.
            const V at(-8.0f + 4.0f * (i % 5) + 0.4f * unit(random), -4.5f + 3.0f * (i / 5) + 0.3f * unit(random),
                       20 + 3.0f * unit(random));
            nodes.push_back(smgr->addMeshSceneNode(mesh, 0, -1, at, turn, V(0.7f, 0.7f, 1) * (1.0f + 0.15f * unit(random))));
        }
        CCameraSceneNode* camera = new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 1), false);
        camera->setAspectRatio(static_cast<f32>(W) / H);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);

        // Both pictures are taken through this one function, so they differ only in what the scene
        // holds.
        const auto drawFrame = [&]() {
            ++os::Timer::TickCount;
            // Opaque black, which the pixel checks below count as background.
            driver->setClearColor(video::SColor(0, 0, 0, 255));
            driver->beginScene();
            driver->clearBuffers(3);
            smgr->drawAll();
            driver->endScene();
            return gl.readPixels();
        };
        smgr->update(0);
        const std::vector<u8> uncompiled = drawFrame();
        // Has to be read before the next frame, since the later value is compared as the count of
        // that frame alone.
        const u32 uncompiledDraws = driver->getDrawCallCount();

        // Culling is off only around the compile step and is restored before the second picture,
        // so both are drawn under the same setting.
        smgr->setCullingEnabled(false);
        // The batch takes world positions, so the absolute transforms of the sources must be
        // current before compiling.
        smgr->getRootSceneNode()->updateAbsolutePosition(true);
        CBatchSceneNode* batch = new CBatchSceneNode(-1);
        smgr->getRootSceneNode()->addChild(batch);
        batch->drop();
        smgr->compile(nodes, batch, false, 0, 0, V(0, 0, 0));
        smgr->setCullingEnabled(true);
        // Visible sources would be drawn on top of the batch, adding their 20 draws and blending
        // the third material twice.
        for (ISceneNode* node : nodes)
            node->setVisible(false);
        EXPECT_EQ(3u, batch->getBatchMesh()->getMeshBufferCount()) << "one batch per material";
        const std::vector<u8> compiled = drawFrame();
        const u32 compiledDraws = driver->getDrawCallCount();
        std::printf("static compile on llvmpipe: %u draw calls uncompiled, %u compiled\n", uncompiledDraws,
                    compiledDraws);

        // One draw per node, as each mesh has a single buffer. This also shows that no node was
        // culled from the first picture.
        EXPECT_EQ(20u, uncompiledDraws);
        EXPECT_LT(compiledDraws, uncompiledDraws);
        ASSERT_EQ(uncompiled.size(), compiled.size());
        // p is the byte offset of a pixel's first channel; the alpha in the fourth byte is not
        // looked at.
        const auto isBackground = [](const std::vector<u8>& picture, size_t p) {
            return picture[p] < 8 && picture[p + 1] < 8 && picture[p + 2] < 8;
        };
        u32 lit = 0, compiledLit = 0, differing = 0;
        for (size_t p = 0; p < uncompiled.size(); p += 4) {
            lit += isBackground(uncompiled, p) ? 0 : 1;
            compiledLit += isBackground(compiled, p) ? 0 : 1;
            // The largest difference among the three colour channels decides, and up to 8 of 255
            // counts as equal.
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(uncompiled[p + c]) - int(compiled[p + c])));
            differing += worst > 8 ? 1 : 0;
        }
        // Both pictures show the quads (about a twentieth of the picture) on
        // a background that still shows.
        for (u32 count : {lit, compiledLit}) {
            EXPECT_GT(count, static_cast<u32>(W * H / 50)) << "the quads cover part of the picture, seed " << seed;
            EXPECT_LT(count, static_cast<u32>(W * H * 9 / 10)) << "and leave the background, seed " << seed;
        }
        // World positions baked on the CPU may move an edge pixel.
        EXPECT_LE(differing, lit / 100) << "pixels that differ, seed " << seed;
    }
    gl.close();
}

} // namespace
} // namespace static_compile_screenshot_test
} // namespace scene
} // namespace quarn
