// The mesh cache (folded names, sorted entries, renames, dropping unused
// entries, the procedural additions) and the plain animated mesh.
#include "quarn/scene/CMeshCache.h"

#include "MeshTestSupport.h"
#include "support/video/SDriverHolder.h"

#include "quarn/scene/SAnimatedMesh.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace scene {
namespace {

typedef boost::intrusive_ptr<IAnimatedMesh> AnimatedPtr;
typedef boost::intrusive_ptr<CMesh> MeshPtr;

// The fixture holds the creator's reference to the cache in a raw pointer and gives it back with
// drop() in the destructor. That body runs before the members are destroyed, so the driver is
// still there when the cache lets go.
class MeshCacheTest : public ::testing::Test {
protected:
    MeshCacheTest() : cache(new CMeshCache(driver.get())) {}
    ~MeshCacheTest() override { cache->drop(); }

    // Builds one triangle whose box runs from the origin to (size, size, size). A negative size
    // puts the origin at the upper corner instead: frame(-3) spans (-3, -3, -3) to (0, 0, 0).
    MeshPtr frame(f32 size = 1) {
        MeshPtr mesh(new CMesh());
        mesh->addMeshBuffer(test::makePositionBuffer(*driver, {{0, 0, 0}, {size, size, size}, {0, size, 0}}), 0, 0);
        mesh->recalculateBoundingBox();
        return mesh;
    }
    // Each call makes a new mesh with a frame of its own, so comparing pointers is enough to tell
    // entries apart. The meshes start with a count of 0 and the pointer adds the first reference,
    // unlike the cache, which starts at 1.
    AnimatedPtr animated() { return AnimatedPtr(new SAnimatedMesh(frame())); }
    // A null name becomes readable text here, because building a std::string from a null pointer
    // is undefined behaviour.
    std::string name(u32 index) const {
        const char* text = cache->getMeshFilename(index);
        return text ? text : "(null)";
    }

    // Must stay declared before cache: members are initialised in this order, and the constructor
    // passes driver.get() to the new cache.
    video::SDriverHolder<> driver;
    CMeshCache* cache;
};

TEST_F(MeshCacheTest, NamesAreFoldedAndFoundInAnyCase) {
    const AnimatedPtr tank = animated();
    cache->addMesh("Tank.bdae", tank);
    EXPECT_EQ(1, cache->getReferenceCount()) << "the creator's reference";
    for (const char* probe : {"TANK.BDAE", "Tank.bdae", "tank.bdae"})
        EXPECT_EQ(tank, cache->getMeshByFilename(probe)) << probe;
    EXPECT_STREQ("tank.bdae", cache->getMeshFilename(tank.get()));
    // The whole name has to match; a prefix of a stored name finds nothing.
    EXPECT_FALSE(cache->getMeshByFilename("tank"));
    EXPECT_FALSE(cache->getMeshByFilename(0));

    // Bytes above 127 are no letters.
    const AnimatedPtr accented = animated();
    // Only the X is folded, and the byte before it stays as it is. X is no hex digit, so the
    // escape ends before it; a letter from A to F there would be read as part of the escape.
    cache->addMesh("\xC4Xe", accented);
    EXPECT_STREQ("\xC4xe", cache->getMeshFilename(accented.get()));
    // 0xE4 is the Latin-1 small form of 0xC4, and a fold that knew that alphabet would find the
    // entry here.
    EXPECT_FALSE(cache->getMeshByFilename("\xE4xe"));
    EXPECT_TRUE(cache->isMeshLoaded("\xC4XE"));
}

TEST_F(MeshCacheTest, EntriesSortBySignedBytesAndDuplicatesStay) {
    const AnimatedPtr zeta = animated(), alpha = animated(), mid = animated(), high = animated();
    cache->addMesh("zeta", zeta);
    cache->addMesh("alpha", alpha);
    cache->addMesh("mid", mid);
    // 0xE9 is negative as a signed byte, so it sorts before every letter.
    cache->addMesh("\xE9t\xE9", high);
    EXPECT_EQ(zeta, cache->getMeshByFilename("zeta"));
    EXPECT_EQ(alpha, cache->getMeshByFilename("alpha"));
    EXPECT_EQ(mid, cache->getMeshByFilename("mid"));
    EXPECT_EQ(high, cache->getMeshByFilename("\xE9t\xE9"));
    // The four names went in as zeta, alpha, mid, high and now stand as high, alpha, mid, zeta.
    EXPECT_EQ(high, cache->getMeshByIndex(0));
    EXPECT_EQ(alpha, cache->getMeshByIndex(1));
    EXPECT_EQ("zeta", name(3));

    // Lands between high and alpha, and moves alpha and all after it up by one.
    cache->addMesh("alph", animated());
    EXPECT_EQ("alph", name(1)) << "a prefix sorts first";
    // Folded to "mid", a name already taken. The old entry is not replaced: the order is now high,
    // alph, alpha, mid, mid, zeta, which makes six.
    cache->addMesh("MID", animated());
    EXPECT_EQ(6u, cache->getMeshCount());
    EXPECT_EQ("mid", name(3));
    EXPECT_EQ("mid", name(4));
}

TEST_F(MeshCacheTest, RenamesKeepTheTextAndMissesChangeNothing) {
    const AnimatedPtr m = animated();
    cache->addMesh("mesh", m);
    cache->addMesh("zz", animated());
    // Unlike addMesh, a rename stores the text unfolded. A lookup folds the name it is asked for,
    // so a stored name with a capital in it can't be found by any spelling, as the two lookups
    // below show. It can still be reached by mesh or by index.
    EXPECT_TRUE(cache->setMeshFilename(m.get(), "Other"));
    EXPECT_STREQ("Other", cache->getMeshFilename(m.get()));
    EXPECT_FALSE(cache->getMeshByFilename("Other"));
    EXPECT_FALSE(cache->getMeshByFilename("other"));
    EXPECT_EQ(0, cache->getMeshIndex(m.get())) << "sorted again: 'O' before 'z'";

    // An entry can also be addressed by its first frame, through the overload for plain meshes.
    EXPECT_TRUE(cache->setMeshFilename(m->getMesh(0).get(), "by frame"));
    EXPECT_STREQ("by frame", cache->getMeshFilename(m->getMesh(0).get()));
    // The unsigned suffix picks the overload that takes an index. Entry 1 is still "zz" at this
    // point; as "aa" it sorts ahead of "by frame" and takes index 0.
    EXPECT_TRUE(cache->setMeshFilename(1u, "aa"));
    EXPECT_EQ("aa", name(0));

    const AnimatedPtr stranger = animated();
    // Two entries exist, so 2 is the first index past the end.
    EXPECT_FALSE(cache->setMeshFilename(2u, "x"));
    EXPECT_FALSE(cache->setMeshFilename(stranger.get(), "x"));
    EXPECT_FALSE(cache->setMeshFilename(stranger->getMesh(0).get(), "x"));
    EXPECT_EQ("aa", name(0));
    EXPECT_EQ("by frame", name(1));
}

TEST_F(MeshCacheTest, IndexLookupsAndRemovals) {
    // The casts choose between the two pointer overloads, since a bare 0 would fit both. Null
    // gives -1, the answer for a mesh that isn't found.
    EXPECT_EQ(-1, cache->getMeshIndex(static_cast<const IAnimatedMesh*>(0)));
    EXPECT_EQ(-1, cache->getMeshIndex(static_cast<const IMesh*>(0)));
    EXPECT_FALSE(cache->getMeshByIndex(0));
    EXPECT_EQ(0, cache->getMeshFilename(0u));

    const AnimatedPtr a = animated(), b = animated(), c = animated();
    cache->addMesh("a", a);
    cache->addMesh("b", b);
    cache->addMesh("c", c);
    // The frame leads to the entry that owns it, here the second of three.
    EXPECT_EQ(1, cache->getMeshIndex(b->getMesh(0).get()));
    EXPECT_FALSE(cache->getMeshByIndex(3));
    EXPECT_EQ(0, cache->getMeshFilename(3u));

    // Removes entry b through its frame. The null removal after it must leave the other two alone,
    // which the count of 2 confirms.
    cache->removeMesh(b->getMesh(0).get());
    cache->removeMesh(static_cast<const IAnimatedMesh*>(0));
    ASSERT_EQ(2u, cache->getMeshCount());
    EXPECT_EQ("c", name(1));
    cache->removeMesh(a.get());
    EXPECT_EQ("c", name(0));
    // With the entry gone, the local pointer is the one holder left.
    EXPECT_EQ(1, a->getReferenceCount()) << "the entry's reference went";
    cache->clear();
    EXPECT_EQ(0u, cache->getMeshCount());
}

TEST_F(MeshCacheTest, ClearUnusedDropsWhatOnlyTheCacheHolds) {
    AnimatedPtr shownAnimated = animated();
    boost::intrusive_ptr<IMesh> shownFrame;
    {
        // Lives in this inner scope so that its reference ends before the clean-up. After the
        // closing brace the animated mesh of "c" is held by the cache alone, while shownFrame
        // still holds the frame inside it.
        const AnimatedPtr frameOnly = animated();
        shownFrame = frameOnly->getMesh(0);
        cache->addMesh("a", shownAnimated);
        cache->addMesh("b", animated());
        cache->addMesh("c", frameOnly);
        cache->addMesh("d", animated());
        cache->addMesh("e", animated());
    }
    // Held as an animated mesh node holds its mesh.
    const AnimatedPtr kept = cache->getMeshByIndex(3);
    // An entry stays when someone besides the cache holds its animated mesh. That is true of "a"
    // through shownAnimated and of "d" through kept, so b, c and e go and "d" moves from index 3
    // to 1.
    cache->clearUnusedMeshes();
    ASSERT_EQ(2u, cache->getMeshCount());
    EXPECT_EQ("a", name(0));
    EXPECT_EQ("d", name(1));
    // A holder of the frame mesh alone keeps its mesh but not the entry.
    EXPECT_EQ(1u, shownFrame->getMeshBufferCount());
    EXPECT_EQ(0, cache->getMeshFilename(shownFrame.get()));
}

TEST_F(MeshCacheTest, ProceduralAdditionsRegisterOnceUnderTheirName) {
    // A radius of 2 around the origin puts the top of the box at Y = 2, which is checked further
    // down.
    const AnimatedPtr sphere = cache->addSphereMesh(0x60003, "Ball", 2, 8, 8);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(1u, sphere->getFrameCount());
    EXPECT_EQ(EAMT_UNKNOWN, sphere->getMeshType());
    EXPECT_STREQ("ball", cache->getMeshFilename(sphere.get()));
    EXPECT_NEAR(2.f, sphere->getBoundingBox().MaxEdge.Y, 1e-5f);
    // The name is looked up, in folded form, before any shape is built, so the radius of 50 and
    // the coarser division are ignored and the count stays at 1.
    EXPECT_EQ(sphere, cache->addSphereMesh(0x60003, "BALL", 50, 3, 3)) << "the registered mesh, whatever its shape";
    EXPECT_EQ(1u, cache->getMeshCount());
    // Without a name there is nothing to register under, and no mesh comes back.
    EXPECT_FALSE(cache->addSphereMesh(0x60003, 0, 1, 8, 8));

    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("hills");
    const boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, "hills");
    const AnimatedPtr hills = cache->addHillPlaneMesh(0x60003, "hills", core::dimension2d<f32>(1, 1),
                                                      core::dimension2d<u32>(4, 4), material, 0, 1,
                                                      core::dimension2d<f32>(1, 1), core::dimension2d<f32>(1, 1));
    ASSERT_TRUE(hills);
    // The mesh carries the very material passed in, not a copy of it.
    EXPECT_EQ(material, hills->getMaterial(0));

    const AnimatedPtr arrow = cache->addArrowMesh(0x60003, "arrow", video::SColor(255, 0, 0, 255),
                                                  video::SColor(0, 255, 0, 255), 4, 4, 3, 2, 0.1f, 0.3f);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(2u, arrow->getMeshBufferCount());
    // An arrow with this much detail is refused. The result is null and the name is not
    // registered, so the final count covers just ball, hills and arrow.
    EXPECT_FALSE(cache->addArrowMesh(0x60003, "huge", video::SColor(), video::SColor(), 20000, 4, 3, 2, 0.1f, 0.3f));
    EXPECT_FALSE(cache->isMeshLoaded("huge"));
    EXPECT_EQ(3u, cache->getMeshCount());
}

TEST_F(MeshCacheTest, AnimatedMeshWithoutFramesAnswersEmpty) {
    const boost::intrusive_ptr<SAnimatedMesh> empty(new SAnimatedMesh());
    EXPECT_EQ(0u, empty->getFrameCount());
    EXPECT_EQ(0u, empty->getMeshBufferCount());
    EXPECT_FALSE(empty->getMeshBuffer(0));
    EXPECT_FALSE(empty->getMaterial(0));
    EXPECT_FALSE(empty->getMaterialVertexAttributeMap(0));
    // With no frame to pass the material on to, the call has to return without touching anything.
    empty->setMaterial(0, 0, 0);
    EXPECT_EQ(core::vector3df(0, 0, 0), empty->getBoundingBox().MinEdge);
    EXPECT_EQ(core::vector3df(0, 0, 0), empty->getBoundingBox().MaxEdge);
    EXPECT_FALSE(empty->getMesh(0));
    // A null frame is ignored; counting it would make later questions to frame 0 go through a null
    // pointer.
    empty->addMesh(0);
    EXPECT_EQ(0u, empty->getFrameCount());
}

TEST_F(MeshCacheTest, AnimatedMeshFramesBoxAndClone) {
    // The three boxes span 0 to 1, 0 to 2 and -3 to 0 on each axis, so their union runs from -3 to
    // 2.
    const MeshPtr frames[] = {frame(1), frame(2), frame(-3)};
    const boost::intrusive_ptr<SAnimatedMesh> mesh(new SAnimatedMesh(frames[0]));
    mesh->addMesh(frames[1]);
    mesh->addMesh(frames[2]);
    EXPECT_EQ(core::vector3df(1, 1, 1), mesh->getBoundingBox().MaxEdge) << "addMesh leaves the box";
    // The box so far is the one taken from the first frame in the constructor. Code that adds
    // frames has to call this itself once it is done.
    mesh->recalculateBoundingBox();
    EXPECT_EQ(core::vector3df(-3, -3, -3), mesh->getBoundingBox().MinEdge);
    EXPECT_EQ(core::vector3df(2, 2, 2), mesh->getBoundingBox().MaxEdge);

    // Frames outside the list give nothing rather than reading past it.
    for (s32 f : {-1, 3, 1000})
        EXPECT_FALSE(mesh->getMesh(f)) << f;
    // The frame number alone decides the result; the other three arguments make no difference to
    // this mesh.
    EXPECT_EQ(frames[2], mesh->getMesh(2, 0, 5, 1));
    EXPECT_EQ(frames[0]->getMeshBuffer(0), mesh->getMeshBuffer(0)) << "questions go to frame 0";

    const boost::intrusive_ptr<IMesh> copy = mesh->clone();
    // clone() returns the plain mesh interface, so the cast is needed to get at the frames.
    const SAnimatedMesh& clone = static_cast<const SAnimatedMesh&>(*copy);
    ASSERT_EQ(3u, clone.getFrameCount());
    // The clone shares the frame meshes with its source: the pointers are equal, so a change to a
    // frame shows in both. getMesh is not const, hence the const_cast.
    for (s32 f = 0; f < 3; ++f)
        EXPECT_EQ(frames[f], const_cast<SAnimatedMesh&>(clone).getMesh(f)) << f;
    EXPECT_EQ(mesh->getBoundingBox().MinEdge, clone.getBoundingBox().MinEdge);
    EXPECT_EQ(mesh->getMeshType(), clone.getMeshType());
}

} // namespace
} // namespace scene
} // namespace quarn
