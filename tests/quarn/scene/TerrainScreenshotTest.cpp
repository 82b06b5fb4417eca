// A terrain of ridges lit from above, seen at a slant: the same scene drawn
// through the recording driver (indices counted patch by patch) and through
// the GL ES 2 driver on llvmpipe (pixels read back). The ridges repeat every
// four vertices across z, so a patch at level 0 shows them as bands of light
// and shade, while a patch at level 2 or coarser only uses vertices in the
// same place of the pattern and is shaded evenly.
#include "SceneNodeFixture.h"

#include "GLSceneSupport.h"
#include "support/ImageFileWriters.h"
#include "support/TempDataDir.h"

#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CTerrainSceneNode.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <map>

namespace quarn {
namespace scene {
namespace terrain_screenshot_test {
namespace {

const int W = 160, H = 120;
const s32 Side = 129, Cells = 16, Patches = 8;
const core::vector3df Eye(-10, 25, 64), Target(40, 0, 64);

const char* const LitVertex = "attribute vec3 position;\n"
                              "attribute vec3 normal;\n"
                              "uniform mat4 WorldViewProjectionMatrix;\n"
                              "varying vec3 vNormal;\n"
                              "void main() { vNormal = normal;\n"
                              "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
// Light straight from above.
const char* const LitFragment = "precision mediump float;\n"
                                "varying vec3 vNormal;\n"
                                "void main() { float lit = max(dot(normalize(vNormal), vec3(0.0, 1.0, 0.0)), 0.0);\n"
                                "  gl_FragColor = vec4(lit, lit, lit, 1.0); }\n";

// Heights 0, 4, 0, 0 repeating across the image's rows (the grid's z).
std::vector<unsigned char> ridges() {
    kvtest::TgaFileFields fields;
    fields.width = fields.height = Side;
    for (s32 y = 0; y < Side; ++y)
        for (s32 x = 0; x < Side; ++x) {
            const unsigned char v = y % 4 == 1 ? 4 : 0;
            const unsigned char bgra[4] = {v, v, v, 255};
            fields.pixels.insert(fields.pixels.end(), bgra, bgra + 4);
        }
    return kvtest::makeTga(fields);
}

struct STempFolder {
    STempFolder() { EXPECT_TRUE(kvtest::writeFile("app/native/data/ridges.tga", ridges())); }
    kvtest::TempDataDir m_dir;
};

class TerrainScreenshot : private STempFolder, public test::SceneNodeTest {
protected:
    // The terrain and its camera in smgr, drawn with material.
    static CTerrainSceneNode* buildScene(CSceneManager& smgr, const test::MaterialPtr& material) {
        CTerrainSceneNode* terrain = smgr.addTerrainSceneNode("ridges.tga");
        if (!terrain)
            return 0;
        terrain->getMesh()->setMaterial(0, material, 0);
        CCameraSceneNode* camera = new CCameraSceneNode(-1, Eye, Target, false);
        camera->setAspectRatio(static_cast<f32>(W) / H);
        smgr.getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr.setActiveCamera(camera);
        return terrain;
    }
    static s32 levelOf(const CTerrainSceneNode& terrain, s32 row, s32 column) {
        std::vector<s32> levels;
        terrain.getCurrentLODOfPatches(levels);
        return levels[row * Patches + column];
    }
    static f32 distanceTo(const CTerrainSceneNode& terrain, s32 row, s32 column) {
        return Eye.getDistanceFrom(terrain.getBoundingBox(row, column).getCenter());
    }
};

TEST_F(TerrainScreenshot, NearerPatchesDrawFinerAndShowTheRidges) {
    // Through the recording driver: the one draw's triangles, patch by patch.
    CTerrainSceneNode* recorded = buildScene(*m_smgr, material(false));
    ASSERT_TRUE(recorded);
    m_smgr->drawAll();
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    const std::vector<u16>& indices = m_driver->getDraws()[0].indices;
    ASSERT_EQ(indices.size(), static_cast<std::size_t>(recorded->getIndexCount()));
    std::map<s32, u32> perPatch;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        // Every triangle has a corner off its patch's far borders.
        s32 x = Side, z = Side;
        for (std::size_t k = t; k < t + 3; ++k) {
            x = std::min<s32>(x, indices[k] / Side);
            z = std::min<s32>(z, indices[k] % Side);
        }
        perPatch[(x / Cells) * Patches + z / Cells] += 3;
    }
    std::vector<std::pair<f32, s32> > drawn; // distance, level
    for (s32 r = 0; r < Patches; ++r)
        for (s32 c = 0; c < Patches; ++c) {
            const s32 level = levelOf(*recorded, r, c);
            const u32 side = level < 0 ? 0 : Cells >> level;
            EXPECT_EQ(perPatch[r * Patches + c], 6 * side * side) << "patch " << r << ", " << c;
            if (level >= 0)
                drawn.push_back(std::make_pair(distanceTo(*recorded, r, c), level));
        }
    std::sort(drawn.begin(), drawn.end());
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_LE(drawn[i - 1].second, drawn[i].second) << "a nearer patch is coarser, at " << drawn[i].first;
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().second, 0);
    EXPECT_GE(drawn.back().second, 2);

    // The same scene through GL ES 2 on llvmpipe (the engine runs for the
    // fixture's driver).
    test::GLScene gl;
    if (!gl.open(m_fileSystem, W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    ASSERT_TRUE(gl.driver);
    video::IVideoDriver* driver = gl.driver;
    {
        const boost::intrusive_ptr<CSceneManager> smgr = gl.smgr;
        const boost::intrusive_ptr<video::IShader> shader =
            driver->getShaderManager()->createShaderFromSources("litTerrain", LitVertex, LitFragment);
        ASSERT_TRUE(shader);
        video::detail::renderpass::SRenderState state;
        state.setFlag(video::detail::renderpass::SRenderState::CullFaceEnable, false);
        video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        const u16 id = kvtest::makeRendererThroughProtocol(manager, "litTerrain", {}, {{"Main", {{shader, state, {}}}}});
        CTerrainSceneNode* terrain = buildScene(*smgr, manager.getMaterialInstance(id));
        ASSERT_TRUE(terrain);
        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->beginScene();
        driver->clearBuffers(3);
        smgr->drawAll();
        driver->endScene();

        std::vector<s32> glLevels, recordedLevels;
        terrain->getCurrentLODOfPatches(glLevels);
        recorded->getCurrentLODOfPatches(recordedLevels);
        EXPECT_EQ(glLevels, recordedLevels);

        // Around each patch's centre on screen: the spread of the lighting.
        const ICameraSceneNode* camera = smgr->getActiveCamera();
        const core::matrix4 viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
        s32 ridged = 0, even = 0;
        for (s32 r = 0; r < Patches; ++r)
            for (s32 c = 0; c < Patches; ++c) {
                const s32 level = levelOf(*terrain, r, c);
                if (level != 0 && level < 2)
                    continue;
                f32 clip[4];
                viewProjection.transformVect(clip, terrain->getBoundingBox(r, c).getCenter());
                if (clip[3] <= 0)
                    continue;
                const int px = static_cast<int>((clip[0] / clip[3] + 1) * 0.5f * W);
                const int py = static_cast<int>((clip[1] / clip[3] + 1) * 0.5f * H);
                if (px < 4 || py < 4 || px >= W - 4 || py >= H - 4)
                    continue;
                const std::vector<u8> rgba = gl.readPixels(px - 3, py - 2, 7, 5);
                int low = 255, high = 0;
                bool background = false;
                for (std::size_t i = 0; i < rgba.size(); i += 4) {
                    background |= rgba[i] != rgba[i + 2];
                    low = std::min<int>(low, rgba[i]);
                    high = std::max<int>(high, rgba[i]);
                }
                // Patches at the terrain's side edges may show the background.
                if (background)
                    continue;
                if (level == 0) {
                    ++ridged;
                    EXPECT_GT(high - low, 40) << "ridges of the level-0 patch " << r << ", " << c;
                } else {
                    ++even;
                    EXPECT_LE(high - low, 6) << "level " << level << " patch " << r << ", " << c << " lit evenly";
                    EXPECT_LT(high, 250) << "its vertices lean off the light";
                }
            }
        EXPECT_GT(ridged, 0);
        EXPECT_GT(even, 0);
    }
    gl.close();
}

} // namespace
} // namespace terrain_screenshot_test
} // namespace scene
} // namespace quarn
