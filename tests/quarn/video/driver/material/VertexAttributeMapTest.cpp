/*
 * Checks how vertex attributes are mapped to stream indices, first in a single map and then in a
 * container with one map slot per render pass of a material renderer. A map is filled from a
 * stream set, either attribute by attribute or through pairs that redirect one attribute to the
 * stream of another, and 0xFF marks an attribute without a stream. The last test follows reference
 * counts through shallow and deep clones to show who owns the maps.
 */
#include "support/CCaptureLogger.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

boost::intrusive_ptr<const CVertexStreams> makeStreams(std::initializer_list<E_VERTEX_ATTRIBUTE> attributes) {
    u32 mask = 0;
    // The mask drops the order of the list, so stream indices follow the attribute order and not
    // the order in which a test names them.
    for (E_VERTEX_ATTRIBUTE attribute : attributes)
        mask |= getVertexAttributeBit(attribute);
    return CVertexStreams::allocate(mask);
}

class VertexAttributeMap : public ::testing::Test {
protected:
    SEngineScope engine;
};

TEST_F(VertexAttributeMap, StreamsMapToTheirOwnAttributes) {
    // Streams are kept in attribute order: Position, TexCoord0, Normal.
    const CVertexAttributeMap map(makeStreams({EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0}));
    for (u32 a = 0; a < EVA_COUNT; ++a) {
        const u8 expected = a == EVA_POSITION ? 0 : a == EVA_TEXCOORD0 ? 1 : a == EVA_NORMAL ? 2 : 0xFF;
        EXPECT_EQ(expected, map.getStreamIndex(a)) << a;
    }
    // A null stream set is accepted and leaves attributes unmapped, and EVA_UNKNOWN is answered
    // with 0xFF as well.
    EXPECT_EQ(0xFF, CVertexAttributeMap(boost::intrusive_ptr<const CVertexStreams>()).getStreamIndex(EVA_POSITION));
    EXPECT_EQ(0xFF, map.getStreamIndex(EVA_UNKNOWN));
}

TEST_F(VertexAttributeMap, PairsSearchTheSet) {
    // The streams are Position 0, TexCoord1 1 and Normal 2. In each pair the first value is the
    // attribute to map and the second is the attribute whose stream it takes.
    boost::intrusive_ptr<const CVertexStreams> streams = makeStreams({EVA_POSITION, EVA_TEXCOORD1, EVA_NORMAL});
    // Both take the TexCoord1 stream; the second search starts where the first found it.
    const u8 sequentialPairs[] = {EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_TEXCOORD1, EVA_TEXCOORD1};
    const CVertexAttributeMap both(streams, 2, sequentialPairs, true);
    EXPECT_EQ(1, both.getStreamIndex(EVA_TEXCOORD0));
    EXPECT_EQ(1, both.getStreamIndex(EVA_TEXCOORD1));
    // Sequential: after TexCoord1 (stream 1) a search for Position finds nothing.
    const u8 backwards[] = {EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_COLOR0, EVA_POSITION, EVA_COLOR1, EVA_NORMAL};
    // The failed search for Position does not use up the remaining streams: the next pair still
    // finds Normal at 2. Searching from the start instead gives Color0 stream 0.
    const CVertexAttributeMap sequential(streams, 3, backwards, true);
    EXPECT_EQ(0xFF, sequential.getStreamIndex(EVA_COLOR0));
    EXPECT_EQ(2, sequential.getStreamIndex(EVA_COLOR1));
    const CVertexAttributeMap fromStart(streams, 3, backwards, false);
    EXPECT_EQ(0, fromStart.getStreamIndex(EVA_COLOR0));

    // A missing attribute leaves the index as the constructor set it.
    CVertexAttributeMap map(streams);
    const u8 missing[] = {EVA_NORMAL, EVA_TANGENT0};
    map.set(streams, 1, missing, false);
    EXPECT_EQ(2, map.getStreamIndex(EVA_NORMAL));
    // Pairs come from asset files: one naming no attribute is skipped.
    CCaptureLogger log(ELL_WARNING);
    const u8 hostile[] = {200, EVA_POSITION, EVA_COLOR0, EVA_POSITION};
    // The count is in pairs, not bytes. The bad first pair does not stop the call, so Color0 still
    // gets Position's stream 0.
    map.set(streams, 2, hostile, false);
    EXPECT_TRUE(log.contains("names no attribute"));
    EXPECT_EQ(0, map.getStreamIndex(EVA_COLOR0));
}

TEST_F(VertexAttributeMap, CopiesKeepTheirOwnCount) {
    boost::intrusive_ptr<CVertexAttributeMap> map(new CVertexAttributeMap(makeStreams({EVA_POSITION})));
    CVertexAttributeMap copy(*map);
    // The source is held by a pointer and has a count of one; a copy that took over that count
    // would be wrong from the start, as nothing points to it yet.
    EXPECT_EQ(0, copy.getReferenceCount());
    EXPECT_EQ(0, copy.getStreamIndex(EVA_POSITION));
    CVertexAttributeMap indices(copy.getIndices());
    indices = CVertexAttributeMap(boost::intrusive_ptr<const CVertexStreams>());
    EXPECT_EQ(0xFF, indices.getStreamIndex(EVA_POSITION));
}

TEST_F(VertexAttributeMap, MaterialMapHoldsOneMapPerPass) {
    const detail::renderpass::SRenderState state;
    SFixedShaders shaders = makeFixedShaders();
    boost::intrusive_ptr<CMaterialRenderer> renderer = makeRenderer(
        "TwoThree", fixedLayout(),
        {{"Two", {{shaders.first, state, {}}, {shaders.first, state, {}}}},
         {"Three", {{shaders.first, state, {}}, {shaders.first, state, {}}, {shaders.second, state, {}}}}});
    EXPECT_EQ(5, CMaterialVertexAttributeMap::totalMapCount(*renderer));
    EXPECT_EQ(0, CMaterialVertexAttributeMap::totalMapCount(*makeParameterRenderer(fixedLayout())));

    boost::intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(renderer);
    EXPECT_EQ(1, maps->getReferenceCount());
    EXPECT_EQ(5, maps->getMapCount());
    boost::intrusive_ptr<CVertexAttributeMap> last(new CVertexAttributeMap(makeStreams({EVA_POSITION})));
    // Technique 1 starts after the two passes of technique 0, so its pass 2 has the flat index 2 +
    // 2 = 4. Slots that were not set stay null.
    maps->set(1, 2, last);
    EXPECT_EQ(last, maps->getByIndex(4));
    EXPECT_FALSE(maps->get(0, 1));

    boost::intrusive_ptr<CMaterialVertexAttributeMap> shallow = maps->clone(false);
    EXPECT_EQ(3, last->getReferenceCount()); // ours, the source's, the clone's
    // The clone has its own slots but shares the maps in them, so clearing its slot drops one
    // reference and leaves the source's slot alone.
    shallow->set(1, 2, boost::intrusive_ptr<CVertexAttributeMap>());
    EXPECT_EQ(last, maps->get(1, 2));
    EXPECT_EQ(2, last->getReferenceCount());
    boost::intrusive_ptr<CMaterialVertexAttributeMap> deep = maps->clone(true);
    EXPECT_NE(last, deep->get(1, 2));
    EXPECT_EQ(0, deep->get(1, 2)->getStreamIndex(EVA_POSITION));
    // The deep clone is still alive here, so a count of one proves that it holds copies and no
    // reference to the original map.
    maps.reset();
    EXPECT_EQ(1, last->getReferenceCount());

    boost::intrusive_ptr<CMaterialVertexAttributeMap> built =
        CMaterialVertexAttributeMap::allocate(renderer, makeStreams({EVA_POSITION, EVA_NORMAL}));
    for (u16 i = 0; i < built->getMapCount(); ++i)
        EXPECT_EQ(1, built->getByIndex(i)->getStreamIndex(EVA_NORMAL)) << i;
}

} // namespace
