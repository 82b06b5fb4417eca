/*
 * Checks the DDS and PVR readers on files built in memory from field structs, in which a test sets
 * a few fields and looks at the outcome. Two paths are exercised: loadTextureHeader fills an
 * STextureDesc, while load produces an image. They do not accept the same set of files, so a pixel
 * type can pass the first and fail the second. Refusals are tables of altered copies of a good
 * file, told apart by the message the capture logger received, so the log must be cleared before
 * each case.
 */
#include "ImageFileTestUtil.h"
#include "support/ImageFileWriters.h"

using namespace imagetest;
using namespace quarn;
using namespace quarn::video;
using kvtest::DdsFileFields;
using kvtest::PvrFileFields;

namespace {

const uint32_t DDSD_DEPTH = 0x800000;
const uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000;
const uint32_t DDSCAPS_MIPMAP = 0x400000;

// The name is fixed at t.dds even when the bytes are a PVR file, so the outcome has to come from
// the content and the loader, not from the extension. The caller owns desc and must reset it if
// fields left by an earlier call could make a later check pass.
bool header(IImageLoader* loader, const std::vector<unsigned char>& bytes, STextureDesc& desc) {
    FilePtr file(bytes, "t.dds");
    return loader->loadTextureHeader(file, desc);
}

// Here levels counts the base image too, so a full 256 x 128 chain is 9 (256, 128, 64 down to 1).
// pvrtc4 below counts only the levels after the base. The mipmap bit is set even for a level count
// of 0.
DdsFileFields dxt(const char* fourCC, uint32_t width, uint32_t height, uint32_t levels) {
    DdsFileFields s;
    s.fourCC = fourCC;
    s.width = width;
    s.height = height;
    s.mipMapCount = levels;
    s.caps |= DDSCAPS_MIPMAP;
    return s;
}

TEST(DDSReader, TextureHeaderDescribesTheFile) {
    LoaderPtr loader(createImageLoaderDDS());
    EXPECT_TRUE(loader->hasTextureLoadInterface());
    CCaptureLogger log;

    STextureDesc desc;
    ASSERT_TRUE(header(loader.loader, kvtest::makeDds(dxt("DXT1", 256, 128, 9)), desc));
    EXPECT_EQ(desc.type, ETT_2D);
    EXPECT_EQ(desc.pixelFormat, EPF_COMPRESSED_RGBA_S3TC_DXT1);
    EXPECT_EQ(desc.width, 256u);
    EXPECT_EQ(desc.height, 128u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_TRUE(desc.hasMipMaps);
    EXPECT_TRUE(log.entries().empty());

    // An incomplete chain: DXT1 loads its base level alone, DXT3 fails.
    desc = STextureDesc();
    ASSERT_TRUE(header(loader.loader, kvtest::makeDds(dxt("DXT1", 256, 128, 8)), desc));
    EXPECT_FALSE(desc.hasMipMaps);
    EXPECT_TRUE(log.contains("only complete mipmap chains are supported; expected 9, got 8", ELL_ERROR));
    log.clear();
    // The same count of 8 that only cost DXT1 its mipmaps is fatal here. desc is not reset or read
    // again, since a failed call promises nothing about its fields.
    EXPECT_FALSE(header(loader.loader, kvtest::makeDds(dxt("DXT3", 256, 128, 8)), desc));
    EXPECT_TRUE(log.contains("expected 9, got 8", ELL_ERROR));

    log.clear();
    EXPECT_FALSE(header(loader.loader, kvtest::makeDds(dxt("DXT9", 4, 4, 3)), desc));
    EXPECT_TRUE(log.contains("unknown FourCC -- DXT9", ELL_ERROR));

    DdsFileFields cube = dxt("DXT5", 4, 4, 3);
    // 0x200 marks a cube map and 0xFC00 holds one bit for each of its six faces. The second value,
    // 0x7C00, drops the top bit and leaves five faces, which must be refused.
    cube.caps2 = 0x200 | 0xFC00;
    ASSERT_TRUE(header(loader.loader, kvtest::makeDds(cube), desc));
    EXPECT_EQ(desc.type, ETT_CUBE_MAP);
    log.clear();
    cube.caps2 = 0x200 | 0x7C00;
    EXPECT_FALSE(header(loader.loader, kvtest::makeDds(cube), desc));
    EXPECT_TRUE(log.contains("partial cube map not supported", ELL_ERROR));

    // A volume needs its caps2 bit, the depth flag and the depth value together, so all three are
    // set.
    DdsFileFields volume = dxt("DXT5", 4, 4, 3);
    volume.caps2 = 0x200000;
    volume.flags |= DDSD_DEPTH;
    volume.depth = 2;
    ASSERT_TRUE(header(loader.loader, kvtest::makeDds(volume), desc));
    EXPECT_EQ(desc.type, ETT_3D);
    EXPECT_EQ(desc.depth, 2u);
}

TEST(DDSReader, UncompressedFormatsComeFromTheMasks) {
    LoaderPtr loader(createImageLoaderDDS());
    struct Case {
        uint32_t flags;
        std::array<uint32_t, 4> masks;
        E_PIXEL_FORMAT expected;
    };
    // The first two rows share the same masks, including one for alpha, and differ only in
    // DDPF_ALPHAPIXELS. The alpha mask must therefore count only when that flag is present.
    const Case cases[] = {
        {DDPF_RGB, {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, EPF_B8G8R8},
        {DDPF_RGB | DDPF_ALPHAPIXELS, {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}}, EPF_B8G8R8A8},
        {DDPF_LUMINANCE, {{0xFF, 0, 0, 0}}, EPF_L8},
    };
    for (const Case& c : cases) {
        DdsFileFields s;
        s.width = s.height = 2;
        s.pixelFormatFlags = c.flags;
        s.masks = c.masks;
        STextureDesc desc;
        ASSERT_TRUE(header(loader.loader, kvtest::makeDds(s), desc));
        EXPECT_EQ(desc.pixelFormat, c.expected);
    }
    CCaptureLogger log;
    DdsFileFields odd;
    odd.pixelFormatFlags = DDPF_RGB;
    // Three neighbouring 3-bit channels, which match no known format. The message must print all
    // four masks, padded to eight hex digits, so that a user can report them.
    odd.masks = {{0x7, 0x38, 0x1C0, 0}};
    STextureDesc desc;
    EXPECT_FALSE(header(loader.loader, kvtest::makeDds(odd), desc));
    EXPECT_TRUE(log.contains("unknown pixel format (0x00000007, 0x00000038, 0x000001c0, 0x00000000)", ELL_ERROR));
}

TEST(DDSReader, ImagesOfCompressedFiles) {
    LoaderPtr loader(createImageLoaderDDS());
    CCaptureLogger log;
    // DXT5 8 x 8: 64, 16 and 16 bytes for three levels.
    DdsFileFields s = dxt("DXT5", 8, 8, 0);
    // DXT5 stores 4 x 4 blocks of 16 bytes: 8 x 8 takes four blocks (64), and 4 x 4 and 2 x 2 take
    // one block each (16). With a level count of 0 only the first 64 bytes belong to the image.
    s.data.assign(64 + 16 + 16, 0xAB);
    ImagePtr image = load(loader.loader, kvtest::makeDds(s), "a.dds");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_COMPRESSED_RGBA_S3TC_DXT5);
    EXPECT_EQ(image->getMipMapCount(), 0u);
    EXPECT_EQ(image->getImageDataSizeInBytes(), 64u);
    EXPECT_TRUE(log.contains("DDS : EPF_DXT5 format", ELL_INFORMATION));

    // The file's count includes the base level and the image's does not, so 3 becomes 2. The 1 x 1
    // level is absent, yet the image path accepts the chain.
    s.mipMapCount = 3;
    image = load(loader.loader, kvtest::makeDds(s), "b.dds");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getMipMapCount(), 2u);

    struct Refusal {
        const char* what;
        DdsFileFields fields;
        const char* message;
    };
    std::vector<Refusal> refusals;
    refusals.push_back({"levels missing", s, "Truncated DDS file"});
    // 70 bytes hold the 64-byte base but not the second level, which ends at byte 80, so a check
    // of the base level alone would miss this.
    refusals.back().fields.data.resize(70);
    refusals.push_back({"uncompressed", s, "UNKNOWN DDS FORMAT TEXTURE"});
    refusals.back().fields.pixelFormatFlags = DDPF_RGB;
    refusals.push_back({"volume", s, "UNSUPORTED DDS FORMAT TEXTURE"});
    // Depth alone has to trigger this refusal; caps2 stays as it was.
    refusals.back().fields.flags |= DDSD_DEPTH;
    refusals.back().fields.depth = 4;
    refusals.push_back({"PVRTC by FourCC", s, nullptr});
    refusals.back().fields.fourCC = "PTC4";
    refusals.push_back({"bad header size", s, nullptr});
    refusals.back().fields.headerSize = 100;
    refusals.push_back({"huge and short", s, "DDS image too large"});
    // 2^30 x 2^30 is 2^60, which wraps to 0 in 32 bits. The size has to be worked out in a wider
    // type or bounded first, or the picture would seem to fit.
    refusals.back().fields.width = 0x40000000;
    refusals.back().fields.height = 0x40000000;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        log.clear();
        EXPECT_FALSE(load(loader.loader, kvtest::makeDds(r.fields), "bad.dds"));
        // A null message here leaves the log unchecked, whereas the PVR table below demands an
        // empty log for it.
        if (r.message) {
            EXPECT_TRUE(log.contains(r.message, ELL_ERROR));
        }
    }

    FilePtr probe(kvtest::makeDds(s), "x");
    EXPECT_TRUE(loader->isALoadableFileFormat(probe));
    EXPECT_FALSE(loader->isALoadableFileExtension("A.DDS"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.dds"));
}

// Builds a square 4-bit-per-pixel file with data for the base and mipCount further levels. A level
// takes side x side / 2 bytes but at least 32: pvrtc4(4, 2) has sides 4, 2 and 1, hence 96 bytes.
// In flags, the low byte is the pixel type (13) and 0x100 announces mipmaps.
PvrFileFields pvrtc4(uint32_t size, uint32_t mipCount) {
    PvrFileFields s;
    s.width = s.height = size;
    s.mipMapCount = mipCount;
    s.flags = 13 | 0x100;
    uint32_t total = 0;
    for (uint32_t level = 0; level <= mipCount; ++level) {
        const uint32_t side = std::max(1u, size >> level);
        total += std::max(32u, side * side / 2);
    }
    s.data.assign(total, 0x55);
    return s;
}

TEST(PVRReader, TextureHeaderDescribesTheFile) {
    LoaderPtr loader(createImageLoaderPVR());
    CCaptureLogger log;
    for (bool btex : {false, true}) {
        SCOPED_TRACE(btex ? "btex" : "pvr");
        PvrFileFields s = pvrtc4(256, 8);
        s.btex = btex;
        std::vector<unsigned char> bytes = kvtest::makePvr(s);
        FilePtr probe(bytes, "x");
        EXPECT_TRUE(loader->isALoadableFileFormat(probe));
        // Probing must put the read position back to 0, so that a load from the same file object
        // starts at the signature.
        EXPECT_EQ(probe->getPos(), 0);
        STextureDesc desc;
        ASSERT_TRUE(header(loader.loader, bytes, desc));
        EXPECT_EQ(desc.type, ETT_2D);
        EXPECT_EQ(desc.pixelFormat, EPF_COMPRESSED_RGB_PVRTC_4BPP);
        EXPECT_TRUE(desc.hasMipMaps);
        EXPECT_EQ(desc.width, 256u);
    }
    EXPECT_TRUE(log.entries().empty());

    struct Refusal {
        const char* what;
        PvrFileFields fields;
        const char* message;
    };
    std::vector<Refusal> refusals;
    // A 256-pixel side needs 8 levels after the base. Counts one below and one above must both
    // fail, while the data stays that of the full chain.
    for (uint32_t count : {7u, 9u}) {
        refusals.push_back({"incomplete chain", pvrtc4(256, 8), "incomplete mipmap chain not supported"});
        refusals.back().fields.mipMapCount = count;
    }
    refusals.push_back({"cube map of 5 surfaces", pvrtc4(4, 2), nullptr});
    refusals.back().fields.flags |= 0x1000;
    refusals.back().fields.surfaces = 5;
    refusals.push_back({"pixel type 3", pvrtc4(4, 2), "pixel format 0x03 not supported"});
    refusals.back().fields.flags = 3 | 0x100;
    refusals.push_back({"twiddled uncompressed", pvrtc4(4, 2), "twiddled format not supported"});
    // Type 18 is plain RGBA, as the image test below shows, and 0x200 marks the twiddled order, so
    // the pair must be refused.
    refusals.back().fields.flags = 18 | 0x100 | 0x200;
    refusals.push_back({"data size disagrees with the file", pvrtc4(4, 2), "file size mismatches header info"});
    refusals.back().fields.dataSize = 10;
    refusals.push_back({"bad magic", pvrtc4(4, 2), nullptr});
    refusals.back().fields.magic = "PVR?";
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        log.clear();
        STextureDesc desc;
        EXPECT_FALSE(header(loader.loader, kvtest::makePvr(r.fields), desc));
        if (r.message) {
            EXPECT_TRUE(log.contains(r.message, ELL_ERROR));
        }
        else
            EXPECT_TRUE(log.entries().empty());
    }

    PvrFileFields alpha = pvrtc4(4, 2);
    // Type 12 is the 2-bit variant, and 0x8000 turns the RGB format into the RGBA one. Its three
    // small levels again take the 32-byte minimum each.
    alpha.flags = 12 | 0x100 | 0x8000;
    alpha.data.assign(32 * 3, 0);
    STextureDesc desc;
    ASSERT_TRUE(header(loader.loader, kvtest::makePvr(alpha), desc));
    EXPECT_EQ(desc.pixelFormat, EPF_COMPRESSED_RGBA_PVRTC_2BPP);
}

TEST(PVRReader, ImagesOfTheSupportedTypes) {
    LoaderPtr loader(createImageLoaderPVR());
    CCaptureLogger log;
    PvrFileFields rgba;
    rgba.width = 2;
    rgba.height = 1;
    rgba.flags = 18;
    rgba.data = {1, 2, 3, 4, 5, 6, 7, 8};
    ImagePtr image = load(loader.loader, kvtest::makePvr(rgba), "a.pvr");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_R8G8B8A8);
    // The bytes must come through unchanged, which proves that type 18 is not reordered to blue
    // first.
    EXPECT_EQ(pixelsOf(image.get()), rgba.data);

    PvrFileFields chain = pvrtc4(8, 3);
    // Type 25 must give the same format as type 13, so the data built for 13 can be kept.
    chain.flags = 25 | 0x100;
    image = load(loader.loader, kvtest::makePvr(chain), "b.pvr");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelFormat(), EPF_COMPRESSED_RGB_PVRTC_4BPP);
    EXPECT_EQ(image->getMipMapCount(), 3u);

    // Pixel type 5 makes a texture header but no image.
    rgba.flags = 5;
    STextureDesc desc;
    ASSERT_TRUE(header(loader.loader, kvtest::makePvr(rgba), desc));
    EXPECT_EQ(desc.pixelFormat, EPF_B8G8R8A8);
    EXPECT_FALSE(load(loader.loader, kvtest::makePvr(rgba), "c.pvr"));
    EXPECT_TRUE(log.contains("PVR loader: unsupported format", ELL_ERROR));

    log.clear();
    rgba.flags = 18;
    // The header claims 4096 bytes but 8 follow. On the image path the error names the file,
    // unlike the header path's size message.
    rgba.dataSize = 4096;
    EXPECT_FALSE(load(loader.loader, kvtest::makePvr(rgba), "short.pvr"));
    EXPECT_TRUE(log.contains("corrupt PVR file: short.pvr", ELL_ERROR));
}

} // namespace
