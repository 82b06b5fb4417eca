#pragma once

#include "quarn/collada/CResFactory.h"
#include "quarn/core/quarnTypes.h"

#include <set>
#include <string>

namespace quarn {
namespace io {
class IFileSystem;
}
namespace scene {
class ISceneNode;
}
} // namespace quarn

// The game's texture factory for Collada files: team colours. While a
// player is set (the level sets it before it builds a player's object and
// resets it afterwards), a texture of a model comes recoloured in that
// player's colour when the texture has a mask ("tank.tga" is recoloured from
// "tank.pvr" with "tank_mask.pvr"; a "_mask." texture is its own mask).
// The recoloured texture is registered under the texture's name followed by
// '0' + the player's colour index, so every later request finds it. Without
// a player, a mask or a readable file, the engine's own lookup serves.
// Every texture handed out with mip levels samples with a LOD bias of -1.
// Main thread only.
class CCustomResFactory : public quarn::collada::CResFactory {
public:
    static const int NO_PLAYER = -1;
    static const char* const UNIT_PRELOAD_MESSAGE;

    // Files are looked for in fileSystem (not counted; outlives this).
    explicit CCustomResFactory(quarn::io::IFileSystem* fileSystem);
    ~CCustomResFactory() override;

    boost::intrusive_ptr<quarn::video::ITexture> getTexture(const quarn::collada::CResFile& file,
                                                            const char* directory, quarn::io::IReadFile* read,
                                                            quarn::video::CTextureManager* textures,
                                                            const quarn::collada::db::SImageRecord& image) override;

    void SetPlayerId(int playerId) { m_playerId = playerId; }
    int GetPlayerId() const { return m_playerId; }

    // The texture of fileName recoloured for the player (NO_PLAYER: the
    // factory's), or null: no such player, no mask, an unknown extension
    // (not ".tga", ".psd" or ".pvr") or a file that does not read.
    boost::intrusive_ptr<quarn::video::ITexture> getMaskedTexture(quarn::video::CTextureManager* textures,
                                                                  const char* fileName, int playerId = NO_PLAYER);

    // Builds the recoloured texture from the source and mask files (the same
    // name: the source is its own mask) and registers it under newName;
    // null when a file does not open or decode.
    boost::intrusive_ptr<quarn::video::ITexture> ChangeTextureColorEx(quarn::video::CTextureManager* textures,
                                                                      const char* newName, const char* sourceFile,
                                                                      const char* maskFile, quarn::u32 colour);

    // Every texture of node and its descendants in the player's colour. A
    // texture whose name ends in the digit of the player's colour index is
    // kept; one ending in another digit takes the variant with that digit
    // when the texture manager already holds it (nothing is loaded), else
    // the masked texture of the name without its digit; a name without a
    // final digit takes the masked texture of the whole name. A texture
    // with no replacement is kept. Nothing for a null node or an unknown
    // player.
    void ChangeTextureColor(quarn::scene::ISceneNode* node, int playerId, quarn::video::CTextureManager* textures);

    // Masks looked for and not found, so each is looked for once.
    const std::set<std::string>& GetMissingMasks() const { return m_missingMasks; }

private:
    boost::intrusive_ptr<quarn::video::ITexture> recolourImages(quarn::video::CTextureManager* textures,
                                                                const char* newName, quarn::io::IReadFile* source,
                                                                quarn::io::IReadFile* mask, quarn::u32 colour);
    boost::intrusive_ptr<quarn::video::ITexture> recolourPVR(quarn::video::CTextureManager* textures,
                                                             const char* newName, quarn::io::IReadFile* source,
                                                             quarn::io::IReadFile* mask, quarn::u32 colour);

    quarn::io::IFileSystem* m_fileSystem;
    int m_playerId = NO_PLAYER;
    std::set<std::string> m_missingMasks;
};
