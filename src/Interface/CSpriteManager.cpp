/*
 * Loads sheets and fonts with their textures, hands them out by name and gives the textures back
 * on unload. The LoadSprite overloads differ in how they name textures and meet in load, which
 * opens the file, fetches the textures, builds the object and only then stores it through add, so
 * a failed load leaves no entry. An empty name marks a free slot in m_entries: find skips it, add
 * fills it and UnloadSprite creates it.
 */
#include "CSpriteManager.h"

#include "CFont.h"
#include "SCharacterMap.h"

#include "Application/Log/CGameLog.h"

#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/SScopedDriverOption.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cstring>

using namespace quarn;

CSpriteManager* CSpriteManager::Singleton = 0;
s32 CSpriteManager::s_language = -1;

namespace {

const char SHEET_SUFFIX[] = ".bsprite";
const char TEXTURE_SUFFIX[] = ".tga";
const char JAPANESE_FONT[] = "font_jp_large.bsprite";

// Without the emptiness test, a lookup of "" would match a free slot, whose sprite is null.
bool sameName(const std::string& entry, const char* name) { return !entry.empty() && entry == name; }

// Interface pictures are drawn pixel for pixel.
void useNearestSampling(video::ITexture& texture) {
    if (texture.getMinFilter() != video::ETFT_NEAREST)
        texture.setMinFilter(video::ETFT_NEAREST);
    if (texture.getMagFilter() != video::ETFT_NEAREST)
        texture.setMagFilter(video::ETFT_NEAREST);
}

} // namespace

CSpriteManager::CSpriteManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
    : m_driver(driver), m_fileSystem(fileSystem), m_entries(INITIAL_SLOTS) {
    Singleton = this;
}

CSpriteManager::~CSpriteManager() {
    // UnloadSprite empties a named slot but does not shrink the table, so the slot is popped on
    // the next pass.
    while (!m_entries.empty()) {
        // This has to be a copy: UnloadSprite clears the entry's own string while it is still
        // comparing names with its argument.
        const std::string name = m_entries.back().name;
        if (name.empty())
            m_entries.pop_back();
        else
            UnloadSprite(name.c_str());
    }
    // A manager built later has taken over Singleton, and that pointer must survive this
    // destructor.
    if (Singleton == this)
        Singleton = 0;
}

CSpriteManager::E_RESULT CSpriteManager::LoadSprite(const char* name, bool isFont) {
    // load refuses a null or empty name and logs it, so the suffix code below can count on a real
    // string.
    if (!name || !*name)
        return load(name, std::vector<std::string>(), isFont, true);
    const size_t length = std::strlen(name);
    const size_t suffix = sizeof(SHEET_SUFFIX) - 1;
    // A name that is nothing but the ending is refused too. "hud.bsprite" has 11 characters, 8 of
    // them the ending, which leaves "hud" and gives "hud.tga".
    if (length <= suffix || std::strcmp(name + length - suffix, SHEET_SUFFIX) != 0) {
        CGameLog::error("sprite %s: no texture name without the %s ending", name, SHEET_SUFFIX);
        return ER_TEXTURE_MISSING;
    }
    const std::string texture = std::string(name, length - suffix) + TEXTURE_SUFFIX;
    return load(name, std::vector<std::string>(1, texture), isFont, true);
}

CSpriteManager::E_RESULT CSpriteManager::LoadSprite(const char* name, const char* textureName, bool isFont) {
    // A null texture name becomes an empty one, which fetchTextures treats as a texture that was
    // not found.
    return load(name, std::vector<std::string>(1, textureName ? textureName : ""), isFont, true);
}

CSpriteManager::E_RESULT CSpriteManager::LoadSprite(const char* name, const std::vector<std::string>& textureNames,
                                                    bool isFont) {
    return load(name, textureNames, isFont, false);
}

CSpriteManager::E_RESULT CSpriteManager::load(const char* name, const std::vector<std::string>& textureNames,
                                              bool isFont, bool withoutForcedMipmaps) {
    if (!name || !*name || !m_fileSystem) {
        CGameLog::error("File not found %s !!!", name ? name : "(null)");
        return ER_FILE_MISSING;
    }
    // The check is per kind and comes before any file access; the texture names of a repeated
    // request are not compared.
    if (find(name, isFont))
        return ER_LOADED;
    io::IReadFile* file = m_fileSystem->createAndOpenFile(name);
    if (!file) {
        CGameLog::error("File not found %s !!!", name);
        return ER_FILE_MISSING;
    }
    std::vector<CSprite::TTexture> textures;
    const E_RESULT fetched = fetchTextures(name, textureNames, withoutForcedMipmaps, textures);
    if (fetched != ER_LOADED) {
        // The open file has to be dropped on this early exit as well as after parsing.
        file->drop();
        return fetched;
    }
    std::unique_ptr<CSprite> sprite;
    int loaded = -1;
    if (isFont) {
        CFont* font = new CFont(m_driver, SCharacterMap::forFileName(name));
        // The pointer takes ownership before LoadFont runs, so a font that fails to load is
        // destroyed on return.
        sprite.reset(font);
        loaded = font->LoadFont(file, textures);
    } else {
        sprite.reset(new CSprite(m_driver));
        loaded = sprite->LoadSprite(file, textures);
    }
    file->drop();
    if (loaded < 0) {
        CGameLog::error("Load Sprite failed !!! %s", name);
        return ER_BAD_SHEET;
    }
    add(name, std::move(sprite), isFont);
    return ER_LOADED;
}

CSpriteManager::E_RESULT CSpriteManager::fetchTextures(const char* name, const std::vector<std::string>& textureNames,
                                                       bool withoutForcedMipmaps,
                                                       std::vector<CSprite::TTexture>& textures) {
    video::CTextureManager* manager = m_driver ? m_driver->getTextureManager() : 0;
    // Without a driver, or with the null driver, this is false and a missing texture is accepted.
    const bool realDriver = m_driver && m_driver->getDriverType() != video::EDT_NULL;
    for (const std::string& textureName : textureNames) {
        CSprite::TTexture texture;
        if (manager && !textureName.empty()) {
            const u32 option = video::IVideoDriver::EO_FORCE_MIPMAPS;
            // For a list of textures the option is passed its current value and so stays as it is;
            // the single-texture overloads pass false.
            video::SScopedDriverOption mipmaps(m_driver, option, !withoutForcedMipmaps && m_driver->getOption(option));
            texture = manager->getTexture(textureName.c_str());
        }
        if (!texture && realDriver) {
            CGameLog::error("--------------- Texture not found !!! %s %s", name, textureName.c_str());
            return ER_TEXTURE_MISSING;
        }
        if (texture)
            useNearestSampling(*texture);
        // A null texture is stored too, so that texture i still belongs to image i.
        textures.push_back(texture);
    }
    return ER_LOADED;
}

// The result points into m_entries, so do not keep it across add, which may move the entries. The
// sprites themselves stay where they are.
const CSpriteManager::SEntry* CSpriteManager::find(const char* name, bool isFont) const {
    if (!name)
        return 0;
    for (const SEntry& entry : m_entries)
        if (entry.isFont == isFont && sameName(entry.name, name))
            return &entry;
    return 0;
}

void CSpriteManager::add(const char* name, std::unique_ptr<CSprite> sprite, bool isFont) {
    for (SEntry& entry : m_entries)
        if (entry.name.empty()) {
            entry.name = name;
            entry.sprite = std::move(sprite);
            entry.isFont = isFont;
            return;
        }
    m_entries.emplace_back();
    m_entries.back().name = name;
    m_entries.back().sprite = std::move(sprite);
    m_entries.back().isFont = isFont;
}

CSprite* CSpriteManager::GetSprite(const char* name) const {
    const SEntry* entry = find(name, false);
    if (!entry)
        entry = find(name, true);
    return entry ? entry->sprite.get() : 0;
}

CFont* CSpriteManager::GetFont(const char* name, bool) const {
    const SEntry* entry = find(name, true);
    // The cast holds because load sets isFont only for objects it built as CFont.
    return entry ? static_cast<CFont*>(entry->sprite.get()) : 0;
}

bool CSpriteManager::ExistsFont(const char* name) const {
    // In Japanese the name passed in is not looked at.
    return find(s_language == LANGUAGE_JAPANESE ? JAPANESE_FONT : name, true) != 0;
}

s32 CSpriteManager::GetIndexByName(const char* name) const {
    if (!name)
        return -1;
    // The kind is ignored here: a name loaded both as sprite and font gives the lower of its two
    // slots.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (sameName(m_entries[i].name, name))
            return s32(i);
    return -1;
}

const char* CSpriteManager::GetSpriteName(const CSprite* sprite) const {
    if (!sprite)
        return 0;
    for (const SEntry& entry : m_entries)
        if (entry.sprite.get() == sprite)
            return entry.name.c_str();
    // The name returned above is the entry's own string, so copy it if it must outlast a later
    // load or unload.
    return 0;
}

void CSpriteManager::UnloadSprite(const char* name) {
    if (!name)
        return;
    // These references keep the textures alive after their sprites are destroyed, until each has
    // been checked against the registry.
    std::vector<CSprite::TTexture> textures;
    for (SEntry& entry : m_entries) {
        if (!sameName(entry.name, name))
            continue;
        for (s32 i = 0; i < entry.sprite->GetImageCount(); ++i)
            if (entry.sprite->GetImage(i))
                textures.push_back(entry.sprite->GetImage(i));
        entry.sprite.reset();
        // The slot stays in the table, so the indexes of other entries do not shift.
        entry.name.clear();
        entry.isFont = false;
    }
    // The registry lets a texture go only when it is its last holder, so
    // ours go first; a texture another sheet or a material still holds
    // stays registered.
    video::CTextureManager* manager = m_driver ? m_driver->getTextureManager() : 0;
    for (CSprite::TTexture& texture : textures) {
        video::ITexture* raw = texture.get();
        // This is asked while our reference still keeps raw alive. After the reset, raw is used
        // only if the registry was found to hold it.
        const bool registered = manager && manager->getTexture(raw->getId()).get() == raw;
        texture.reset();
        if (registered)
            manager->removeTexture(raw);
    }
}
