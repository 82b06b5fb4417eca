// Batch mesh archives: archives laid out by the fixture writer load into the
// records they describe, what the mesh saves is byte for byte what the
// writer lays out (in both byte orders, with and without the streaming
// offsets) and loads back, and malformed archives are refused whole with
// the entry and record named.
#include "quarn/scene/CBatchMesh.h"

#include "BatchMeshSupport.h"
#include "SceneNodeFixture.h"

#include "support/CCaptureLogger.h"
#include "writers/BatchArchiveWriter.h"

#include "quarn/core/quarnPools.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/fileFactories.h"

#include <functional>
#include <set>

namespace quarn {
namespace scene {
namespace {

using test::MaterialPtr;
typedef std::vector<unsigned char> Bytes;
typedef core::vector3df V3;

// Hands out materials by list position and notes each request, so a test can check which indices
// load asked for. An index past the list gives an empty pointer, which produces the unknown
// material case.
class CListedMaterials : public IBatchMaterialSource {
public:
    boost::intrusive_ptr<video::CMaterial> getBatchMaterial(u16 index) override {
        asked.push_back(index);
        return index < list.size() ? list[index] : MaterialPtr();
    }
    std::vector<MaterialPtr> list;
    std::vector<u16> asked;
};

// Reads one member of an archive whole. A missing member and an empty one both give an empty
// vector, so where the difference matters hasEntry has to be asked.
Bytes entryOf(const Bytes& archive, const char* name) {
    io::IReadFile* file = io::createMemoryReadFile(archive.data(), static_cast<long>(archive.size()), "a.zip", false);
    io::IReadFile* member = io::createZipMemberReadFile(file, name);
    Bytes bytes;
    if (member) {
        bytes.resize(static_cast<size_t>(member->getSize()));
        member->read(bytes.data(), static_cast<u32>(bytes.size()));
        member->drop();
    }
    file->drop();
    return bytes;
}

bool hasEntry(const Bytes& archive, const char* name) {
    io::IReadFile* file = io::createMemoryReadFile(archive.data(), static_cast<long>(archive.size()), "a.zip", false);
    io::IReadFile* member = io::createZipMemberReadFile(file, name);
    if (member)
        member->drop();
    file->drop();
    // The reference is already dropped, so the pointer is only compared here and must not be
    // followed.
    return member != 0;
}

class BatchMeshArchiveTest : public test::SceneNodeTest {
protected:
    BatchMeshArchiveTest() {
        m_materials.list = {material(false), material(true)};
        // The sample must carry this build's record size, since saved entries are compared with it
        // byte for byte.
        m_sample.segmentStride = sizeof(CBatchMesh::SSegment);
    }

    bool load(CBatchMesh& mesh, const Bytes& archive, IBatchMaterialSource* materials) {
        io::IReadFile* file =
            io::createMemoryReadFile(archive.data(), static_cast<long>(archive.size()), "batches.zip", false);
        const bool loaded = mesh.load(file, m_driver.get(), materials);
        file->drop();
        return loaded;
    }
    // EXPECT is used because a fatal ASSERT cannot return from a function that has a result. A
    // failed save is reported, and whatever was written is still handed back.
    Bytes save(const CBatchMesh& mesh, os::E_ENDIAN order, bool streaming) {
        io::CMemoryWriteFile out;
        EXPECT_TRUE(mesh.save(&out, m_driver.get(), order, false, streaming));
        return Bytes(out.getBuffer(), out.getBuffer() + out.getBufferSize());
    }

    CListedMaterials m_materials;
    kvwriters::SBatchArchive m_sample = kvwriters::sampleBatchArchive();
};

TEST_F(BatchMeshArchiveTest, WrittenArchiveLoadsIntoItsRecordsInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        m_sample.bigEndian = big;
        // Tied to the byte order, so two runs cover both settings: little-endian without streaming
        // offsets and big-endian with them.
        m_sample.streaming = big;
        m_materials.asked.clear();
        boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        ASSERT_TRUE(load(*mesh, kvwriters::writeBatchArchive(m_sample), &m_materials));
        // One request per batch, in batch order; the list was cleared above so that the runs do
        // not add up.
        EXPECT_EQ(std::vector<u16>({0, 1}), m_materials.asked);
        ASSERT_EQ(2u, mesh->getMeshBufferCount());
        ASSERT_EQ(3u, mesh->getSegmentCount());
        EXPECT_EQ(core::aabbox3df(-2, 0, 10, 6, 1, 10), mesh->getStaticBoundingBox());
        EXPECT_EQ(m_materials.list[1], mesh->getMaterial(1));
        EXPECT_EQ(0, mesh->getMaterialVertexAttributeMap(0)->get(0, 0)->getStreamIndex(video::EVA_POSITION));
        EXPECT_EQ(255, mesh->getMaterialVertexAttributeMap(0)->get(0, 0)->getStreamIndex(video::EVA_NORMAL));
        EXPECT_EQ(2, mesh->getBatches()[0].staticSegmentCount);
        EXPECT_EQ(2, mesh->getBatches()[1].firstSegment);

        for (u32 i = 0; i < 3; ++i) {
            const CBatchMesh::SSegment& s = mesh->getSegment(i);
            // Maps the mesh's flat slots back to the description: slots 0 and 1 are the two
            // segments of batch 0, slot 2 is the single segment of batch 1.
            const kvwriters::SBatchArchiveSegment& w = m_sample.batches[i < 2 ? 0 : 1].segments[i < 2 ? i : 0];
            SCOPED_TRACE(i);
            EXPECT_EQ(w.index, s.index);
            EXPECT_EQ(i < 2 ? 0u : 1u, s.getBatch());
            EXPECT_EQ(w.indexStart, s.indexStart);
            EXPECT_EQ(w.indexEnd, s.indexEnd);
            EXPECT_EQ(w.vertexEnd, s.vertexEnd);
            EXPECT_EQ(w.enabled, s.enabled);
            EXPECT_EQ(w.renderingLayer, s.renderingLayer);
            ASSERT_TRUE(s.boundingBox);
            // After load each record owns its box. This changes with sort, as
            // PooledBoxesGoBackToThePool shows.
            EXPECT_TRUE(s.ownsBoundingBox);
            EXPECT_EQ(core::aabbox3df(w.box[0], w.box[1], w.box[2], w.box[3], w.box[4], w.box[5]), *s.boundingBox);
        }
        // The geometry: the second segment's triangle, and the second batch's colours.
        EXPECT_EQ(std::vector<core::vector3df>({V3(5, 0, 10), V3(6, 0, 10), V3(5, 1, 10)}),
                  test::trianglePositions(*mesh->getMeshBuffer(0), 6, 9));
        EXPECT_TRUE(mesh->getMeshBuffer(1)->getVertexStreams()->getStream(video::EVA_COLOR0)->getBuffer());
        // The overall box is still marked dirty after load, so the call that follows must not hand
        // out an outdated one.
        EXPECT_TRUE(mesh->isBoundingBoxDirty());
        EXPECT_EQ(core::aabbox3df(-2, 0, 10, 6, 1, 10), mesh->getBoundingBox());
    }
}

TEST_F(BatchMeshArchiveTest, SavedArchiveIsTheWritersLayoutAndLoadsBack) {
    // The mesh is read while the description still has its own material indices; one is altered
    // only afterwards, to match what save writes.
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    ASSERT_TRUE(load(*mesh, kvwriters::writeBatchArchive(m_sample), &m_materials));
    // save writes 0 as every material index.
    m_sample.batches[1].materialIndex = 0;
    const char* const names[] = {"header.bin", "segments_table.bin", "segment_streaming_info.bin", "batch_info.bin",
                                 "segments_info.bin", "batch_data.bin"};
    for (os::E_ENDIAN order : {os::EE_NATIVE, os::EE_BIG, os::EE_LITTLE})
        for (bool streaming : {false, true}) {
            SCOPED_TRACE(testing::Message() << "order " << order << (streaming ? ", streaming" : ""));
            // Only EE_BIG expects big-endian bytes. Native output is compared with the
            // little-endian layout, so the test counts on a little-endian host.
            m_sample.bigEndian = order == os::EE_BIG;
            m_sample.streaming = streaming;
            const Bytes saved = save(*mesh, order, streaming);
            const kvwriters::ZipEntries expected = kvwriters::batchArchiveEntries(m_sample);
            EXPECT_EQ(streaming, hasEntry(saved, "segment_streaming_info.bin"));
            // Entries are compared by content, not the zip files as a whole. As entryOf gives
            // nothing for a missing entry, an absent one would match an empty expected one; the
            // loop over names catches that.
            for (const auto& entry : expected)
                EXPECT_EQ(entry.second, entryOf(saved, entry.first.c_str())) << entry.first;
            // Comparing name with names[2] compares addresses, which works because name is copied
            // from that very array. Only this entry may be absent, and only without streaming.
            for (const char* name : names)
                EXPECT_TRUE(hasEntry(saved, name) || (!streaming && name == names[2])) << name;

            const Bytes header = entryOf(saved, "header.bin");
            ASSERT_EQ(44u, header.size());
            // The fourth byte tells the byte order, 1 for big-endian. Being a single byte, it can
            // be read before the order is known.
            EXPECT_EQ(Bytes({'B', 'A', 'T', u8(order == os::EE_BIG ? 1 : 0)}), Bytes(header.begin(), header.begin() + 4));
            // The batch count is the word at byte 32: two batches read 00 00 00 02 in big-endian
            // and 02 00 00 00 in little-endian.
            const Bytes batchCount(header.begin() + 32, header.begin() + 36);
            EXPECT_EQ(order == os::EE_BIG ? Bytes({0, 0, 0, 2}) : Bytes({2, 0, 0, 0}), batchCount);

            // A new mesh is used so that nothing left from the first can hide a lost field.
            // Materials are not compared, because the saved indices are all 0.
            boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
            ASSERT_TRUE(load(*back, saved, &m_materials));
            ASSERT_EQ(3u, back->getSegmentCount());
            for (u32 i = 0; i < 3; ++i) {
                EXPECT_EQ(mesh->getSegment(i).indexEnd, back->getSegment(i).indexEnd);
                EXPECT_EQ(mesh->getSegment(i).renderingLayer, back->getSegment(i).renderingLayer);
                EXPECT_EQ(*mesh->getSegment(i).boundingBox, *back->getSegment(i).boundingBox);
            }
            // Indices 0 up to 9 span both segments of batch 0, three triangles in all.
            EXPECT_EQ(test::trianglePositions(*mesh->getMeshBuffer(0), 0, 9),
                      test::trianglePositions(*back->getMeshBuffer(0), 0, 9));
        }
}

TEST_F(BatchMeshArchiveTest, CompiledMeshRoundTripsThroughItsArchive) {
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    // Two quads here and one in the next batch give the three segments compared at the end.
    test::addQuadBatch(*mesh, *m_driver, {V3(0, 0, 10), V3(4, 0, 10)}, m_materials.list[0], 2);
    test::addQuadBatch(*mesh, *m_driver, {V3(0, 8, 10)}, m_materials.list[0], -1);
    // The order matters: sort hands the static records the mesh's own boxes, so these are set up
    // after it, and the overall box is brought up to date last, before saving.
    mesh->sort(m_driver.get());
    mesh->initStaticSegmentBoundingBoxes();
    mesh->updateBoundingBox();
    const Bytes saved = save(*mesh, os::EE_BIG, true);
    // An empty mesh: a header of no batches, an empty table, three empty record entries.
    const Bytes empty = save(*boost::intrusive_ptr<CBatchMesh>(new CBatchMesh()), os::EE_NATIVE, false);
    EXPECT_EQ(0u, entryOf(empty, "segments_table.bin").size());
    // Sizes cannot be negative, so a sum of 0 means that all three entries are empty.
    EXPECT_EQ(0u, entryOf(empty, "batch_info.bin").size() + entryOf(empty, "segments_info.bin").size() +
                      entryOf(empty, "batch_data.bin").size());
    EXPECT_EQ(0, entryOf(empty, "header.bin")[32]);

    boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
    ASSERT_TRUE(load(*back, saved, &m_materials));
    EXPECT_EQ(mesh->getStaticBoundingBox(), back->getStaticBoundingBox());
    EXPECT_EQ(mesh->getBoundingBox(), back->getBoundingBox());
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(i, back->getSegment(i).index) << "every record at the slot its index names";
        EXPECT_EQ(mesh->getSegment(i).vertexStart, back->getSegment(i).vertexStart);
        EXPECT_EQ(*mesh->getSegment(i).boundingBox, *back->getSegment(i).boundingBox);
    }
}

TEST_F(BatchMeshArchiveTest, PooledBoxesGoBackToThePool) {
    // Boxes are recognised by address, not by value. A set is used because the pool may hand the
    // same boxes out in another order.
    std::set<core::aabbox3df*> pooled;
    {
        boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        ASSERT_TRUE(load(*mesh, kvwriters::writeBatchArchive(m_sample), &m_materials));
        for (u32 i = 0; i < 3; ++i)
            pooled.insert(mesh->getSegment(i).boundingBox);
        // sort hands the static records the mesh's own boxes.
        mesh->sort(m_driver.get());
        // The records now point at boxes they do not own, so the pooled ones must have been given
        // back when sort replaced them; the mesh's destructor can no longer reach them through the
        // records.
        for (u32 i = 0; i < 3; ++i)
            EXPECT_FALSE(mesh->getSegment(i).ownsBoundingBox);
    }
    // Had a box leaked, the pool would have to supply another address. Had one been given back
    // twice, the same address could come out twice and leave fewer than three in the set.
    std::set<core::aabbox3df*> reused;
    for (int i = 0; i < 3; ++i)
        reused.insert(memory::Aabbox3dfPool().construct());
    EXPECT_EQ(pooled, reused) << "the three boxes were given back";
    for (core::aabbox3df* box : reused)
        memory::Aabbox3dfPool().destroy(box);
    {
        // There is no sort this time, so the records still own their boxes and giving them back
        // falls to the mesh's destructor.
        boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
        ASSERT_TRUE(load(*mesh, kvwriters::writeBatchArchive(m_sample), &m_materials));
    }
    reused.clear();
    for (int i = 0; i < 3; ++i)
        reused.insert(memory::Aabbox3dfPool().construct());
    // The addresses are still those of the first block: the second load is expected to have drawn
    // the same three boxes from the pool.
    EXPECT_EQ(pooled, reused) << "destroying a loaded mesh gives its boxes back";
    for (core::aabbox3df* box : reused)
        memory::Aabbox3dfPool().destroy(box);
}

// Damages one part of the sample archive.
struct SDamage {
    const char* what;
    // Runs before the archive is laid out, for wrong values in an otherwise well-formed archive.
    std::function<void(kvwriters::SBatchArchive&)> description;
    // Runs on the finished entries, for missing ones and for cut or altered bytes.
    std::function<void(kvwriters::ZipEntries&)> entries;
    // Text the last log line must contain, with the record number where the fault lies in a single
    // record.
    const char* logged;
};

// A name that matches nothing changes nothing and gives no message; the case would then fail
// because the undamaged archive loads.
void setEntry(kvwriters::ZipEntries& entries, const std::string& name, const std::function<void(Bytes&)>& change) {
    for (auto& entry : entries)
        if (entry.first == name)
            change(entry.second);
}

TEST_F(BatchMeshArchiveTest, MalformedArchivesAreRefusedWholeWithTheRecordNamed) {
    typedef kvwriters::SBatchArchive A;
    typedef kvwriters::ZipEntries E;
    // These do nothing, but each case needs both functions: calling an empty std::function throws.
    const auto none = [](A&) {};
    const auto same = [](E&) {};
    // A batch_info.bin record is 12 bytes plus its attribute data, 30 bytes for batch 0, so record
    // 1 starts at 42. Changing that byte spoils its mark, and cutting at 12 + 30 + 12 + 10 = 64
    // leaves 10 of its attribute bytes. The header's counts are little-endian words at 32 and 36:
    // a 1 in byte 34 turns 2 batches into 65538, and a 1 in byte 38 turns 3 segments into 65539.
    // The batch data is the last entry, so pop_back removes it.
    const SDamage cases[] = {
        {"not an archive", none, [](E& e) { e.clear(); }, "header.bin: entry missing"},
        {"no batch data", none, [](E& e) { e.pop_back(); }, "batch_data.bin: entry missing"},
        {"short header", none, [](E& e) { setEntry(e, "header.bin", [](Bytes& b) { b.resize(40); }); },
         "header.bin: shorter than 44 bytes"},
        {"batch count beyond 16 bits", none,
         [](E& e) { setEntry(e, "header.bin", [](Bytes& b) { b[34] = 1; }); }, "batch count exceeds 65535"},
        {"segment count beyond 16 bits", none,
         [](E& e) { setEntry(e, "header.bin", [](Bytes& b) { b[38] = 1; }); }, "segment count exceeds 65535"},
        {"segment count past the table", none,
         [](E& e) { setEntry(e, "segments_table.bin", [](Bytes& b) { b.resize(20); }); },
         "segments_table.bin: segment count past the end of the entry"},
        {"table names a missing batch", [](A& a) { a.table[2].first = 7; }, same,
         "segments_table.bin, record 2: batch past the batch count"},
        {"batch count past the batch records", none,
         [](E& e) { setEntry(e, "batch_info.bin", [](Bytes& b) { b.resize(20); }); },
         "batch_info.bin: batch count past the end of the entry"},
        {"attribute data cut short", none,
         [](E& e) { setEntry(e, "batch_info.bin", [](Bytes& b) { b.resize(12 + 30 + 12 + 10); }); },
         "batch_info.bin, record 1: attribute data past the end of the entry"},
        {"segment records cut short", none,
         [](E& e) { setEntry(e, "segments_info.bin", [](Bytes& b) { b.resize(100); }); },
         "segments_info.bin: segment count past the end of the entry"},
        {"batch record without its mark", none,
         [](E& e) { setEntry(e, "batch_info.bin", [](Bytes& b) { b[12 + 30] = 'X'; }); },
         "batch_info.bin, record 1: batch record without its mark"},
        {"more static segments than segments", [](A& a) { a.batches[1].staticSegmentCount = 2; }, same,
         "batch_info.bin, record 1: more static segments than segments"},
        {"attributes for another renderer", [](A& a) { a.batches[0].attributes.resize(60, 255); }, same,
         "batch_info.bin, record 0: attribute data does not match the material's passes"},
        {"unknown material", [](A& a) { a.batches[1].materialIndex = 9; }, same,
         "batch_info.bin, record 1: material not found"},
        {"segments past the segment count", [](A& a) { a.batches[1].segments[0].index = 3; }, same,
         "segments_info.bin, record 1: batch's segments past the segment count"},
        {"ranges out of order", [](A& a) { a.batches[0].segments[1].indexEnd = 10; }, same,
         "segments_info.bin, record 1: segment ranges out of order"},
        {"ranges past the geometry", [](A& a) { a.batches[0].segments[1].vertexEnd = a.batches[0].segments[1].vertexLimit = 9; },
         same, "segments_info.bin, record 1: segment ranges past its batch's geometry"},
        {"record not matching the table", [](A& a) { a.table[0].second = 1, a.table[1].second = 0; }, same,
         "segments_info.bin, record 0: segment does not match its table entry"},
        {"index value past the vertices", [](A& a) { a.batches[0].indices[4] = 7; }, same,
         "batch_data.bin, record 0: index value past the batch's vertices"},
        {"mesh buffer cut short", none,
         [](E& e) { setEntry(e, "batch_data.bin", [](Bytes& b) { b.resize(b.size() - 4); }); },
         "batch_data.bin, record 1: mesh buffer cannot be read"},
        {"two batches on one slot", [](A& a) { a.batches[1].segments[0].index = 1; }, same,
         "segments_info.bin, record 1: segment slot filled twice"},
        {"record away from its slot", [](A& a) {
             // Swaps slots 1 and 2 between the batches. Each slot is still filled once and the
             // table agrees, so only one rule is broken: record 1, the second of batch 0, names
             // slot 2 instead of its own slot 1.
             a.batches[0].segments[1].index = 2;
             a.batches[1].segments[0].index = 1;
             // One pair for each slot, the batch and the segment within it: slot 1 now belongs to
             // batch 1 and slot 2 to the second segment of batch 0.
             a.table = {{0, 0}, {1, 0}, {0, 1}};
         },
         same, "segments_info.bin, record 1: segment index is not its slot"},
    };
    const Bytes good = kvwriters::writeBatchArchive(m_sample);
    // One mesh serves all cases. It is filled from the good archive first, so that a refused load
    // has content it could spoil.
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    ASSERT_TRUE(load(*mesh, good, &m_materials));
    for (const SDamage& c : cases) {
        SCOPED_TRACE(c.what);
        kvwriters::SBatchArchive description = m_sample;
        // The steps cannot change places: the description must be altered before the entries are
        // laid out from it, and the bytes can be altered only afterwards.
        c.description(description);
        kvwriters::ZipEntries entries = kvwriters::batchArchiveEntries(description);
        c.entries(entries);
        CCaptureLogger log;
        EXPECT_FALSE(load(*mesh, kvwriters::writeStoredZip(entries), &m_materials));
        // The archive's refusal is the last line (a mesh-buffer record logs its own cause first).
        ASSERT_FALSE(log.entries().empty());
        EXPECT_NE(std::string::npos, log.entries().back().text.find(c.logged)) << log.entries().back().text;
        // A load that cleared or partly filled the mesh before it found the fault could show here
        // as a count other than 3 segments and 2 buffers.
        EXPECT_EQ(3u, mesh->getSegmentCount()) << "the mesh keeps what it held";
        EXPECT_EQ(2u, mesh->getMeshBufferCount());
    }
    CCaptureLogger log;
    // The same archive loaded above, so the refusal comes from the null material source alone.
    EXPECT_FALSE(load(*mesh, good, 0));
    EXPECT_TRUE(log.contains("no material source", ELL_ERROR));
}

} // namespace
} // namespace scene
} // namespace quarn
