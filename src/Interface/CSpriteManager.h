#pragma once

#include "Interface/CSprite.h"

#include "quarn/core/quarnTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace quarn {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io
namespace video {
class IVideoDriver;
} // namespace video
} // namespace quarn

class CFont;

// The registry of loaded sprite sheets and fonts, keyed by file name and
// kind: a name loaded as a sprite and as a font ("rts_interface.bsprite" is
// both the interface sheet and the digits font) is two entries, each built
// as the kind asked for, so a plain sprite is never handed out as a font.
// Sheets are opened through the engine file system and their textures
// fetched from the driver's texture manager with nearest sampling. A
// missing texture is refused with a code under a real driver; under the
// null driver the sheet loads without it (headless runs need no pictures).
// Unloading a name destroys its entries and takes their textures out of
// the texture manager when nothing else holds them.
//
// Lookups scan the slots in order; freed slots are reused before the table
// grows. Pointers from GetSprite and GetFont die with UnloadSprite of their
// name. One instance (Singleton) for the process; main thread only.
class CSpriteManager {
public:
    enum E_RESULT {
        ER_LOADED = 1,
        ER_FILE_MISSING = -1,
        ER_TEXTURE_MISSING = -2,
        ER_BAD_SHEET = -3,
    };
    enum { INITIAL_SLOTS = 32 };
    // The interface language whose fonts ExistsFont asks about.
    enum { LANGUAGE_JAPANESE = 5, LANGUAGE_KOREAN = 7, LANGUAGE_CHINESE = 8 };

    // The driver and file system are not owned and outlive the manager.
    CSpriteManager(quarn::video::IVideoDriver* driver, quarn::io::IFileSystem* fileSystem);
    ~CSpriteManager();

    CSpriteManager(const CSpriteManager&) = delete;
    CSpriteManager& operator=(const CSpriteManager&) = delete;

    // With the texture named like the sheet, ".bsprite" replaced by ".tga";
    // a name without that ending has no texture (ER_TEXTURE_MISSING, logged).
    E_RESULT LoadSprite(const char* name, bool isFont);
    // ER_LOADED also when the name was loaded before as the same kind.
    E_RESULT LoadSprite(const char* name, const char* textureName, bool isFont);
    // One texture per image, image 0 first (the palettes of a font).
    E_RESULT LoadSprite(const char* name, const std::vector<std::string>& textureNames, bool isFont);

    // The sheet loaded as a sprite under name, else the font under it; null.
    CSprite* GetSprite(const char* name) const;
    // Only what was loaded as a font; null otherwise. flag has no effect.
    CFont* GetFont(const char* name, bool flag = false) const;
    // Whether a font is loaded under name; in Japanese the question is
    // asked about the large Japanese font.
    bool ExistsFont(const char* name) const;
    // The first slot holding name, or -1 (also for null).
    quarn::s32 GetIndexByName(const char* name) const;
    // The name the sprite is registered under, or null.
    const char* GetSpriteName(const CSprite* sprite) const;
    // Every entry under name; unknown names are ignored.
    void UnloadSprite(const char* name);
    // Slots, free ones included.
    quarn::s32 GetSlotCount() const { return quarn::s32(m_entries.size()); }

    // Set by the application when the language changes; -1 before a choice.
    static void SetLanguage(quarn::s32 language) { s_language = language; }
    static quarn::s32 GetLanguage() { return s_language; }

    static CSpriteManager* Singleton;

private:
    struct SEntry {
        std::string name;
        std::unique_ptr<CSprite> sprite;
        bool isFont = false;
    };

    E_RESULT load(const char* name, const std::vector<std::string>& textureNames, bool isFont,
                  bool withoutForcedMipmaps);
    E_RESULT fetchTextures(const char* name, const std::vector<std::string>& textureNames,
                           bool withoutForcedMipmaps, std::vector<CSprite::TTexture>& textures);
    const SEntry* find(const char* name, bool isFont) const;
    void add(const char* name, std::unique_ptr<CSprite> sprite, bool isFont);

    quarn::video::IVideoDriver* m_driver;
    quarn::io::IFileSystem* m_fileSystem;
    std::vector<SEntry> m_entries;

    static quarn::s32 s_language;
};
