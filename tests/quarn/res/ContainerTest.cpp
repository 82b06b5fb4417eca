/*
 * Checks that a packed resource image opens only when its layout holds together, and that its
 * stored values then lead to the right bytes. A writer lays out records, strings and chunks as a
 * byte vector; the tests open it through load or the in-place view, then follow values with
 * resolve and getString. Sound images cover chunks, both bases and dependencies served from a map.
 * The later tests damage one part of a sound image and compare the error code and the log line.
 * Header words are addressed by byte position, and the offset table starts at 60.
 */
#include "quarn/res/CContainer.h"

#include "support/CCaptureLogger.h"
#include "quarn/core/byteOrder.h"
#include "quarn/io/fileFactories.h"
#include "writers/ResContainerWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::res;
using kvwriters::ResContainerWriter;

namespace {

typedef std::vector<unsigned char> Bytes;

// The local reference to the reader is dropped whatever load returned, so the container handed
// back has to work without the caller keeping a file. On refusal the pointer is empty and error,
// if given, holds the reason.
boost::intrusive_ptr<CContainer> loadBytes(const Bytes& bytes, IDependencyLoader* loader = 0,
                                           E_CONTAINER_ERROR* error = 0) {
    io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "test.bres", false);
    boost::intrusive_ptr<CContainer> c = CContainer::load(file, loader, error);
    file->drop();
    return c;
}

u32 read32(const u8* p) { return core::readLE32(p); }

// A root of three words: a pointer to a second record, a string, a value;
// the second record points back at the root.
struct SSmallImage {
    ResContainerWriter w;
    // Offsets in the writer's data area, not file positions; filePositionOfData converts them for
    // a built image.
    u32 root, second;
    SSmallImage() {
        root = w.add(12);
        second = w.add(8);
        // Three words go in through pointer and so become slots: root + 0, root + 4 and second +
        // 4. The put32 words stay plain numbers, which makes the slot count 3.
        w.pointer(root + 0, ResContainerWriter::data(second));
        w.pointer(root + 4, w.string("hello"));
        w.put32(root + 8, 0xC0FFEE);
        w.put32(second + 0, 77);
        w.pointer(second + 4, ResContainerWriter::data(root));
        w.setRoot(root);
    }
};

// Serves named containers and records the order they were asked for.
class CMapLoader : public IDependencyLoader {
public:
    std::map<std::string, Bytes> files;
    std::vector<std::string> asked;
    boost::intrusive_ptr<CContainer> loadDependency(const char* name) override {
        // Recorded before the lookup, so a name that is not found still counts as asked for.
        asked.push_back(name);
        auto it = files.find(name);
        // A known name is opened without a loader, so a dependency's own dependency would not be
        // served.
        return it == files.end() ? boost::intrusive_ptr<CContainer>() : loadBytes(it->second);
    }
};

} // namespace

TEST(Container, ChunklessFileKeepsAllButTableAndTrailerAndResolvesEverySlot) {
    SSmallImage image;
    image.w.setTrailer(Bytes(12, 0xAB));
    const Bytes file = image.w.build();
    boost::intrusive_ptr<CContainer> c = loadBytes(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getSlotCount(), 3u);
    // The table holds the root and three slots, 4 * 4 = 16 bytes, and the trailer takes 12, so the
    // image kept is 28 bytes smaller than the file.
    EXPECT_EQ(c->getImageSize(), file.size() - 4 * (1 + c->getSlotCount()) - 12);
    EXPECT_EQ(c->getTrailerSize(), 12u);

    const u8* root = c->resolve(c->getRoot(), 12);
    ASSERT_TRUE(root);
    const u8* second = c->resolve(read32(root), 8);
    ASSERT_TRUE(second);
    EXPECT_EQ(read32(second), 77u);
    // Following the back pointer must end at the very address the walk began with, not at an equal
    // copy.
    EXPECT_EQ(c->resolve(read32(second + 4), 12), root);
    EXPECT_STREQ(c->getString(read32(root + 4)), "hello");
    EXPECT_EQ(read32(root + 8), 0xC0FFEEu);
    // The back pointer's value is the root's stored position, so + 4 names the root's string slot
    // and + 8 its plain 0xC0FFEE word.
    EXPECT_TRUE(c->isSlot(read32(second + 4) + 4));
    EXPECT_FALSE(c->isSlot(read32(second + 4) + 8));
    // Sizes that run off the data, strings asked for as records and records
    // asked for as strings are refused.
    EXPECT_FALSE(c->resolve(read32(root), 9 + c->getImageSize()));
    EXPECT_FALSE(c->resolve(read32(root + 4), 4));
    EXPECT_FALSE(c->getString(read32(root)));
    EXPECT_FALSE(c->resolve(0, 4));
}

TEST(Container, MemoryViewReadsInPlaceNeverWritesAndAcceptsTwice) {
    SSmallImage image;
    Bytes file = image.w.build();
    // The original's "already relocated" flag changes nothing here.
    file[7] |= 0x80;
    const Bytes before = file;
    // The second pass would trip over any stored value that the first had replaced with an
    // address.
    for (int pass = 0; pass < 2; ++pass) {
        boost::intrusive_ptr<CContainer> c = CContainer::view(file.data(), static_cast<u32>(file.size()), "mem", 0);
        ASSERT_TRUE(c);
        const u8* root = c->resolve(c->getRoot(), 12);
        // With base 0 a stored value is a distance from the buffer's first byte. Equal pointers
        // also prove that the record was not copied.
        EXPECT_EQ(root, file.data() + (c->getRoot()));
        const char* text = c->getString(read32(root + 4));
        EXPECT_EQ(reinterpret_cast<const u8*>(text), file.data() + read32(root + 4));
    }
    EXPECT_EQ(file, before);
}

TEST(Container, SingleEntryTableGivesTheRootAndNothingElse) {
    ResContainerWriter w;
    // There is no setRoot call: the only record added serves as the root, and since it holds no
    // pointers the table has just the root's entry.
    const u32 root = w.add(16);
    w.put32(root, 5);
    const Bytes file = w.build();
    boost::intrusive_ptr<CContainer> c = loadBytes(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getSlotCount(), 0u);
    EXPECT_EQ(c->getRoot(), w.filePositionOfData(root));
    EXPECT_EQ(read32(c->resolve(c->getRoot(), 16)), 5u);
}

TEST(Container, BothChunkModesGiveTheSameRecords) {
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate" : "one block");
        ResContainerWriter w;
        const u32 root = w.add(8);
        // Eight payload bytes with flags 1. The pointer to payload byte 4 must find the value 5
        // there and leaves 8 - 4 = 4 readable bytes, so asking for 5 is refused.
        const u32 first = w.addChunk(Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 1);
        // Bytes 0 to 3 stay zero for the slot that chunkPointer fills below; 42 in byte 8 marks
        // the payload.
        Bytes pointing(12, 0);
        pointing[8] = 42;
        const u32 second = w.addChunk(pointing, 2);
        w.pointer(root, ResContainerWriter::chunk(first, 4));
        w.pointer(root + 4, ResContainerWriter::chunk(second, 0));
        // A slot inside a chunk pointing back at the data.
        w.chunkPointer(second, 0, ResContainerWriter::data(root));
        // The mode has to be set before build, because the reader gets nothing but the bytes to
        // learn it from.
        w.setSeparateChunks(separate);
        const Bytes file = w.build();
        boost::intrusive_ptr<CContainer> c = loadBytes(file);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->getChunks().size(), 2u);
        EXPECT_EQ(c->hasSeparateChunks(), separate);
        EXPECT_EQ(c->getChunks()[0].flags, 1u);
        EXPECT_EQ(c->getChunks()[1].flags, 2u);
        const u8* r = c->resolve(c->getRoot(), 8);
        const u8* a = c->resolve(read32(r), 4);
        ASSERT_TRUE(a);
        EXPECT_EQ(a[0], 5);
        EXPECT_FALSE(c->resolve(read32(r), 5)) << "a record may not run past its chunk";
        // A value at the chunk's start addresses the bytes behind its flags word.
        EXPECT_EQ(read32(r + 4), c->getChunks()[1].offset);
        // A chunk's offset counts from its 4-byte flags word, so addressed moves a chunk-start
        // value on by 4, and resolve lands at data + 4 in memory.
        EXPECT_EQ(c->addressed(read32(r + 4)), read32(r + 4) + 4);
        const u8* b = c->resolve(read32(r + 4), 12);
        ASSERT_TRUE(b);
        EXPECT_EQ(b, c->getChunks()[1].data + 4);
        EXPECT_EQ(b[8], 42);
        EXPECT_FALSE(c->resolve(read32(r + 4), 13));
        EXPECT_FALSE(c->resolve(read32(r + 4) + 2, 4)) << "nothing points into a flags word";
        EXPECT_EQ(c->resolve(read32(b), 8), r);
        // In one block, two chunks lie as far apart in memory as in the file. With separate chunks
        // no such distance may be relied on, so none is checked.
        if (!separate) {
            EXPECT_EQ(c->getChunks()[1].data - c->getChunks()[0].data,
                      c->getChunks()[1].offset - c->getChunks()[0].offset);
        }
    }
}

// The header word at 32 holds the string table's end, where the root lies;
// a file may list it as a slot, and a second container then stores it with
// its base.
TEST(Container, RootPointerWordMayBeASlot) {
    for (u32 base : {0u, CContainer::SECOND_BASE}) {
        SCOPED_TRACE(base ? "second container" : "main container");
        SSmallImage image;
        image.w.setBase(base);
        image.w.setRootPointerSlot(true);
        const Bytes file = image.w.build();
        // Checks the fixture before the reader is tried: the root pointer word must be the first
        // slot, entry 1, stored with the base added.
        ASSERT_EQ(read32(&file[60 + 4]), base + CContainer::ROOT_POINTER_WORD);
        E_CONTAINER_ERROR error = ECE_NONE;
        boost::intrusive_ptr<CContainer> c = loadBytes(file, 0, &error);
        ASSERT_TRUE(c) << getContainerErrorName(error);
        // The root comes back as the word is stored, which is also the form that resolve takes.
        EXPECT_EQ(c->getRoot(), read32(&file[32]));
        const u8* root = c->resolve(c->getRoot(), 12);
        ASSERT_TRUE(root);
        EXPECT_EQ(read32(root + 8), 0xC0FFEEu);
        EXPECT_STREQ(c->getString(read32(root + 4)), "hello");
    }
}

// Readers that always follow the dependency position find a block of
// length 0 in a file that has no dependency.
TEST(Container, WriterStoresAnEmptyDependencyBlockWithoutADependency) {
    SSmallImage image;
    const Bytes file = image.w.build();
    const u32 block = read32(&file[36]);
    EXPECT_EQ(block, image.w.filePositionOfDependency());
    // The block must start at or behind the string table's end and have its four bytes inside the
    // limit, the file size less the words at 44 and 56.
    ASSERT_GE(block, read32(&file[32]));
    ASSERT_LE(block + 4, read32(&file[12]) - read32(&file[44]) - read32(&file[56]));
    EXPECT_EQ(read32(&file[block]), 0u);
    CMapLoader loader;
    boost::intrusive_ptr<CContainer> c = loadBytes(file, &loader);
    ASSERT_TRUE(c);
    // A loader is present, so the empty list shows that the zero length stopped the request, not
    // the lack of a loader.
    EXPECT_TRUE(loader.asked.empty());
    EXPECT_EQ(c->getDependencyName(), "");
}

TEST(Container, DependencyIsLoadedFirstAndServesBit31Values) {
    ResContainerWriter dep;
    const u32 depRoot = dep.add(8);
    dep.put32(depRoot, 99);
    dep.pointer(depRoot + 4, dep.string("shared"));
    dep.setBase(ResContainerWriter::SECOND_BASE);
    // The bytes are fixed here, yet the same string is requested again below. That call must yield
    // the string already laid out, or its stored value would not match depFile.
    const Bytes depFile = dep.build();

    ResContainerWriter main;
    const u32 root = main.add(8);
    // The value belongs to the other file's layout, so it is taken from dep and written as it is;
    // main's own records cannot supply it.
    main.pointer(root, ResContainerWriter::raw(dep.storedOf(ResContainerWriter::data(depRoot))));
    main.pointer(root + 4, ResContainerWriter::raw(dep.storedOf(dep.string("shared"))));
    main.setDependency("common.bdae");
    const Bytes mainFile = main.build();

    CMapLoader loader;
    loader.files["common.bdae"] = depFile;
    boost::intrusive_ptr<CContainer> c = loadBytes(mainFile, &loader);
    ASSERT_TRUE(c);
    // Nothing has been resolved yet, so load itself made the request, and two values into the
    // dependency cost only one.
    ASSERT_EQ(loader.asked, std::vector<std::string>{"common.bdae"});
    ASSERT_TRUE(c->getDependency());
    EXPECT_EQ(c->getDependencyName(), "common.bdae");
    const u8* r = c->resolve(c->getRoot(), 8);
    const u8* other = c->resolve(read32(r), 8);
    ASSERT_TRUE(other);
    EXPECT_EQ(read32(other), 99u);
    EXPECT_EQ(other, c->getDependency()->resolve(c->getDependency()->getRoot(), 8));
    EXPECT_STREQ(c->getString(read32(r + 4)), "shared");

    // Missing, or not a second container: the main container is refused.
    for (const char* fault : {"missing", "wrong base"}) {
        SCOPED_TRACE(fault);
        // Left empty, this loader finds no container, which is the missing case. For the other
        // case the map gets an image with the writer's default base.
        CMapLoader bad;
        E_CONTAINER_ERROR error = ECE_NONE;
        if (std::string(fault) == "wrong base")
            bad.files["common.bdae"] = SSmallImage().w.build();
        CCaptureLogger log;
        EXPECT_FALSE(loadBytes(mainFile, &bad, &error));
        EXPECT_EQ(error, std::string(fault) == "missing" ? ECE_DEPENDENCY_MISSING : ECE_BAD_DEPENDENCY_BASE);
        EXPECT_TRUE(log.contains("common.bdae", ELL_ERROR));
    }
}

namespace {

// One corruption of a good image and the reason it must be refused with.
struct SCorruption {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing. The writer is passed along
    // because it knows where the built image's chunk table lies.
    void (*apply)(Bytes& file, const ResContainerWriter& w);
    E_CONTAINER_ERROR error;
};

// Stores v lowest byte first, so 0x1000 becomes 00 10 00 00. The position is checked by at(),
// which throws instead of writing outside the buffer.
void put(Bytes& b, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}
// There is no bounds check here: at + 4 must not pass the end of b.
u32 get(const Bytes& b, size_t at) { return core::readLE32(b.data() + at); }

// The writer lists, in order: root, root+0, root+4, second+4, then the chunk's slot.
const size_t FirstSlotEntry = 60 + 4;
// The root is entry 0, so the first slot's entry lies at byte 64 and the chunk's, entry 4, at 60 +
// 16 = 76.
const size_t ChunkSlotEntry = 60 + 4 * 4;

// Writing at FirstSlotEntry moves the slot itself; writing at get(f, FirstSlotEntry) changes the
// value stored in that slot, root + 0. A string starts with a 4-byte length, so from the string
// table's start + 4 is the first letter of "hello", + 5 the second, and + 4 + 5 its closing zero.
// Positions are read from the image before they are overwritten, so the table does not depend on
// the writer's exact sizes.
const SCorruption Corruptions[] = {
    {"cut below a header", [](Bytes& f, const ResContainerWriter&) { f.resize(40); }, ECE_TRUNCATED},
    {"wrong magic", [](Bytes& f, const ResContainerWriter&) { f[0] = 'X'; }, ECE_BAD_MAGIC},
    {"header size", [](Bytes& f, const ResContainerWriter&) { put(f, 8, 64); }, ECE_BAD_HEADER_SIZE},
    {"size past the file", [](Bytes& f, const ResContainerWriter&) { put(f, 12, get(f, 12) + 4); }, ECE_SIZE_MISMATCH},
    {"file cut short", [](Bytes& f, const ResContainerWriter&) { f.resize(f.size() - 4); }, ECE_SIZE_MISMATCH},
    {"base neither", [](Bytes& f, const ResContainerWriter&) { put(f, 20, 0x1000); }, ECE_BAD_BASE},
    {"entry count past the file", [](Bytes& f, const ResContainerWriter&) { put(f, 16, 0x40000000); }, ECE_BAD_TABLE},
    {"table not behind the header", [](Bytes& f, const ResContainerWriter&) { put(f, 24, 64); }, ECE_BAD_TABLE},
    {"trailer larger than the file", [](Bytes& f, const ResContainerWriter&) { put(f, 56, 0xFFFFFFF0u); }, ECE_BAD_AREAS},
    {"string end past the data", [](Bytes& f, const ResContainerWriter&) { put(f, 32, get(f, 12)); },
     ECE_BAD_STRING_TABLE},
    {"string length past its table",
     [](Bytes& f, const ResContainerWriter&) { put(f, get(f, 28), 0x7FFFFFFF); }, ECE_BAD_STRING},
    {"string without its zero",
     [](Bytes& f, const ResContainerWriter&) { f[get(f, 28) + 4 + 5] = 'x'; }, ECE_BAD_STRING},
    {"chunk count without an area", [](Bytes& f, const ResContainerWriter&) { put(f, 48, 3); }, ECE_BAD_CHUNK_TABLE},
    {"chunk past its area",
     [](Bytes& f, const ResContainerWriter& w) { put(f, w.filePositionOfChunkTable(), 0x1000); }, ECE_BAD_CHUNK},
    {"chunk not behind its table",
     [](Bytes& f, const ResContainerWriter& w) { put(f, w.filePositionOfChunkTable() + 4, 8); }, ECE_BAD_CHUNK},
    {"empty offset table", [](Bytes& f, const ResContainerWriter&) { put(f, 16, 0); }, ECE_BAD_STRING_TABLE},
    {"root in the header", [](Bytes& f, const ResContainerWriter&) { put(f, 60, 12); }, ECE_BAD_ROOT},
    {"root misaligned", [](Bytes& f, const ResContainerWriter&) { put(f, 60, get(f, 60) + 2); }, ECE_BAD_ROOT},
    {"slot past the file", [](Bytes& f, const ResContainerWriter&) { put(f, FirstSlotEntry, 0x7FFFFF00); }, ECE_BAD_SLOT},
    {"slot in the offset table", [](Bytes& f, const ResContainerWriter&) { put(f, FirstSlotEntry, 64); }, ECE_BAD_SLOT},
    {"slot misaligned", [](Bytes& f, const ResContainerWriter&) { put(f, FirstSlotEntry, get(f, FirstSlotEntry) + 1); },
     ECE_BAD_SLOT},
    {"slot with the other base",
     [](Bytes& f, const ResContainerWriter&) { put(f, FirstSlotEntry, get(f, FirstSlotEntry) | 0x80000000u); },
     ECE_BAD_SLOT},
    {"value past the file",
     [](Bytes& f, const ResContainerWriter&) { put(f, get(f, FirstSlotEntry), 0x00FFFFF0); }, ECE_BAD_TARGET},
    {"value into the header", [](Bytes& f, const ResContainerWriter&) { put(f, get(f, FirstSlotEntry), 8); },
     ECE_BAD_TARGET},
    {"value inside a string", [](Bytes& f, const ResContainerWriter&) { put(f, get(f, FirstSlotEntry), get(f, 28) + 5); },
     ECE_BAD_TARGET},
    {"value into a dependency that is not there",
     [](Bytes& f, const ResContainerWriter&) { put(f, get(f, FirstSlotEntry), 0x80000100u); }, ECE_BAD_TARGET},
    {"value into the trailer",
     [](Bytes& f, const ResContainerWriter&) { put(f, get(f, FirstSlotEntry), get(f, 12) - 4); }, ECE_BAD_TARGET},
    {"dependency block outside the data", [](Bytes& f, const ResContainerWriter&) { put(f, 36, 8); },
     ECE_BAD_DEPENDENCY},
    // Every chunk starts with its flags word: nothing lies or points inside it.
    {"chunk shorter than its flags word",
     [](Bytes& f, const ResContainerWriter& w) { put(f, w.filePositionOfChunkTable(), 3); }, ECE_BAD_CHUNK},
    {"slot on a chunk's flags word",
     [](Bytes& f, const ResContainerWriter& w) { put(f, ChunkSlotEntry, get(f, w.filePositionOfChunkTable() + 4)); },
     ECE_BAD_SLOT},
    {"value inside a chunk's flags word",
     [](Bytes& f, const ResContainerWriter& w) {
         // A chunk's table record holds its size, then its position. The position itself would be
         // an accepted value, but two bytes further lies the middle of the flags word.
         put(f, get(f, FirstSlotEntry), get(f, w.filePositionOfChunkTable() + 4) + 2);
     },
     ECE_BAD_TARGET},
    {"header word other than the root pointer as a slot",
     [](Bytes& f, const ResContainerWriter&) { put(f, FirstSlotEntry, 36); }, ECE_BAD_SLOT},
};

} // namespace

TEST(Container, CorruptImagesAreRefusedWithTheirReason) {
    // Like SSmallImage, but with a chunk and a trailer for the corruptions to hit. Its four slots
    // must stay as FirstSlotEntry and ChunkSlotEntry count them.
    ResContainerWriter w;
    const u32 root = w.add(12);
    const u32 second = w.add(8);
    w.pointer(root + 0, ResContainerWriter::data(second));
    w.pointer(root + 4, w.string("hello"));
    w.pointer(second + 4, ResContainerWriter::data(root));
    const u32 chunk = w.addChunk(Bytes(8, 0));
    w.chunkPointer(chunk, 4, ResContainerWriter::data(second));
    w.setTrailer(Bytes(8, 0));
    const Bytes good = w.build();
    // If the undamaged image were refused too, the refusals below would prove nothing.
    ASSERT_TRUE(loadBytes(good));
    for (const SCorruption& c : Corruptions) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.apply(file, w);
        CCaptureLogger log;
        E_CONTAINER_ERROR error = ECE_NONE;
        EXPECT_FALSE(loadBytes(file, 0, &error));
        EXPECT_EQ(error, c.error) << getContainerErrorName(error);
        EXPECT_TRUE(log.contains(getContainerErrorName(c.error), ELL_ERROR));
        // The view path refuses the same bytes for the same reason.
        EXPECT_FALSE(CContainer::view(file.data(), static_cast<u32>(file.size()), "mem", 0, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(Container, RefusalNamesTheEntryThatFailed) {
    SSmallImage image;
    Bytes file = image.w.build();
    // Entry 2 lies at 60 + 8 = 68 and names root + 4, the string slot. The bad value goes into
    // that slot and not into the table, so the slot's position stays valid and only its target
    // fails.
    put(file, get(file, 60 + 4 * 2), 0x00FFFFF0);
    CCaptureLogger log;
    EXPECT_FALSE(loadBytes(file));
    EXPECT_TRUE(log.contains("test.bres refused: slot points outside the container (entry 2)", ELL_ERROR));
}
