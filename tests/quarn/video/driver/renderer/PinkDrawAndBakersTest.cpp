/*
 * Draws with the pink fallback renderers on a null driver, batching off and then on, and checks
 * that batch bakers can be dropped together. The fixture builds one indexed quad, which the draw
 * test sends through the driver once per renderer and batching mode. A baker made while batching
 * is reachable from the shader, from the driver and from the map behind BakerMap(), so removal is
 * checked at those three places. The destructor turns batching off before it removes the bakers,
 * so the map does not carry entries from one test into the next.
 */
#include "support/video/SDriverHolder.h"

#include "quarn/video/shader/BakerMap.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/shader/IShader.h"
#include "support/CCaptureLogger.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn {
namespace video {
namespace {

// The null driver with the manager it makes for itself, and a quad of
// positions in a client buffer.
class PinkOnTheNullDriver : public ::testing::Test {
protected:
    PinkOnTheNullDriver() : manager(*driver->getMaterialRendererManager()) {
        vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        indices = {0, 1, 2, 0, 2, 3};
        // Sizes are in bytes: 12 floats make 48, and the 6 indices below make 12. The vectors are
        // members declared ahead of the buffers, so they are destroyed after the fixture's own
        // buffer references.
        vertexBuffer = driver->createBuffer(EBT_VERTEX, EBU_STATIC, (u32)(vertices.size() * 4), vertices.data(), false);
        indexBuffer = driver->createBuffer(EBT_INDEX, EBU_STATIC, (u32)(indices.size() * 2), indices.data(), false);
        const SVertexStream position(vertexBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 12);
        streams = CVertexStreams::allocate(4, 1u << EVA_POSITION, 0, 1, &position, 0);
        primitives = CPrimitiveStream(indexBuffer, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
    }
    ~PinkOnTheNullDriver() override {
        driver->setOption(IVideoDriver::EO_BATCHING, false);
        manager.removeAllBatchBaker();
    }
    // The fallback an empty construction ends in, under name.
    u16 emptyRenderer(const char* name) {
        EXPECT_TRUE(manager.beginMaterialRenderer(name, true));
        return manager.endMaterialRenderer();
    }

    // Must stay declared before manager, because members are initialised in declaration order and
    // manager is bound through driver.
    SDriverHolder<CNullDriver> driver;
    CMaterialRendererManager& manager;
    CCaptureLogger log;
    std::vector<f32> vertices;
    std::vector<u16> indices;
    boost::intrusive_ptr<IBuffer> vertexBuffer;
    boost::intrusive_ptr<IBuffer> indexBuffer;
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;
};

TEST_F(PinkOnTheNullDriver, PinkTechniqueIsCurrentAndDraws) {
    // Two ways to a pink renderer: a construction left empty and a direct request.
    const u16 ids[] = {emptyRenderer("Broken"), manager.createPinkWireFrameMaterialRenderer("Fallback")->getID()};
    for (bool batching : {false, true}) {
        driver->setOption(IVideoDriver::EO_BATCHING, batching);
        for (u16 id : ids) {
            const boost::intrusive_ptr<CMaterial> material = manager.getMaterialInstance(id);
            ASSERT_TRUE(material);
            ASSERT_STREQ("Pink Bad Shader", material->getMaterialRenderer()->getPass(0, 0).shader->getName().c_str());
            driver->beginScene();
            driver->setMaterial(material, 0);
            EXPECT_EQ(0u, driver->getCurrentTechnique()) << batching;
            // The current material is compared only with batching off; technique 0 is expected in
            // both modes.
            if (!batching) {
                EXPECT_EQ(material.get(), driver->getCurrentMaterial());
            }
            driver->draw(*streams, primitives);
            driver->endScene();
        }
    }
    for (const CCaptureLogger::SEntry& e : log.entries())
        EXPECT_NE(ELL_ERROR, e.level) << e.text;
}

TEST_F(PinkOnTheNullDriver, RemoveAllBatchBakerDropsEveryBaker) {
    const boost::intrusive_ptr<CMaterialRenderer> pink = manager.createPinkWireFrameMaterialRenderer("Fallback");
    // Holding the shader keeps it alive, so it can still be asked for its baker after the removal.
    const boost::intrusive_ptr<IShader> shader = pink->getPass(0, 0).shader;
    driver->setOption(IVideoDriver::EO_BATCHING, true);
    driver->setMaterial(manager.getMaterialInstance(pink->getID()), 0);
    // These three checks show that a baker exists first; without them the expectations after the
    // removal could pass with nothing removed.
    ASSERT_TRUE(shader->getBatchBaker());
    ASSERT_FALSE(BakerMap().empty());
    ASSERT_TRUE(driver->getBatchBaker());

    manager.removeAllBatchBaker();
    EXPECT_TRUE(BakerMap().empty());
    EXPECT_FALSE(shader->getBatchBaker());
    EXPECT_FALSE(driver->getBatchBaker());
    EXPECT_FALSE(driver->getBatchMaterial());
}

} // namespace
} // namespace video
} // namespace quarn
