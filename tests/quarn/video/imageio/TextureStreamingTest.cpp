// Streaming texture files into textures: which reads each strategy makes,
// where the data lands, conversion, byte swapping and truncated files.

#include "CImageLoaderDDS.h"
#include "CImageLoaderPVR.h"
#include "support/ImageFileWriters.h"
#include "support/CCaptureLogger.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/ITexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::video;

namespace {

// A memory file that counts its reads.
class CCountingFile : public io::IReadFile {
public:
    // m_bytes is declared before m_file, so the memory file is created over this object's own copy
    // and does not depend on the caller's vector.
    CCountingFile(const std::vector<unsigned char>& bytes, const char* name)
        : m_bytes(bytes), m_file(io::createMemoryReadFile(m_bytes.data(), (long)m_bytes.size(), name, false)) {}
    // The body runs before the members are destroyed, so the file is dropped while its bytes still
    // exist.
    ~CCountingFile() override { m_file->drop(); }
    // Counts calls, not bytes: one large read and one short read both add 1, and a failed read
    // counts too.
    int read(void* buffer, unsigned int count) override {
        ++reads;
        return m_file->read(buffer, count);
    }
    // Asynchronous reads, and reads made through a clone, go straight to the inner file and are
    // not counted.
    bool readAsync(void* b, unsigned int c, io::ReadAsyncCallback cb, void* u) override {
        return m_file->readAsync(b, c, cb, u);
    }
    bool readAsync(void* b, unsigned int c, long o, io::ReadAsyncCallback cb, void* u) override {
        return m_file->readAsync(b, c, o, cb, u);
    }
    bool seek(long offset, bool relative) override { return m_file->seek(offset, relative); }
    io::IReadFile* clone(bool keep) override { return m_file->clone(keep); }
    long getSize() const override { return m_file->getSize(); }
    long getPos() const override { return m_file->getPos(); }
    const char* getFileName() const override { return m_file->getFileName(); }
    const char* getFullPath() const override { return m_file->getFullPath(); }

    int reads = 0;

private:
    std::vector<unsigned char> m_bytes;
    io::IReadFile* m_file;
};

// Because 7 is odd, any 256 bytes in a row hold 256 different values, so data that lands a few
// bytes off does not compare equal.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char)(i * 7 + seed);
    return bytes;
}

// Loads the file through the loader into a texture made from its header
// (mipmaps as asked), counting the reads of the data.
struct SStreamed {
    boost::intrusive_ptr<ITexture> texture;
    bool ok = false;
    int dataReads = 0;
};

// mipmaps below 0 keeps what the header says, 0 turns mipmaps off and a positive value turns them
// on. EPF_UNKNOWN keeps the file's pixel format.
SStreamed stream(const IImageLoader& loader, const std::vector<unsigned char>& bytes, const char* name,
                 int mipmaps = -1, E_PIXEL_FORMAT textureFormat = EPF_UNKNOWN) {
    SStreamed result;
    CCountingFile file(bytes, name);
    STextureDesc desc;
    // A refused header returns a null texture with ok false, so callers must assert ok before they
    // use the texture.
    if (!loader.loadTextureHeader(&file, desc))
        return result;
    // desc goes on describing the file and is what loadTextureData receives; created describes the
    // texture. The differences between them are what make the loader skip levels or convert.
    STextureDesc created = desc;
    if (mipmaps >= 0)
        created.hasMipMaps = mipmaps != 0;
    if (textureFormat != EPF_UNKNOWN)
        created.pixelFormat = textureFormat;
    result.texture = new ITexture(name, created);
    // Taken after the header was read, so that only reads made by loadTextureData enter the
    // difference. Two reads there, the header and one block of data, give dataReads 1.
    const int before = file.reads;
    result.ok = loader.loadTextureData(&file, result.texture, desc);
    // The header is read once more by loadTextureData.
    result.dataReads = file.reads - before - 1;
    return result;
}

// The masks come in the order red, green, blue, alpha. A zero alpha mask leaves the alpha flag 0x1
// out of the pixel format flags, which otherwise hold only 0x40 for uncompressed RGB.
kvtest::DdsFileFields uncompressedDds(uint32_t width, uint32_t height, uint32_t bits, std::array<uint32_t, 4> masks) {
    kvtest::DdsFileFields f;
    f.width = width;
    f.height = height;
    f.pixelFormatFlags = 0x40 | (masks[3] ? 0x1 : 0);
    f.masks = masks;
    f.bitsPerPixel = bits;
    return f;
}

// As a little-endian 32-bit value, the lowest mask is the first byte in memory: blue, green, red,
// alpha.
const std::array<uint32_t, 4> BGRA{{0xFF0000, 0xFF00, 0xFF, 0xFF000000}};

} // namespace

TEST(TextureStreaming, FullChainInTheTexturesFormatIsOneWholeRead) {
    // 8 x 4 B8G8R8A8 with 4 levels: 128 + 32 + 8 + 4 bytes.
    kvtest::DdsFileFields f = uncompressedDds(8, 4, 32, BGRA);
    f.caps |= 0x400000;
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so the chain is complete down to a single
    // pixel.
    f.mipMapCount = 4;
    f.data = pattern(128 + 32 + 8 + 4, 1);
    CImageLoaderDDS loader;
    SStreamed s = stream(loader, kvtest::makeDds(f), "chain.dds");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(1, s.dataReads);
    ASSERT_EQ(4u, s.texture->getLevelCount());
    EXPECT_EQ(0, std::memcmp(s.texture->getData(), f.data.data(), f.data.size()));
    EXPECT_TRUE(s.texture->isLevelChanged(0, 3));
}

TEST(TextureStreaming, CubeFacesFollowTheirStrideOneReadEachWhenNotAMultipleOf128) {
    struct SCase {
        uint32_t size;
        int reads;
    } cases[] = {
        {4, 6},  // 64-byte faces: padded to 128 in the texture, face by face
        {8, 1},  // 256-byte faces: the texture's layout is the file's
    };
    for (const SCase& c : cases) {
        kvtest::DdsFileFields f = uncompressedDds(c.size, c.size, 32, BGRA);
        // 0x200 marks a cube map and 0xFC00 has one bit for each of the six faces.
        f.caps2 = 0x200 | 0xFC00;
        const uint32_t face = c.size * c.size * 4;
        f.data = pattern(face * 6, 3);
        CImageLoaderDDS loader;
        SStreamed s = stream(loader, kvtest::makeDds(f), "cube.dds");
        ASSERT_TRUE(s.ok) << c.size;
        EXPECT_EQ(c.reads, s.dataReads) << c.size;
        // Rounds up to a multiple of 128: 64 gives 191 / 128 * 128 = 128, while 256 gives 383 /
        // 128 * 128 = 256 and stays as it is.
        const uint32_t stride = (face + 127) / 128 * 128;
        EXPECT_EQ(stride, s.texture->getFaceStride());
        const unsigned char* data = static_cast<const unsigned char*>(s.texture->getData());
        // The texture is stepped by stride and the file by face; the two agree only for the
        // 256-byte faces.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(0, std::memcmp(data + stride * i, f.data.data() + face * i, face)) << c.size << " face " << i;
    }
}

TEST(TextureStreaming, TwentyFourBitDataGoesThroughTheConversionBuffer) {
    // B8G8R8 file into an A8R8G8B8 texture, 2 levels.
    kvtest::DdsFileFields f = uncompressedDds(2, 2, 24, {{0xFF0000, 0xFF00, 0xFF, 0}});
    f.caps |= 0x400000;
    f.mipMapCount = 2;
    // Level 0 takes 2 x 2 x 3 = 12 bytes and level 1 the last three.
    f.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22};
    CImageLoaderDDS loader;
    SStreamed s = stream(loader, kvtest::makeDds(f), "rgb.dds", 1, EPF_A8R8G8B8);
    ASSERT_TRUE(s.ok);
    // Both levels arrive in a single read even though each pixel is then rewritten from 3 bytes to
    // 4.
    EXPECT_EQ(1, s.dataReads);
    const unsigned char* data = static_cast<const unsigned char*>(s.texture->getData());
    // B8G8R8 holds blue, green, red in memory; A8R8G8B8 alpha, red, green, blue.
    const unsigned char level0First[4] = {255, 3, 2, 1};
    EXPECT_EQ(0, std::memcmp(data, level0First, 4));
    const unsigned char level1[4] = {255, 22, 21, 20};
    // The offset has to come from the texture: level 1 starts at byte 12 in the file, but 4-byte
    // texels make level 0 larger here.
    EXPECT_EQ(0, std::memcmp(data + s.texture->getLevelOffset(1), level1, 4));
}

TEST(TextureStreaming, SuperfluousLevelsAreSkippedBetweenFaces) {
    kvtest::DdsFileFields f = uncompressedDds(2, 2, 32, BGRA);
    f.caps |= 0x400000;
    f.mipMapCount = 2;
    f.caps2 = 0x200 | 0xFC00;
    std::vector<unsigned char> data;
    // Each face takes 20 bytes in the file, of which the texture wants the first 16, so face 2
    // starts at byte 40 and not at 32.
    for (unsigned face = 0; face < 6; ++face) {
        data.insert(data.end(), 16, (unsigned char)(face + 1)); // level 0
        data.insert(data.end(), 4, 0xEE);                       // level 1, not wanted
    }
    f.data = data;
    CImageLoaderDDS loader;
    CCaptureLogger* log = new CCaptureLogger();
    // The 0 asks for a texture without mipmaps, while the description of the file still has them.
    SStreamed s = stream(loader, kvtest::makeDds(f), "cubemips.dds", 0);
    EXPECT_TRUE(log->contains("loading cubemips.dds: superfluous texture data (texture file has mipmaps but texture "
                              "requests none)",
                              ELL_WARNING));
    // Dropped before the assertion, which would leave the function early on failure.
    log->drop();
    ASSERT_TRUE(s.ok);
    const unsigned char* texels = static_cast<const unsigned char*>(s.texture->getData());
    // Byte 15 is the last of level 0. If the 4 extra bytes per face were not skipped, face 4 would
    // be read from byte 64 instead of 80 and end on 0xEE.
    for (unsigned face = 0; face < 6; ++face)
        EXPECT_EQ(face + 1, texels[s.texture->getFaceStride() * face + 15]) << face;
}

// An incomplete chain loads level 0 alone, but every face of the file still
// holds all the levels it declares.
TEST(TextureStreaming, CubeWithAnIncompleteChainTakesEachFaceFromItsOffset) {
    struct SCase {
        // The code is four characters long, which is why "ATC " carries a trailing space.
        const char* fourCC;
        uint32_t blockBytes;
    } cases[] = {{"DXT1", 8}, {"DXT5", 16}, {"ATC ", 8}, {"ATCA", 16}};
    for (const SCase& c : cases) {
        kvtest::DdsFileFields f;
        f.fourCC = c.fourCC;
        f.width = f.height = 8;
        f.caps |= 0x400000;
        f.mipMapCount = 2; // of 4
        f.caps2 = 0x200 | 0xFC00;
        // 8 x 8 pixels are four 4 x 4 blocks and level 1 is one block. With DXT1 that is 32 + 8
        // bytes, so the faces begin 40 bytes apart; with DXT5 it is 64 + 16, so 80 apart.
        const uint32_t level0 = 4 * c.blockBytes, level1 = c.blockBytes;
        for (unsigned face = 0; face < 6; ++face) {
            f.data.insert(f.data.end(), level0, (unsigned char)(face + 1));
            f.data.insert(f.data.end(), level1, 0xEE);
        }
        CImageLoaderDDS loader;
        CCaptureLogger* log = new CCaptureLogger();
        SStreamed s = stream(loader, kvtest::makeDds(f), "cube.dds");
        // The error is logged, yet the load goes on and succeeds with level 0, as the checks below
        // require.
        EXPECT_TRUE(log->contains("only complete mipmap chains are supported", ELL_ERROR)) << c.fourCC;
        log->drop();
        ASSERT_TRUE(s.ok) << c.fourCC;
        ASSERT_EQ(1u, s.texture->getLevelCount()) << c.fourCC;
        const unsigned char* texels = static_cast<const unsigned char*>(s.texture->getData());
        for (unsigned face = 0; face < 6; ++face) {
            const unsigned char* at = texels + (std::size_t)s.texture->getFaceStride() * face;
            // Compares the whole of level 0, so a 0xEE from the level in between would be found
            // wherever it landed.
            EXPECT_EQ(std::vector<unsigned char>(level0, (unsigned char)(face + 1)),
                      std::vector<unsigned char>(at, at + level0))
                << c.fourCC << " face " << face;
        }
    }
}

TEST(TextureStreaming, BigEndianSixteenBitDataIsSwappedCompressedIsNot) {
    // A PVR loader's files are little-endian; a data info of our own says otherwise.
    struct CBigEndian : IImageLoader::IDataInfo {
        u32 size;
        explicit CBigEndian(u32 s) : size(s) {}
        u32 getFileDataSize() const override { return size; }
        u32 getFilePitch(u32) const override { return 0; }
        // This answer is what calls for the swap; the files themselves carry no mark of their byte
        // order.
        bool isLittleEndian() const override { return false; }
        bool needsFlip() const override { return false; }
    };
    // Each 16-bit pixel has its two bytes exchanged, so 0x12, 0x34 becomes 0x34, 0x12. The DXT1
    // block must come through byte for byte.
    struct SCase {
        E_PIXEL_FORMAT format;
        u32 width;
        std::vector<unsigned char> file;
        std::vector<unsigned char> expected;
    } cases[] = {
        {EPF_R5G6B5, 2, {0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4}, {0x34, 0x12, 0x78, 0x56, 2, 1, 4, 3}},
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const SCase& c : cases) {
        STextureDesc desc;
        desc.pixelFormat = c.format;
        desc.width = c.width;
        // Both cases then need exactly the 8 bytes given: 2 x 2 pixels of 2 bytes, or one 4 x 4
        // DXT1 block.
        desc.height = c.format == EPF_R5G6B5 ? 2 : 4;
        boost::intrusive_ptr<ITexture> texture(new ITexture("be", desc));
        CCountingFile file(c.file, "be.bin");
        // loadData is called directly because these bytes have no header for a loader to parse.
        ASSERT_TRUE(IImageLoader::loadData(&file, CBigEndian((u32)c.file.size()), desc, texture));
        EXPECT_EQ(0, std::memcmp(texture->getData(), c.expected.data(), c.expected.size()))
            << pixel_format::getName(c.format);
    }
}

TEST(TextureStreaming, TruncatedFilesFailWithAReadError) {
    CImageLoaderPVR loader;
    // PVR type 18 (R8G8B8A8) 4 x 4; the header passes its own size check, the
    // data is cut after the header was written for the whole.
    kvtest::PvrFileFields f;
    f.width = 4;
    f.height = 4;
    f.flags = 18;
    // 4 x 4 pixels of 4 bytes, exactly one level.
    f.data = pattern(64, 5);
    std::vector<unsigned char> bytes = kvtest::makePvr(f);
    CCountingFile whole(bytes, "t.pvr");
    STextureDesc desc;
    // The description comes from the whole file, so the texture below has its full size and only
    // the data read can fall short.
    ASSERT_TRUE(loader.loadTextureHeader(&whole, desc));
    // Leaves the header untouched and 54 of the 64 data bytes.
    bytes.resize(bytes.size() - 10);
    CCountingFile cut(bytes, "t.pvr");
    boost::intrusive_ptr<ITexture> texture(new ITexture("t", desc));
    CCaptureLogger* log = new CCaptureLogger();
    EXPECT_FALSE(loader.loadTextureData(&cut, texture, desc));
    EXPECT_TRUE(log->contains("loading t.pvr: read error", ELL_ERROR));
    log->drop();
    // A failed load must not leave the texture mapped.
    EXPECT_FALSE(texture->isMapped());
}
