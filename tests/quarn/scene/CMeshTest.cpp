// The mesh's list of buffers, materials and maps, its box, and its clone.
#include "quarn/scene/CMesh.h"

#include "MeshTestSupport.h"
#include "support/video/SDriverHolder.h"

#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <gtest/gtest.h>

namespace quarn {
namespace scene {
namespace {

typedef boost::intrusive_ptr<CMesh> MeshPtr;
typedef boost::intrusive_ptr<video::CMaterial> MaterialPtr;
typedef boost::intrusive_ptr<video::CMaterialVertexAttributeMap> MapPtr;

// Compares the corners exactly, so the tests use coordinates that floats hold without rounding.
// The label tells which call failed, as the reported place is in this helper.
void expectBox(const core::aabbox3df& expected, const core::aabbox3df& box, const char* what) {
    EXPECT_EQ(expected.MinEdge, box.MinEdge) << what;
    EXPECT_EQ(expected.MaxEdge, box.MaxEdge) << what;
}

class MeshTest : public ::testing::Test {
protected:
    // The third point lies inside the other two, so the box is exactly (0,0,0) to (1,1,1). Each
    // call makes a new buffer.
    boost::intrusive_ptr<CMeshBuffer> unitBuffer() {
        return test::makePositionBuffer(*driver, {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}});
    }
    // Every material gets a renderer of its own, kept in the fixture's list as the latest one.
    MaterialPtr material(const char* name) {
        renderers.push_back(driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer(name));
        return video::CMaterial::allocate(renderers.back(), name);
    }
    // Uses the renderer of the latest material, so material() must have been called first; on an
    // empty list back() has nothing to return.
    MapPtr map() { return video::CMaterialVertexAttributeMap::allocate(renderers.back()); }

    video::SDriverHolder<> driver;
    // Declared after the driver and so released before it.
    std::vector<boost::intrusive_ptr<video::CMaterialRenderer> > renderers;
};

// A new mesh starts with the box from -1 to 1, not an empty one. Recalculating over no buffers
// gives a box of zeros. Indices past the end give null.
TEST_F(MeshTest, NewMeshIsEmptyAndItsBoxRecalculatesToZero) {
    MeshPtr mesh(new CMesh());
    EXPECT_EQ(1, mesh->getReferenceCount());
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    EXPECT_FALSE(mesh->getMeshBuffer(0));
    EXPECT_FALSE(mesh->getMaterial(0));
    EXPECT_FALSE(mesh->getMaterialVertexAttributeMap(0));
    expectBox(core::aabbox3df(-1, -1, -1, 1, 1, 1), mesh->getBoundingBox(), "new");
    mesh->recalculateBoundingBox();
    expectBox(core::aabbox3df(0, 0, 0, 0, 0, 0), mesh->getBoundingBox(), "recalculated");
}

TEST_F(MeshTest, ListEntriesHoldBufferMaterialAndMap) {
    MeshPtr mesh(new CMesh());
    const MaterialPtr m = material("first");
    const MapPtr a = map();
    mesh->addMeshBuffer(0, m, a);
    EXPECT_EQ(0u, mesh->getMeshBufferCount()) << "a null buffer adds nothing";

    const boost::intrusive_ptr<CMeshBuffer> buffer = unitBuffer();
    mesh->addMeshBuffer(buffer, m, a);
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_EQ(buffer, mesh->getMeshBuffer(0));
    EXPECT_EQ(m, mesh->getMaterial(0));
    EXPECT_EQ(a, mesh->getMaterialVertexAttributeMap(0));
    EXPECT_FALSE(mesh->getMaterial(1));

    // The list has one entry, so index 1 is out of range and the call changes nothing.
    mesh->setMaterial(1, material("ignored"), 0);
    EXPECT_EQ(m, mesh->getMaterial(0));
    // Replaces material and map together and leaves the buffer in its place.
    mesh->setMaterial(0, 0, 0);
    EXPECT_EQ(buffer, mesh->getMeshBuffer(0));
    EXPECT_FALSE(mesh->getMaterial(0));
    EXPECT_FALSE(mesh->getMaterialVertexAttributeMap(0));
    // Only the test's own pointer is left.
    EXPECT_EQ(1, m->getReferenceCount()) << "the old material was released";
}

// The second buffer spans (-2, 0.5, 0) to (0, 3, 0.5); merged with the unit box that gives (-2, 0,
// 0) to (1, 3, 1). The lowest y is 0 and not -1, so the initial box is replaced, not merged in.
TEST_F(MeshTest, BoxChangesOnlyOnRecalculationAndMergesEveryBuffer) {
    MeshPtr mesh(new CMesh());
    mesh->addMeshBuffer(unitBuffer(), 0, 0);
    mesh->addMeshBuffer(test::makePositionBuffer(*driver, {{-2, 0.5f, 0}, {0, 3, 0.5f}, {-1, 1, 0.25f}}), 0, 0);
    expectBox(core::aabbox3df(-1, -1, -1, 1, 1, 1), mesh->getBoundingBox(), "before");
    mesh->recalculateBoundingBox();
    expectBox(core::aabbox3df(-2, 0, 0, 1, 3, 1), mesh->getBoundingBox(), "merged");

    // A buffer without streams adds nothing instead of failing the rest.
    mesh->addMeshBuffer(boost::intrusive_ptr<CMeshBuffer>(new CMeshBuffer(0, video::CPrimitiveStream())), 0, 0);
    mesh->recalculateBoundingBox();
    expectBox(core::aabbox3df(-2, 0, 0, 1, 3, 1), mesh->getBoundingBox(), "with a bare buffer");

    // Clearing empties the list but leaves the box as it was; a caller who wants it to match has
    // to recalculate.
    mesh->clear();
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    expectBox(core::aabbox3df(-2, 0, 0, 1, 3, 1), mesh->getBoundingBox(), "after clear");
}

// Clone and source share buffers and materials but not the list, so replacing a material or
// clearing the clone does not reach the source.
TEST_F(MeshTest, CloneSharesTheObjectsInAListOfItsOwn) {
    MeshPtr mesh(new CMesh());
    const MaterialPtr m = material("shared");
    mesh->addMeshBuffer(unitBuffer(), m, 0);
    mesh->addMeshBuffer(unitBuffer(), 0, 0);
    // A box that does not fit the buffers: the clone can only have it by copying, not by
    // recalculating.
    mesh->setBoundingBox(core::aabbox3df(1, 2, 3, 4, 5, 6));

    const boost::intrusive_ptr<IMesh> copy = mesh->clone();
    EXPECT_EQ(1, copy->getReferenceCount());
    ASSERT_EQ(2u, copy->getMeshBufferCount());
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(mesh->getMeshBuffer(i), copy->getMeshBuffer(i)) << i;
        EXPECT_EQ(mesh->getMaterial(i), copy->getMaterial(i)) << i;
    }
    expectBox(mesh->getBoundingBox(), copy->getBoundingBox(), "copied box");

    copy->setMaterial(0, material("other"), 0);
    EXPECT_EQ(m, mesh->getMaterial(0));
    // The clone comes back as the interface, and the cast reaches the concrete mesh for the call
    // to clear.
    static_cast<CMesh&>(*copy).clear();
    EXPECT_EQ(2u, mesh->getMeshBufferCount());
}

} // namespace
} // namespace scene
} // namespace quarn
