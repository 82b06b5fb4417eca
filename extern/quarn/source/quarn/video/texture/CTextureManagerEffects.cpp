// Image helpers and the in-place effects on existing textures. The effects
// work on level 0 of face 0 in two formats only: A8R8G8B8 (bytes alpha, red,
// green, blue) and A1R5G5B5 (one 16-bit word, alpha in the top bit). They
// read the texels they rewrite, so they map for reading and writing: a
// write-only driver mapping need not hold the texture's contents.

#include "quarn/video/texture/CTextureManager.h"

#include "quarn/core/Printer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace quarn {
namespace video {

namespace {

// A texel's red, green and blue on 8 bits, and a writer back.
struct STexelRGB {
    // Held as u32 so that makeNormalMapTexture can add the three channels (up to 765) before it
    // divides.
    u32 red, green, blue;
};

// Copied with memcpy because a byte pointer into mapped memory can't simply be dereferenced as a
// u16 without alignment and aliasing trouble. The word is in the machine's own byte order.
u16 readWord(const u8* p) {
    u16 word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

void writeWord(u8* p, u16 word) { std::memcpy(p, &word, sizeof(word)); }

// Repeats the top three bits below the five, so the range ends stay exact: 0 gives 0, 16 gives
// 132, 31 gives 255. Shifting the result right by 3 returns the original bits. The argument must
// not exceed 31.
u32 expand5(u32 bits) { return (bits << 3) | (bits >> 2); }

// Every format but A8R8G8B8 is decoded as A1R5G5B5, so the format must have passed SLevelZero's
// check first. Alpha is dropped.
STexelRGB readRGB(E_PIXEL_FORMAT format, const u8* p) {
    if (format == EPF_A8R8G8B8)
        return {p[1], p[2], p[3]};
    const u16 word = readWord(p);
    return {expand5((word >> 10) & 0x1Fu), expand5((word >> 5) & 0x1Fu), expand5(word & 0x1Fu)};
}

// Level 0 mapped for reading and writing, or null (logged with failure).
struct SLevelZero {
    // A null texture counts as EPF_UNKNOWN and is refused like an unsupported format. After either
    // failure data stays null, which callers must test before using texel().
    SLevelZero(ITexture* texture, const char* unsupported, const char* failure)
        : texture(texture), bytes(0), data(0) {
        const E_PIXEL_FORMAT format = texture ? texture->getPixelFormat() : EPF_UNKNOWN;
        if (format != EPF_A8R8G8B8 && format != EPF_A1R5G5B5) {
            os::Printer::log(unsupported, ELL_ERROR);
            return;
        }
        bytes = format == EPF_A8R8G8B8 ? 4 : 2;
        data = static_cast<u8*>(texture->map(EBMA_CLIENT_READ_WRITE, ETCMF_POSITIVE_X, 0));
        if (!data)
            os::Printer::log(failure, ELL_ERROR);
    }
    // Unmapping here covers every early return in the callers, and an exception from the height
    // buffer's allocation too.
    ~SLevelZero() {
        if (data)
            texture->unmap();
    }
    // A copy would unmap the same texture a second time.
    SLevelZero(const SLevelZero&) = delete;
    SLevelZero& operator=(const SLevelZero&) = delete;

    // Rows are stepped by the pitch, which may exceed width times bytes: with a pitch of 256 and
    // 2-byte texels, (3, 2) starts at byte 518. The coordinates are not checked.
    u8* texel(u32 x, u32 y) const { return data + (std::size_t)y * texture->getPitch(0) + (std::size_t)x * bytes; }

    ITexture* texture;
    u32 bytes;
    u8* data;
};

const char* const ColorKeyFormatError = "Error: Unsupported texture color format for making color key channel.";
const char* const ColorKeyMapError = "Could not lock texture for making color key channel.";
const char* const NormalMapFormatError = "Error: Unsupported texture color format for making normal map.";
const char* const NormalMapMapError = "Could not lock texture for making normal map.";

bool applyColorKey(const SLevelZero& level, SColor key) {
    if (!level.data)
        return false;
    // A 5-bit texture can't hold most 8-bit keys, so the key takes the same rounding as its
    // texels: red 130 becomes 16, then 132, and matches a stored 16. Alpha plays no part in the
    // match.
    const E_PIXEL_FORMAT format = level.texture->getPixelFormat();
    // Compared at the texture's own precision.
    const STexelRGB keyRGB = format == EPF_A8R8G8B8
                                 ? STexelRGB{key.getRed(), key.getGreen(), key.getBlue()}
                                 : STexelRGB{expand5(key.getRed() >> 3), expand5(key.getGreen() >> 3),
                                             expand5(key.getBlue() >> 3)};
    for (u32 y = 0; y < level.texture->getHeight(); ++y) {
        for (u32 x = 0; x < level.texture->getWidth(); ++x) {
            u8* p = level.texel(x, y);
            const STexelRGB rgb = readRGB(format, p);
            const bool keyed = rgb.red == keyRGB.red && rgb.green == keyRGB.green && rgb.blue == keyRGB.blue;
            // Keyed texels lose their colour along with their alpha, and all others become opaque.
            // A second pass with a key other than black therefore turns texels cleared earlier
            // into opaque black.
            if (keyed)
                std::memset(p, 0, level.bytes);
            else if (format == EPF_A8R8G8B8)
                p[0] = 0xFF;
            else
                writeWord(p, (u16)(readWord(p) | 0x8000u));
        }
    }
    return true;
}

// Maps -1..1 to 0..255, rounding to nearest: -1 gives 0, 0 gives 128, and 1 reaches 255.5 and is
// clamped to 255. The clamp comes before the cast because converting an out-of-range float to u8
// is undefined.
u8 toUnitByte(f32 component) {
    const f32 value = (0.5f + 0.5f * component) * 255.0f + 0.5f;
    return (u8)(value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value));
}

} // namespace

boost::intrusive_ptr<CImage> CTextureManager::createImage(const CImage* image, const core::position2di& position,
                                                          const core::dimension2di& size) const {
    return boost::intrusive_ptr<CImage>(new CImage(image, position, size));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format, const CImage* image) const {
    return boost::intrusive_ptr<CImage>(new CImage(format, image));
}

boost::intrusive_ptr<CImage> CTextureManager::createImage(E_PIXEL_FORMAT format,
                                                          const core::dimension2di& size) const {
    return boost::intrusive_ptr<CImage>(new CImage(format, size));
}

// Nothing is checked here; format, size and both memory flags must truthfully describe data.
boost::intrusive_ptr<CImage> CTextureManager::createImageFromData(E_PIXEL_FORMAT format,
                                                                  const core::dimension2di& size, void* data,
                                                                  bool useForeignMemory, bool deleteMemory) const {
    return boost::intrusive_ptr<CImage>(new CImage(format, size, data, useForeignMemory, deleteMemory));
}

bool CTextureManager::makeColorKeyTexture(ITexture* texture, SColor key) const {
    const SLevelZero level(texture, ColorKeyFormatError, ColorKeyMapError);
    return applyColorKey(level, key);
}

bool CTextureManager::makeColorKeyTexture(ITexture* texture, const core::position2di& keyTexel) const {
    const SLevelZero level(texture, ColorKeyFormatError, ColorKeyMapError);
    if (!level.data)
        return false;
    // Signs are tested before the casts to u32. In a texture 16 wide, X may be 0 to 15.
    if (keyTexel.X < 0 || keyTexel.Y < 0 || (u32)keyTexel.X >= texture->getWidth() ||
        (u32)keyTexel.Y >= texture->getHeight()) {
        os::Printer::logf(ELL_ERROR, "Colour key texel (%d, %d) lies outside texture %s", keyTexel.X, keyTexel.Y,
                          texture->getName().c_str());
        return false;
    }
    // The key is copied out before applyColorKey rewrites that very texel. Expanded 5-bit values
    // survive its rounding unchanged (132 to 16 to 132), so the chosen texel matches itself.
    const STexelRGB rgb = readRGB(texture->getPixelFormat(), level.texel((u32)keyTexel.X, (u32)keyTexel.Y));
    return applyColorKey(level, SColor(rgb.red, rgb.green, rgb.blue, 0));
}

// Amplitude sets the steepness: 0 gives the flat normal (128, 128, 255) everywhere, and a negative
// value reverses the slopes.
bool CTextureManager::makeNormalMapTexture(ITexture* texture, f32 amplitude) const {
    {
        const SLevelZero level(texture, NormalMapFormatError, NormalMapMapError);
        if (!level.data)
            return false;
        const E_PIXEL_FORMAT format = texture->getPixelFormat();
        const u32 width = texture->getWidth();
        const u32 height = texture->getHeight();
        // All heights first: every normal reads its neighbours' old values.
        std::vector<u8> heights((std::size_t)width * height);
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                const STexelRGB rgb = readRGB(format, level.texel(x, y));
                // A8R8G8B8 takes its height from red alone, A1R5G5B5 from the mean of the
                // channels: (255, 132, 0) gives 129.
                heights[(std::size_t)y * width + x] =
                    (u8)(format == EPF_A8R8G8B8 ? rgb.red : (rgb.red + rgb.green + rgb.blue) / 3);
            }
        }
        const f32 scale = amplitude / 255.0f;
        auto at = [&](u32 x, u32 y) { return heights[(std::size_t)y * width + x] * scale; };
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                // Central differences over one texel on each side; the normal
                // of the surface (x, y, h) is (-dh/dx, -dh/dy, 1), here scaled by 2.
                const f32 dx = at((x + width - 1) % width, y) - at((x + 1) % width, y);
                // Neighbours wrap round the edges, so the map tiles. Adding width - 1 or height -
                // 1 instead of subtracting 1 keeps the unsigned sum from going below zero: in a
                // height of 8, row 0 looks up at row 7.
                const f32 dy = at(x, (y + height - 1) % height) - at(x, (y + 1) % height);
                // The 4 is the square of the z component 2, so length is at least 2 and never
                // divides by zero. With amplitude 2, a left neighbour of 255 and a right one of 0,
                // dx is 2 and length about 2.83, giving (218, 128, 218).
                const f32 length = std::sqrt(dx * dx + dy * dy + 4.0f);
                const u8 red = toUnitByte(dx / length);
                const u8 green = toUnitByte(dy / length);
                const u8 blue = toUnitByte(2.0f / length);
                u8* p = level.texel(x, y);
                if (format == EPF_A8R8G8B8) {
                    // Alpha keeps the unscaled height; the 16-bit format has only one alpha bit,
                    // which is set.
                    p[0] = heights[(std::size_t)y * width + x];
                    p[1] = red;
                    p[2] = green;
                    p[3] = blue;
                } else {
                    writeWord(p, (u16)(0x8000u | ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3)));
                }
            }
        }
    }
    // Runs after the block above has closed, because level 0 must be unmapped before the smaller
    // levels are rebuilt from it.
    texture->generateMipmaps();
    return true;
}

} // namespace video
} // namespace quarn
