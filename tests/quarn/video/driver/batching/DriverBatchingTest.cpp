/*
 * Runs draws through a whole recording driver and checks what reaches its implementation. Setting
 * a material commits it and takes a snapshot, small triangle draws are then baked in world space
 * into the current append buffer, and a flush, an incompatible material or a direct draw sends the
 * pending batch out as one draw. Further groups cover the forced texture commit, the lifetime of
 * bakers, the shortened bake for repeated draws and the absence of allocations in steady frames.
 * The baker map is shared between drivers, so tests have to leave no bakers behind.
 */
#include "BatchingFixture.h"

#include "quarn/core/CProcessBufferHeap.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/driver/ITexture.h"
#include "support/CAllocationCounter.h"
#include "support/MaterialFixtures.h"

#include <string>

#include <algorithm>
#include <vector>

namespace batchingTest {
namespace {

typedef CRecordingDriver::SDraw SDraw;

class DriverBatching : public BatchingFixture {
protected:
    DriverBatching() {}
    explicit DriverBatching(const SDriverCreationParameters& parameters) : BatchingFixture(parameters) {}

    // Quads at x = 0, 10, 20, ... drawn with the current material.
    void drawQuads(u32 count, u32 firstIndex = 0) {
        // Nothing keeps a mesh after its draw call, so what a later flush shows is what was baked
        // during the call. The index times 10 keeps the quads apart and lets a test tell them by
        // their x.
        for (u32 i = 0; i < count; ++i) {
            SMesh quad;
            makeQuad(quad, *driver, 10.0f * (f32)(firstIndex + i));
            driver->draw(*quad.streams, quad.primitives);
        }
    }
    const std::vector<SDraw>& draws() const { return driver->getDraws(); }
};

TEST_F(DriverBatching, CommitIsSkippedForAnUnchangedMaterialAndRepeatedAfterAChange) {
    const boost::intrusive_ptr<CMaterial> m = material();
    driver->setMaterial(m, 0);
    // Same material, same technique and no changed value, so the count stays at 1.
    driver->setMaterial(m, 0);
    EXPECT_EQ(1u, driver->getCommits().size());

    // Changing a value makes the same object count as changed, and the next setMaterial commits it
    // again.
    m->setParameter(m->getMaterialRenderer()->getParameterID("Diffuse"), 0, SColor(255, 1, 1, 1));
    driver->setMaterial(m, 0);
    ASSERT_EQ(2u, driver->getCommits().size());
    EXPECT_EQ(m.get(), driver->getCommits()[1]);

    // Another technique is a change; a multi-pass one re-applies its render
    // state when set again.
    driver->setMaterial(m, 1);
    EXPECT_EQ(3u, driver->getCommits().size());
    // Material commits and renderer commits are counted apart: setting the two-pass technique
    // again leaves the first count alone and adds one to the second.
    const u32 rendererCommits = driver->getRendererCommits();
    driver->setMaterial(m, 1);
    EXPECT_EQ(3u, driver->getCommits().size());
    EXPECT_EQ(rendererCommits + 1, driver->getRendererCommits());

    // A null material is allowed and leaves neither a material nor a technique current.
    driver->setMaterial(boost::intrusive_ptr<CMaterial>(), 0);
    EXPECT_EQ(0, driver->getCurrentMaterial());
    EXPECT_EQ(IVideoDriver::NO_TECHNIQUE, driver->getCurrentTechnique());
}

TEST_F(DriverBatching, ThreeSmallDrawsBecomeOneDrawAtTheFlush) {
    batching(true);
    driver->setMaterial(material(), 0);
    drawQuads(3);
    EXPECT_TRUE(draws().empty());

    driver->flush();
    ASSERT_EQ(1u, draws().size());
    const SDraw& d = draws()[0];
    EXPECT_EQ(EPT_TRIANGLES, d.primitiveType);
    EXPECT_EQ((u32)EIT_16BIT, d.indexType);
    EXPECT_EQ(12u, d.streamVertexCount);
    EXPECT_EQ(18u, d.indexCount);
    EXPECT_EQ(driver->getBatchMaterial().get(), d.material);
    // The indices of each quad are moved up by the vertices already in the batch: 0 for the first,
    // 4 for the second, 8 for the third.
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}), d.indices);
    ASSERT_EQ(12u, d.positions.size());
    // Vertex 10 is corner 2 of the third quad, whose x0 is 20, hence (21, 1, 0).
    EXPECT_EQ(core::vector3df(21, 1, 0), d.positions[10]);
    ASSERT_EQ(12u, d.colors.size());
    EXPECT_EQ(SColor(255, 10, 20, 30), d.colors[5]);
}

// A direct draw leaves the snapshot current; the batch baked after it is
// still drawn under the batch material (and its one-entry attribute map).
TEST_F(DriverBatching, BatchAfterADirectDrawIsDrawnUnderTheBatchMaterial) {
    batching(true);
    driver->setMaterial(material(), 0);
    SMesh line;
    // Lines are not baked, so this draw goes out at once, ahead of the quad that follows.
    makeRun(line, *driver, 4, EPT_LINES);
    driver->draw(*line.streams, line.primitives);
    // After the direct draw the snapshot is current instead of the batch material; the flush has
    // to switch back before it draws.
    EXPECT_EQ(driver->getMaterialSnapshot(), driver->getCurrentMaterial());
    drawQuads(1);
    driver->flush();
    ASSERT_EQ(2u, draws().size());
    EXPECT_EQ(driver->getBatchMaterial().get(), draws()[1].material);
    EXPECT_EQ(driver->getBatchMaterial().get(), driver->getCurrentMaterial());
}

TEST_F(DriverBatching, BatchedVerticesAreInWorldSpaceAndTheBatchIsDrawnWithIdentity) {
    // Set before the quad is drawn, since the transform is applied to the vertices while they are
    // baked.
    core::matrix4 world;
    world.setTranslation(core::vector3df(10, 0, 0));
    driver->setTransform(ETS_WORLD, world);
    batching(true);
    driver->setMaterial(material(), 0);
    drawQuads(1);
    driver->flush();
    ASSERT_EQ(1u, draws().size());
    // Corner 2 of the quad at x0 = 0 is (1, 1, 0), and the translation by 10 gives (11, 1, 0).
    EXPECT_EQ(core::vector3df(11, 1, 0), draws()[0].positions[2]);
    // The identity used for the batch must not stay behind: the caller's world transform is in
    // place again after the flush.
    EXPECT_EQ(core::vector3df(10, 0, 0), driver->getTransform(ETS_WORLD).getTranslation());
}

TEST_F(DriverBatching, LargeDrawsAndLinesAreDrawnDirectly) {
    struct SCase {
        const char* what;
        u32 vertices;
        E_PRIMITIVE_TYPE type;
        bool keepBatch;
    };
    // A strip of 16 vertices is batched elsewhere in these tests, so 17 is the first count above
    // the limit. The four-vertex cases are small enough and are turned away by their type.
    const SCase cases[] = {
        {"17 vertices", 17, EPT_TRIANGLES, false},
        {"lines", 4, EPT_LINES, false},
        {"quads", 4, EPT_QUADS, false},
        {"17 vertices, batch kept", 17, EPT_TRIANGLE_STRIP, true},
        {"lines, batch kept", 4, EPT_LINES, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        driver->clearRecords();
        // With the option off, a direct draw first flushes the pending batch, which keeps the
        // order of the calls. With it on, the batch stays pending and comes out after the direct
        // draw.
        driver->setOption(IVideoDriver::EO_BATCH_KEEP_ON_DIRECT_DRAW, c.keepBatch);
        batching(true);
        const boost::intrusive_ptr<CMaterial> m = material();
        driver->setMaterial(m, 0);
        drawQuads(1);
        SMesh big;
        makeRun(big, *driver, c.vertices, c.type);
        driver->draw(*big.streams, big.primitives);

        // Without keeping there are two draws by now, the quad and then the run; with keeping the
        // quad is still waiting and the run is the one draw recorded.
        ASSERT_EQ(c.keepBatch ? 1u : 2u, draws().size());
        // The direct draw is the latest record in both modes, so the checks on it are shared.
        const SDraw& direct = draws().back();
        EXPECT_EQ(c.type, direct.primitiveType);
        EXPECT_EQ(c.vertices, direct.positions.size());
        EXPECT_EQ(driver->getMaterialSnapshot(), direct.material);
        if (c.keepBatch) {
            // The batch material is current again for the pending batch.
            EXPECT_EQ(driver->getBatchMaterial().get(), driver->getCurrentMaterial());
            // The kept quad comes out now, with its own 4 vertices and nothing of the direct draw
            // mixed in.
            driver->flush();
            ASSERT_EQ(2u, draws().size());
            EXPECT_EQ(4u, draws()[1].streamVertexCount);
        } else {
            EXPECT_EQ(4u, draws()[0].streamVertexCount);
        }
        batching(false);
    }
}

TEST_F(DriverBatching, FlushWithNothingAppendedDrawsNothingAndKeepsTheRing) {
    batching(true);
    driver->setMaterial(material(), 0);
    EXPECT_EQ(2u, driver->getAppendBufferCount());
    driver->flush();
    EXPECT_TRUE(draws().empty());
    // An empty flush must not use up a buffer, so the ring still stands at the first one.
    EXPECT_EQ(0u, driver->getAppendBufferIndex());

    // Each non-empty flush moves on; the next buffer is laid out before use.
    for (u32 round = 1; round <= 3; ++round) {
        drawQuads(1, round);
        driver->flush();
        // With two buffers the index goes 1, 0, 1 over the three rounds, so round 2 comes back to
        // a buffer that was already used and emptied.
        EXPECT_EQ(round % 2, driver->getAppendBufferIndex());
        ASSERT_EQ(round, draws().size());
        EXPECT_EQ(core::vector3df(10.0f * round, 0, 0), draws().back().positions[0]);
    }
}

TEST_F(DriverBatching, SameMaterialQuadsShareABatchAndAnIncompatibleMaterialSplitsIt) {
    batching(true);
    const boost::intrusive_ptr<CMaterial> first = material();
    // Another object with the same values: whether draws may share a batch depends on the values,
    // not on the address.
    const boost::intrusive_ptr<CMaterial> equal = material();
    const boost::intrusive_ptr<CMaterial> other = material(SColor(255, 0, 0, 255));
    driver->setMaterial(first, 0);
    drawQuads(50);
    driver->setMaterial(equal, 0);
    drawQuads(50, 50);
    driver->flush();
    // 100 quads of 4 vertices make 400. One or two draws are accepted, and the sum below makes
    // sure that no vertex is lost or drawn twice wherever a split falls.
    ASSERT_GE(draws().size(), 1u);
    EXPECT_LE(draws().size(), 2u);
    u32 vertices = 0;
    for (const SDraw& d : draws())
        vertices += d.streamVertexCount;
    EXPECT_EQ(400u, vertices);

    driver->clearRecords();
    driver->setMaterial(first, 0);
    drawQuads(2);
    // Counted after the quads, so that the one commit expected below belongs to the change of
    // material alone.
    const u32 commits = (u32)driver->getCommits().size();
    // The change itself sends out the two pending quads, 8 vertices, with no flush call; they have
    // to be drawn before the batch material takes the new colour.
    driver->setMaterial(other, 0);
    ASSERT_EQ(1u, draws().size());
    EXPECT_EQ(8u, draws()[0].streamVertexCount);
    // The batch material now carries the other material's colour.
    EXPECT_EQ(commits + 1, driver->getCommits().size());
    SColor diffuse;
    const CMaterial& batch = *driver->getBatchMaterial();
    // Looked up by parameter type on the batch material's own renderer, whose parameter numbers
    // need not match those of the source renderer.
    ASSERT_TRUE(batch.getParameter(batch.getMaterialRenderer()->getParameterID(ESPT_DIFFUSE_COLOR), 0, diffuse));
    EXPECT_EQ(SColor(255, 0, 0, 255), diffuse);
}

TEST_F(DriverBatching, WithoutAMaterialDrawsGoStraightToTheImplementation) {
    batching(true);
    driver->setMaterial(boost::intrusive_ptr<CMaterial>(), 0);
    drawQuads(1);
    // The draw is recorded without a flush, so nothing was held back.
    ASSERT_EQ(1u, draws().size());
    EXPECT_EQ(0, draws()[0].material);
    EXPECT_FALSE(driver->getBatchBaker());
}

TEST_F(DriverBatching, TheSnapshotLivesInTheProcessBufferHeapUntilReplaced) {
    // Measured before batching and the material are set, so the last check can ask for exactly
    // this value again.
    const s32 before = core::getProcessBufferHeapAvailableMemory();
    batching(true);
    const boost::intrusive_ptr<CMaterial> m = material();
    driver->setMaterial(m, 0);
    ASSERT_TRUE(driver->getMaterialSnapshot());
    EXPECT_LT(core::getProcessBufferHeapAvailableMemory(), before);
    // Setting it again unchanged keeps the snapshot.
    const CMaterial* snapshot = driver->getMaterialSnapshot();
    driver->setMaterial(m, 0);
    EXPECT_EQ(snapshot, driver->getMaterialSnapshot());

    // Scratch memory taken above the snapshot comes and goes around it.
    void* scratch = core::allocProcessBuffer(256);
    // Released while the snapshot is still held, so the heap sees its blocks go in the reverse
    // order of their allocation.
    core::releaseProcessBuffer(scratch);
    // Setting no material drops the snapshot, and with it the last memory this test took from the
    // heap.
    driver->setMaterial(boost::intrusive_ptr<CMaterial>(), 0);
    EXPECT_EQ(0, driver->getMaterialSnapshot());
    EXPECT_EQ(before, core::getProcessBufferHeapAvailableMemory());
}

// Append buffers big enough that only the 16-bit index range ends a batch.
SDriverCreationParameters largeAppendBuffers() {
    SDriverCreationParameters p;
    // Room for 65,536 + 64 = 65,600 vertices of 36 bytes, a little more than 16-bit indices can
    // name.
    p.appendVertexBytes = 65536 * 36 + 36 * 64;
    // A strip of 16 vertices becomes 14 triangles of three 2-byte indices, 84 bytes. Room for
    // 4,200 strips is more than the 4,096 the test draws, so index space does not end the batch
    // first.
    p.appendIndexBytes = 4200 * 14 * 3 * 2;
    return p;
}

class DriverBatchingLimits : public DriverBatching {
protected:
    // The buffer sizes are creation parameters, so they go in through the constructor; they cannot
    // be set on the fixture's driver afterwards in a test body.
    DriverBatchingLimits() : DriverBatching(largeAppendBuffers()) {}
};

TEST_F(DriverBatchingLimits, ABatchFlushesBeforeItPassesTheSixteenBitIndexRange) {
    batching(true);
    driver->setMaterial(material(), 0);
    SMesh strip;
    makeRun(strip, *driver, 16, EPT_TRIANGLE_STRIP);
    // 4,095 strips of 16 vertices hold 65,520; the next would reach 65,536.
    for (u32 i = 0; i < 4095; ++i)
        driver->draw(*strip.streams, strip.primitives);
    EXPECT_TRUE(draws().empty());
    // Strip 4,096 would bring the batch to 65,536 vertices, so the driver flushes the 4,095 before
    // it and starts a new batch with this one.
    driver->draw(*strip.streams, strip.primitives);
    ASSERT_EQ(1u, draws().size());
    EXPECT_EQ(65520u, draws()[0].streamVertexCount);
    // The highest index is one less than the 65,520 vertices, which shows that no index wrapped
    // round.
    EXPECT_EQ(65519u, *std::max_element(draws()[0].indices.begin(), draws()[0].indices.end()));
    // The strip that caused the flush was not lost: it comes out alone with its 16 vertices.
    driver->flush();
    ASSERT_EQ(2u, draws().size());
    EXPECT_EQ(16u, draws()[1].streamVertexCount);
}

} // namespace
} // namespace batchingTest

namespace batchingTest {
namespace {

// Keeps the texture the current material samples at each draw.
class CTextureSpyDriver : public CRecordingDriver {
public:
    explicit CTextureSpyDriver(const SDriverCreationParameters& parameters) : CRecordingDriver(parameters) {
        // The feature is set before the implementation data is cleared and initialised, so that
        // the initialisation runs with it on.
        setFeature(EVDF_FORCE_COMMIT_TEXTURE, true);
        clearImplementationDependentData();
        initImplementationDependentData();
    }
    u32 drawImpl(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                 CDriverBinding** bindingSlot) override {
        boost::intrusive_ptr<ITexture> texture;
        if (m_currentMaterial)
            m_currentMaterial->getParameter(0, 0, texture);
        // Pushed for every draw, null or not, so that entry n belongs to recorded draw n.
        sampled.push_back(texture);
        return CRecordingDriver::drawImpl(streams, primitives, bindingSlot);
    }
    // Holds references, so a texture can still be compared after the material has let it go.
    std::vector<boost::intrusive_ptr<ITexture> > sampled;
};

// The built-in "Force Commit Texture" renderer: parameter 0 a 2D texture,
// technique 0 for 2D textures.
u16 buildForceCommit(void*, IVideoDriver* driver, const char* effectName) {
    // Effects with other names are refused with the invalid renderer id; the name is compared with
    // the entry in the driver's own table of material types.
    if (std::string(effectName) != getStringsInternal((const E_MATERIAL_TYPE*)0)[EMT_FORCE_COMMIT_TEXTURE])
        return 0xFFFF;
    boost::intrusive_ptr<IShader> shader(
        new kvtest::CFixedShader(40, effectName, {{"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}}));
    return kvtest::makeRendererThroughProtocol(
        *driver->getMaterialRendererManager(), effectName, {{"Texture", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}},
        {{"2D", {{shader, detail::renderpass::SRenderState(), {{"Texture", "uTexture0"}}}}}});
}

TEST(ForceCommitTexture, DrawsOnePointWithTheTextureOnlyWhenTheOptionIsSet) {
    SDriverHolder<CTextureSpyDriver> driver;
    // The builder has to be in place before the first forced commit, which asks for the effect by
    // name.
    driver->getMaterialRendererManager()->setEffectBuilder(&buildForceCommit, 0);
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", STextureDesc());
    ASSERT_TRUE(texture);

    driver->setOption(IVideoDriver::EO_FORCE_COMMIT_TEXTURE, false);
    driver->forceCommitTexture(texture);
    EXPECT_TRUE(driver->getDraws().empty());

    driver->setOption(IVideoDriver::EO_FORCE_COMMIT_TEXTURE, true);
    // Batching is on to show that the forced draw does not wait in a batch: it is recorded below
    // without a flush.
    driver->setOption(IVideoDriver::EO_BATCHING, true);
    driver->forceCommitTexture(texture);
    ASSERT_EQ(1u, driver->getDraws().size());
    EXPECT_EQ(EPT_POINTS, driver->getDraws()[0].primitiveType);
    EXPECT_EQ(1u, driver->getDraws()[0].indexCount);
    EXPECT_EQ(texture, driver->sampled[0]);
    const CMaterial* forced = driver->getDraws()[0].material;
    ASSERT_TRUE(forced);
    // The material stays alive after the draw, but its texture parameter is empty again, so it
    // does not keep the texture from being freed.
    boost::intrusive_ptr<ITexture> after;
    forced->getParameter(0, 0, after);
    EXPECT_FALSE(after) << "the material lets the texture go";
    EXPECT_EQ(0, driver->getCurrentMaterial()) << "no material was current before";
    EXPECT_TRUE(driver->getOption(IVideoDriver::EO_BATCHING)) << "batching comes back on";
    driver->setOption(IVideoDriver::EO_BATCHING, false);
}

// A driver object that reports every bind as an upload.
class CUploadingTexture : public ITexture {
public:
    using ITexture::ITexture;
    bool bindImpl(bool) override {
        // Marks the texture as bound and clears its changed bits, the state in which a second bind
        // has nothing left to do.
        setStatusBits(ES_BOUND);
        clearChangedBits(ECB_ALL);
        return true;
    }
};

// The driver's state flags as a test sets them around a bind.
class CBusySpyDriver : public CTextureSpyDriver {
public:
    using CTextureSpyDriver::CTextureSpyDriver;
    // Replaces the two busy bits and leaves the other internal flags as the driver set them;
    // passing 0 makes the driver idle again.
    void setBusy(u32 flags) { m_internalFlags = (m_internalFlags & ~BusyFlags) | flags; }
    static constexpr u32 BusyFlags = EIF_DRAW_IN_PROGRESS | EIF_SWITCHING_RENDER_TARGET;
};

TEST(ForceCommitTexture, ABindThatUploadsForcesTheCommitUnlessTheDriverIsBusy) {
    struct SCase {
        const char* what;
        u32 busy;
        bool uploads;
        size_t draws;
    } cases[] = {
        {"an upload", 0, true, 1},
        {"a bind that changed nothing", 0, false, 0},
        {"an upload while drawing", IVideoDriver::EIF_DRAW_IN_PROGRESS, true, 0},
        {"an upload while switching render targets", IVideoDriver::EIF_SWITCHING_RENDER_TARGET, true, 0},
    };
    for (const SCase& c : cases) {
        // A new driver for each case, so that draw counts and commit state start from nothing.
        SDriverHolder<CBusySpyDriver> driver;
        driver->getMaterialRendererManager()->setEffectBuilder(&buildForceCommit, 0);
        const boost::intrusive_ptr<ITexture> texture =
            c.uploads ? boost::intrusive_ptr<ITexture>(new CUploadingTexture("t", driver.get(), STextureDesc()))
                      : boost::intrusive_ptr<ITexture>(new ITexture("t", driver.get(), STextureDesc()));
        // Busy for the length of the bind alone. The flag has to be down again before the second
        // bind, which would otherwise prove nothing for the busy cases.
        driver->setBusy(c.busy);
        texture->bind(false);
        driver->setBusy(0);
        ASSERT_EQ(c.draws, driver->getDraws().size()) << c.what;
        if (c.draws) {
            EXPECT_EQ(texture, driver->sampled[0]) << c.what;
        }
        // The driver is idle by now, yet the count stays the same even where the first bind was
        // busy: a commit skipped then is not made up for later.
        texture->bind(false);
        EXPECT_EQ(c.draws, driver->getDraws().size()) << c.what << ": bound and unchanged binds nothing";
    }
}

} // namespace
} // namespace batchingTest

namespace batchingTest {
namespace {

TEST(DriverBatchingLifetime, ADriverTakesTheBakersOfItsRenderersWithIt) {
    // Declared outside the block so that the shader outlives the driver, and its baker pointer can
    // be checked after the driver is gone.
    boost::intrusive_ptr<shaderTest::CTestShader> shader;
    {
        SDriverHolder<CRecordingDriver> driver;
        shader = new shaderTest::CTestShader(11, "short-lived", {{"p", EVA_POSITION, 0}}, {});
        const u16 id = kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), "R", {},
                                                           {{"T", {{shader, detail::renderpass::SRenderState(), {}}}}});
        // Batching has to be on before the material is set, as that is the step that makes the
        // batch material and enters a baker in the map.
        driver->setOption(IVideoDriver::EO_BATCHING, true);
        driver->setMaterial(CMaterial::allocate(driver->getMaterialRendererManager()->get(id)), 0);
        ASSERT_TRUE(driver->getBatchMaterial());
        EXPECT_EQ(1u, BakerMap().size());
    }
    // A later driver with a shader of the same hash must not get a batch
    // material of the dead one's renderers.
    EXPECT_TRUE(BakerMap().empty());
    EXPECT_FALSE(shader->getBatchBaker());
}

} // namespace
} // namespace batchingTest

namespace batchingTest {
namespace {

// Draws reach no recording, so that what allocates is the batching alone.
class CCountingDriver : public CRecordingDriver {
public:
    using CRecordingDriver::CRecordingDriver;
    // Skips the base class, whose record of vertices and indices would allocate, and still returns
    // the primitive count that a real draw reports.
    u32 drawImpl(const CVertexStreams&, const CPrimitiveStream& primitives, CDriverBinding**) override {
        ++m_drawCount;
        return primitives.getPrimitiveCount();
    }
    // Left empty for the same reason: commits are not recorded either.
    void commitCurrentMaterial() override {}
    u32 m_drawCount = 0;
};

// Sprites (position, uv and colour, which the baker writes in one loop) drawn
// again and again from the same streams: after the first draw of a batch the
// driver repeats its bake without asking canBake or the plan again. Each case
// changes something between two draws of that run; the batch must come out
// as it does when every draw brings new streams, which the repeat never
// takes.
class RepeatedBatching : public BatchingFixture {
protected:
    // 12 bytes of position, 8 of uv and 4 of colour make the 24 that build() and the cases use as
    // stride.
    struct SSprite {
        f32 x, y, z;
        f32 u, v;
        SColor color;
    };
    struct SSpriteMesh {
        std::vector<SSprite> vertices;
        std::vector<u16> indices;
        boost::intrusive_ptr<IBuffer> vertexBuffer;
        boost::intrusive_ptr<IBuffer> indexBuffer;
        // Kept beside the stream set because a run with fresh streams builds a new set from it
        // before each draw; a case that edits a stream has to edit both.
        std::vector<SVertexStream> list;
        boost::intrusive_ptr<CVertexStreams> streams;
        CPrimitiveStream primitives;
    };
    // A plain function pointer, so the lambdas of the cases capture nothing, and data that has to
    // last beyond the call is static in them.
    typedef void (*TChange)(SSpriteMesh& mesh, IVideoDriver& driver);

    RepeatedBatching() {
        sprite = new shaderTest::CTestShader(
            8, "sprite", {{"inPosition", EVA_POSITION, 0}, {"inUV", EVA_TEXCOORD0, 1}, {"inColor", EVA_COLOR0, 2}},
            {{"uDiffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 255}});
        spriteRenderer = kvtest::makeRendererThroughProtocol(
            *manager(), "Sprites", {{"Diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 1}},
            {{"Solid", {{sprite, detail::renderpass::SRenderState(), {{"Diffuse", "uDiffuse"}}}}}});
    }
    ~RepeatedBatching() override {
        // The sprite member is gone by the time the base destructor runs, so the batching state
        // and the bakers are let go here, while this class still holds its shader.
        driver->setOption(IVideoDriver::EO_BATCHING, false);
        driver->releaseBatchingState();
        removeAllBatchBakers();
        sprite->releaseBatchBaker();
    }

    void build(SSpriteMesh& mesh) {
        // Every corner has its own colour, so a vertex written to the wrong place shows in the
        // comparison.
        mesh.vertices = {{0, 0, 0, 0, 0, SColor(255, 1, 2, 3)},
                         {1, 0, 0, 1, 0, SColor(255, 4, 5, 6)},
                         {1, 1, 0, 1, 1, SColor(255, 7, 8, 9)},
                         {0, 1, 0, 0, 1, SColor(255, 10, 11, 12)}};
        mesh.indices = {0, 1, 2, 0, 2, 3};
        mesh.vertexBuffer = driver->createBuffer(EBT_VERTEX, EBU_STATIC, (u32)(mesh.vertices.size() * 24),
                                                 mesh.vertices.data(), false);
        mesh.indexBuffer = driver->createBuffer(EBT_INDEX, EBU_STATIC, 12, mesh.indices.data(), false);
        mesh.list.clear();
        mesh.list.emplace_back(mesh.vertexBuffer, 0, EVA_POSITION, EVAVT_FLOAT, 3, 24);
        mesh.list.emplace_back(mesh.vertexBuffer, 12, EVA_TEXCOORD0, EVAVT_FLOAT, 2, 24);
        mesh.list.emplace_back(mesh.vertexBuffer, 20, EVA_COLOR0, EVAVT_UBYTE, 4, 24);
        mesh.streams = streamsOf(mesh.list);
        mesh.primitives = CPrimitiveStream(mesh.indexBuffer, 0, 6, 0, 4, EIT_16BIT, EPT_TRIANGLES);
    }
    static boost::intrusive_ptr<CVertexStreams> streamsOf(const std::vector<SVertexStream>& list) {
        return CVertexStreams::allocate(4, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0), 0,
                                        (u8)list.size(), list.data(), 0);
    }

    // Eight draws under transforms that move and turn (so that every element
    // of the world matrix counts, and a repeat must read the one set for
    // it), change made before the fifth; fresh: new streams for every draw.
    std::vector<SDraw> run(TChange change, bool fresh) {
        // The records of the run before would otherwise be returned together with this one's.
        driver->clearRecords();
        SSpriteMesh mesh;
        // Built anew for each run, so that the change made in one run does not reach the next.
        build(mesh);
        const boost::intrusive_ptr<CMaterial> m = CMaterial::allocate(manager()->get(spriteRenderer));
        batching(true);
        for (u32 i = 0; i < 8; ++i) {
            // Four draws come before the change, enough for the repeat to be in use when it
            // happens, and four follow it. It is made before the fresh streams are built, so they
            // take in an edited list.
            if (i == 4 && change)
                change(mesh, *driver);
            if (fresh)
                mesh.streams = streamsOf(mesh.list);
            core::matrix4 world;
            world.setRotationDegrees(core::vector3df(10.0f * (f32)i, 20.0f * (f32)i, 30.0f * (f32)i));
            world.setTranslation(core::vector3df(10.0f * (f32)i, 0, 0));
            driver->setTransform(ETS_WORLD, world);
            // Set again before each draw, as a caller would; the material is unchanged, so this
            // does not end the batch.
            driver->setMaterial(m, 0);
            driver->draw(*mesh.streams, mesh.primitives);
            // Without a repeat token both runs would take the full path and agree whatever the
            // repeat does, so the test first makes sure that there is one.
            if (i == 0 && !fresh) {
                EXPECT_NE(0u, sprite->getBatchBaker()->getRepeatToken()) << "the repeat is not exercised";
            }
        }
        driver->flush();
        batching(false);
        // The next run shares this driver and must not start under the last rotation.
        driver->setTransform(ETS_WORLD, core::matrix4());
        // Returns a copy, since the driver's own list is cleared by the next run.
        return draws();
    }
    const std::vector<SDraw>& draws() const { return driver->getDraws(); }

    boost::intrusive_ptr<shaderTest::CTestShader> sprite;
    u16 spriteRenderer = 0xFFFF;
};

TEST_F(RepeatedBatching, WritesWhatDrawsOfNewStreamsWrite) {
    struct SCase {
        const char* what;
        TChange change;
    };
    const SCase cases[] = {
        {"nothing changes", 0},
        {"the vertices are rewritten in place",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             // Writes into the buffer's memory directly, so neither the streams nor the buffer
             // object is told; the repeat has to read the vertices again each time. Corner 2
             // belongs to both triangles.
             SSprite* v = static_cast<SSprite*>(mesh.vertexBuffer->getData());
             v[2].y = 5;
             v[3].color = SColor(255, 90, 91, 92);
         }},
        {"the indices are rewritten in place",
         [](SSpriteMesh& mesh, IVideoDriver&) { static_cast<u16*>(mesh.indexBuffer->getData())[5] = 1; }},
        {"one triangle of the two is drawn", [](SSpriteMesh& mesh, IVideoDriver&) { mesh.primitives.setIndexCount(3); }},
        {"the vertex range moves",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             mesh.primitives.setVertexStart(1);
             mesh.primitives.setOffset(0);
         }},
        {"the index offset moves",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             // Six bytes skip three 16-bit indices, which leaves the second triangle, 0, 2, 3.
             mesh.primitives.setOffset(6);
             mesh.primitives.setIndexCount(3);
         }},
        {"the uv stream is pointed elsewhere",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             // The list serves the run with fresh streams, the live set the repeated run. At
             // offset 0 the uv reads the x and y of the position, so stale uv values would differ.
             mesh.list[1].setOffset(0);
             mesh.streams->begin()[1].setOffset(0);
         }},
        {"the vertex buffer shrinks below the draw",
         [](SSpriteMesh& mesh, IVideoDriver&) { mesh.vertexBuffer->reset(48, mesh.vertices.data(), false); }},
        {"the index buffer shrinks below the draw",
         [](SSpriteMesh& mesh, IVideoDriver&) { mesh.indexBuffer->reset(6, mesh.indices.data(), false); }},
        // No stream changes: only the buffers know.
        {"the vertices move to other memory",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             // Static, because the buffer is given this memory and the later draws read it after
             // the lambda has returned.
             static std::vector<SSprite> moved;
             moved = mesh.vertices;
             moved[1].x = 7;
             moved[2].color = SColor(255, 50, 51, 52);
             mesh.vertexBuffer->reset((u32)(moved.size() * 24), moved.data(), false);
         }},
        {"the indices move to other memory",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             // The same number of indices in another order, so that an index read from the old
             // memory gives a different list.
             static u16 moved[6] = {2, 1, 0, 3, 2, 0};
             mesh.indexBuffer->reset(12, moved, false);
         }},
        {"the vertex buffer is mapped by someone else",
         [](SSpriteMesh& mesh, IVideoDriver&) { mesh.vertexBuffer->map(EBRMA_CHEAPEST); }},
        {"the world transform is the identity",
         [](SSpriteMesh&, IVideoDriver& d) { d.setTransform(ETS_WORLD, core::matrix4()); }},
        // The index rewrite of a repeat takes the shape of the indices as the
        // bake before found it.
        {"the same indices become a triangle strip",
         [](SSpriteMesh& mesh, IVideoDriver&) { mesh.primitives.setPrimitiveType(EPT_TRIANGLE_STRIP); }},
        {"the primitives lose their index buffer",
         [](SSpriteMesh& mesh, IVideoDriver&) {
             // Without indices the count stands for vertices, so it becomes 4 to match the vertex
             // range.
             mesh.primitives.setIndexBuffer(boost::intrusive_ptr<IBuffer>());
             mesh.primitives.setIndexCount(4);
         }},
        {"another index buffer of other indices",
         [](SSpriteMesh& mesh, IVideoDriver& d) {
             static u16 other[6] = {3, 2, 1, 3, 1, 0};
             // Same size and type as the buffer it replaces, so the contents are what tells the
             // two apart.
             mesh.indexBuffer = d.createBuffer(EBT_INDEX, EBU_STATIC, 12, other, false);
             mesh.primitives.setIndexBuffer(mesh.indexBuffer);
         }},
    };
    for (const SCase& c : cases) {
        // Both runs make the same draws with the same change; the first may repeat its bake, while
        // the second brings new streams each time and so always takes the full path.
        const std::vector<SDraw> repeated = run(c.change, false);
        const std::vector<SDraw> expected = run(c.change, true);
        // Fatal on a mismatch, because the loop below indexes both lists by the same number.
        ASSERT_EQ(expected.size(), repeated.size()) << c.what;
        for (size_t d = 0; d < expected.size(); ++d) {
            EXPECT_EQ(expected[d].indexCount, repeated[d].indexCount) << c.what;
            EXPECT_EQ(expected[d].streamVertexCount, repeated[d].streamVertexCount) << c.what;
            EXPECT_EQ(expected[d].indices, repeated[d].indices) << c.what;
            EXPECT_EQ(expected[d].positions, repeated[d].positions) << c.what;
            EXPECT_EQ(expected[d].texCoords, repeated[d].texCoords) << c.what;
            EXPECT_EQ(expected[d].colors, repeated[d].colors) << c.what;
        }
    }
}

// The fixture with the counting driver, so that the recording of draws does not show up in the
// allocation count.
class SteadyBatching : public BatchingFixtureOf<CCountingDriver> {};

// A frame of 1,000 quads under moving world transforms, in runs of two
// materials that cannot share a batch: it fills and flushes append buffers
// round the ring and lays them out again at every change. Once the first
// frame has made the batch renderer and the plans, later frames must not
// reach the allocator.
TEST_F(SteadyBatching, FramesAfterTheFirstAllocateNothing) {
    batching(true);
    const boost::intrusive_ptr<CMaterial> materials[2] = {material(SColor(255, 1, 2, 3)),
                                                          material(SColor(255, 4, 5, 6))};
    // Three meshes made once, before any counting, as building one allocates vectors and buffers.
    SMesh quads[3];
    for (u32 i = 0; i < 3; ++i)
        makeQuad(quads[i], *driver, 10.0f * (f32)i);
    auto frame = [&] {
        for (u32 i = 0; i < 1000; ++i) {
            core::matrix4 world;
            world.setTranslation(core::vector3df(0, (f32)i, 0));
            driver->setTransform(ETS_WORLD, world);
            // Runs of 300 draws: 0 to 299 use the first material, 300 to 599 the second, 600 to
            // 899 the first again and the last 100 the second.
            driver->setMaterial(materials[(i / 300) % 2], 0);
            driver->draw(*quads[i % 3].streams, quads[i % 3].primitives);
        }
        // Ends the frame with nothing pending, so the next one starts from an empty batch and
        // gives the same draws.
        driver->flush();
    };
    frame();
    // The four material runs alone would account for four draws; a higher count shows that a
    // buffer also filled up within a run.
    const u32 firstFrameDraws = driver->m_drawCount;
    int allocations = 0;
    {
        // Counts while it is in scope. The result is copied out and compared after the block, so
        // that nothing the test framework allocates is counted.
        const kvtest::CAllocationCounter counter;
        frame();
        frame();
        allocations = counter.allocations();
    }
    EXPECT_EQ(0, allocations);
    // A run of 300 quads overflows a 32 KB append buffer (227 quads of this
    // layout), so every run is more than one draw.
    EXPECT_LT(4u, firstFrameDraws);
    // All three frames give the same number of draws, so the later two did the full work and did
    // not merely stay quiet.
    EXPECT_EQ(3 * firstFrameDraws, driver->m_drawCount);
}

} // namespace
} // namespace batchingTest
