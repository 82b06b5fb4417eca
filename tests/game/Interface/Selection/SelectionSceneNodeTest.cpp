/*
 * Checks the quads a selection node builds for its markers: corners, texture coordinates, blinking
 * alpha, buffer growth and the resulting draw. Each test makes its own node on the fixture's
 * driver, initialises it and adds markers. FillVertices then turns the markers into vertices the
 * test can read back, while render leaves a draw record in the driver.
 */
#include "Interface/Selection/CSelectionSceneNode.h"

#include "Quarn/CDefaultEffects.h"
#include "support/video/SDriverHolder.h"

#include <gtest/gtest.h>

namespace {

using quarn::core::vector3df;
using quarn::video::SColor;

class SelectionSceneNodeTest : public ::testing::Test {
protected:
    void SetUp() override { CDefaultEffects::Install(driver.get()); }
    // Unbinds the material while the driver still exists, since the holder is destroyed only after
    // this.
    void TearDown() override {
        driver->setMaterial(boost::intrusive_ptr<quarn::video::CMaterial>(), quarn::video::IVideoDriver::NO_TECHNIQUE);
    }
    quarn::video::SDriverHolder<> driver;
};

TEST_F(SelectionSceneNodeTest, MarkersAreFlatSquaresThatBlinkAfterTheirPick) {
    CSelectionSceneNode node(driver.get());
    node.InitNode(boost::intrusive_ptr<quarn::video::ITexture>());
    // Pixel edges are divided by the texture size: 256/512 = 0.5, 384/512 = 0.75, 128/512 = 0.25.
    // Entry 0 already exists, so this becomes entry 1.
    node.AddTextureUV(256, 0, 384, 128, 512, 512);
    ASSERT_EQ(2u, node.UVs().size());
    EXPECT_FLOAT_EQ(1.f, node.UVs()[0].u2);
    EXPECT_FLOAT_EQ(0.75f, node.UVs()[1].u2);
    node.SetFrameTime(10000);
    const struct {
        int ago;
        int alpha;
    } blinks[] = {{0, 255}, {187, 2}, {1500, 90}};
    // Alpha starts at 255, falls to about 2 at age 187 and has settled on the colour's own 90 by
    // 1500.
    for (const auto& b : blinks)
        node.AddSelectionItem(vector3df(1000.f, 2000.f, 40.f), SColor(0, 255, 0, 90), 1, 120.f, false,
                              10000 - b.ago, 0);
    node.FillVertices();
    ASSERT_EQ(12u, node.LastVertices().size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(blinks[i].alpha, node.LastVertices()[4 * i].colour[3], 1) << blinks[i].ago;
        EXPECT_EQ(255, node.LastVertices()[4 * i].colour[1]);
    }
    // An axis-aligned square of edge 120, 25 units above the object.
    const CSelectionSceneNode::SVertex& first = node.LastVertices()[0];
    // Vertices 0 and 2 are opposite corners, 60 either side of the centre (1000, 2000).
    const CSelectionSceneNode::SVertex& third = node.LastVertices()[2];
    EXPECT_FLOAT_EQ(940.f, first.x);
    EXPECT_FLOAT_EQ(1940.f, first.y);
    EXPECT_FLOAT_EQ(1060.f, third.x);
    EXPECT_FLOAT_EQ(2060.f, third.y);
    EXPECT_FLOAT_EQ(65.f, first.z);
    EXPECT_FLOAT_EQ(0.5f, first.u);
    EXPECT_FLOAT_EQ(0.75f, third.u);
    EXPECT_FLOAT_EQ(0.25f, third.v);
}

TEST_F(SelectionSceneNodeTest, BuffersStartAtTenQuadsAndGrowWithTheMarkers) {
    CSelectionSceneNode node(driver.get());
    node.InitNode(boost::intrusive_ptr<quarn::video::ITexture>());
    EXPECT_EQ(0, node.GetQuadCapacity());
    for (int i = 0; i < 11; ++i) {
        node.AddSelectionItem(vector3df(100.f * float(i), 0.f, 0.f), SColor(255, 0, 0, 255), 0, 100.f, false, 0, 0);
        node.FillVertices();
        // Ten markers fit the first allocation; the eleventh raises capacity to exactly 11.
        EXPECT_EQ(i < 10 ? 10 : 11, node.GetQuadCapacity()) << i + 1 << " markers";
    }
    // One draw for all of them, six indices and four vertices a marker.
    node.render(nullptr);
    ASSERT_EQ(1u, driver->getDraws().size());
    EXPECT_EQ(66u, driver->getDraws()[0].indexCount);
    EXPECT_EQ(44u, driver->getDraws()[0].vertexEnd);
    // Guards the six-element range read next.
    ASSERT_GE(driver->getDraws()[0].indices.size(), 6u);
    // Two triangles share the diagonal 0-2.
    EXPECT_EQ((std::vector<quarn::u16>{0, 1, 2, 0, 2, 3}),
              std::vector<quarn::u16>(driver->getDraws()[0].indices.begin(), driver->getDraws()[0].indices.begin() + 6));
    // Emptied, it draws nothing.
    node.ResetSelectionItems();
    node.render(nullptr);
    // Draw records accumulate, so an unchanged count means the second render added none.
    EXPECT_EQ(1u, driver->getDraws().size());
}

} // namespace
