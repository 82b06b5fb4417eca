/*
 * Turns a texture request and a player into a recoloured texture kept in the texture manager's
 * registry. getTexture and ChangeTextureColor both go through getMaskedTexture, which checks the
 * registry, works out the source and mask names and leaves the building to ChangeTextureColorEx.
 * That opens the files and takes the PVR or the image path by the source's header. Failures come
 * back as null, and the callers then use the engine's texture or keep the bound one. The current
 * player and the set of missing masks are the state kept between calls.
 */
#include "Quarn/CCustomResFactory.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Quarn/CAlterTextureColor.h"

#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/imageio/IImageLoader.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cctype>
#include <vector>

// Team-coloured textures. The shipped file of an artist's name is its ".pvr"
// (what the game's file system maps ".tga" and ".psd" names to); its mask
// beside it, "<name>_mask.pvr", holds in its alpha where the team colour
// shows. A ".pvr" file that carries no PVR header is read as TGA. PVR files
// are recoloured in memory and then loaded as the file they are, so every
// mip level keeps its colours; TGA images are decoded, recoloured and
// registered as images.

using boost::intrusive_ptr;
using quarn::io::IReadFile;
using quarn::video::CTextureManager;
using quarn::video::ITexture;

const char* const CCustomResFactory::UNIT_PRELOAD_MESSAGE = "--- TODO: fix unit preload";

namespace {

const float TextureLODBias = -1.0f;

// Holds a counted file and drops it on every way out.
class CFileHold {
public:
    // Takes over the caller's reference without a grab, so the file is dropped exactly once. Null
    // is allowed and means no file.
    explicit CFileHold(IReadFile* file) : m_file(file) {}
    ~CFileHold() {
        if (m_file)
            m_file->drop();
    }
    // A copy would drop the same reference a second time.
    CFileHold(const CFileHold&) = delete;
    CFileHold& operator=(const CFileHold&) = delete;
    IReadFile* get() const { return m_file; }

private:
    IReadFile* m_file;
};

// Reads from the start whatever the current position. An empty file or a short read counts as
// failure, so bytes is complete only when this returns true.
bool readWhole(IReadFile* file, std::vector<quarn::u8>& bytes) {
    const long size = file->getSize();
    if (size <= 0 || !file->seek(0))
        return false;
    bytes.resize(size_t(size));
    return file->read(bytes.data(), unsigned(size)) == int(size);
}

intrusive_ptr<quarn::video::CImage> decodeTGA(IReadFile* file) {
    quarn::video::IImageLoader* loader = quarn::video::createImageLoaderTGA();
    intrusive_ptr<quarn::video::CImage> image;
    if (loader) {
        if (file->seek(0))
            image = loader->loadImage(file);
        loader->drop();
    }
    return image;
}

// Only the yes or no matters here, so header and behindMarker are discarded. The file is rewound
// because the probe may have moved its position.
bool hasPVRHeader(IReadFile* file) {
    CAlterTextureColor::SPVRHeader header;
    bool behindMarker = false;
    const bool found = CAlterTextureColor::readPVRHeader(file, header, behindMarker);
    file->seek(0);
    return found;
}

} // namespace

CCustomResFactory::CCustomResFactory(quarn::io::IFileSystem* fileSystem) : m_fileSystem(fileSystem) {}

CCustomResFactory::~CCustomResFactory() {}

intrusive_ptr<ITexture> CCustomResFactory::getTexture(const quarn::collada::CResFile& file, const char* directory,
                                                      IReadFile* read, CTextureManager* textures,
                                                      const quarn::collada::db::SImageRecord& image) {
    // NO_PLAYER makes the lookup use m_playerId; when no player is set it returns null at once and
    // the engine's lookup takes over.
    intrusive_ptr<ITexture> texture = getMaskedTexture(textures, image.fileName(), NO_PLAYER);
    if (!texture)
        texture = CResFactory::getTexture(file, directory, read, textures, image);
    // The setter marks the sampling state changed only on a new value.
    if (texture && texture->getLevelCount() > 1)
        texture->setLODBias(TextureLODBias);
    return texture;
}

intrusive_ptr<ITexture> CCustomResFactory::getMaskedTexture(CTextureManager* textures, const char* fileName,
                                                            int playerId) {
    // The factory's own player has to be 1 or higher. Only a caller that passes 0 itself can get
    // as far as the preload message below.
    if (playerId == NO_PLAYER) {
        playerId = m_playerId;
        if (playerId < 1)
            return nullptr;
    }
    const Game* game = Game::s_game;
    const GamePlayer* player = game ? game->GetPlayerById(playerId, true) : nullptr;
    if (!textures || !fileName || !player || player->colour < 0 || player->colour >= GamePlayer::player_colors_num)
        return nullptr;
    const std::string name(fileName);
    // The key keeps the requested name with its extension: "tank.tga" with colour index 2 becomes
    // "tank.tga2". ChangeTextureColor relies on this final digit to recognise a variant.
    const std::string key = name + char('0' + player->colour);
    // Asked before any file test, so a variant already registered is returned without a file
    // lookup, for player 0 as well.
    const quarn::u16 id = textures->getRegistry().getId(key.c_str());
    if (id != CTextureManager::TRegistry::InvalidId)
        return textures->getRegistry().get(id);

    size_t extension = std::string::npos;
    // The order of this list decides, not the position in the name: "a.pvr.tga" matches ".tga"
    // first and gives the stem "a.pvr". Case counts, so "tank.TGA" matches nothing and ends in
    // null.
    for (const char* candidate : {".tga", ".psd", ".pvr"}) {
        extension = name.find(candidate);
        if (extension != std::string::npos)
            break;
    }
    if (extension == std::string::npos)
        return nullptr;
    const std::string stem = name.substr(0, extension);
    const std::string source = stem + ".pvr";
    std::string mask = source;
    // "tank_mask.tga" skips this block and keeps "tank_mask.pvr" as both source and mask. Whether
    // that file exists then shows only when ChangeTextureColorEx opens it.
    if (name.find("_mask.") == std::string::npos) {
        mask = stem + "_mask.pvr";
        if (m_missingMasks.count(mask))
            return nullptr;
        if (!m_fileSystem || !m_fileSystem->existFile(mask.c_str())) {
            m_missingMasks.insert(mask);
            return nullptr;
        }
    }
    if (playerId == 0) {
        CGameLog::log("%s", UNIT_PRELOAD_MESSAGE);
        return nullptr;
    }
    return ChangeTextureColorEx(textures, key.c_str(), source.c_str(), mask.c_str(),
                                GamePlayer::player_colors[player->colour]);
}

intrusive_ptr<ITexture> CCustomResFactory::ChangeTextureColorEx(CTextureManager* textures, const char* newName,
                                                                const char* sourceFile, const char* maskFile,
                                                                quarn::u32 colour) {
    if (!textures || !m_fileSystem || !newName || !sourceFile || !maskFile)
        return nullptr;
    CFileHold source(m_fileSystem->createAndOpenFile(sourceFile));
    if (!source.get())
        return nullptr;
    // With equal names the file is opened once, and a null mask tells the recolouring functions
    // that the source masks itself. A separate mask that fails to open has to stop here, or it
    // would be taken for that case.
    const bool separateMask = std::string(maskFile) != sourceFile;
    CFileHold mask(separateMask ? m_fileSystem->createAndOpenFile(maskFile) : nullptr);
    if (separateMask && !mask.get())
        return nullptr;
    if (hasPVRHeader(source.get()))
        return recolourPVR(textures, newName, source.get(), mask.get(), colour);
    return recolourImages(textures, newName, source.get(), mask.get(), colour);
}

intrusive_ptr<ITexture> CCustomResFactory::recolourImages(CTextureManager* textures, const char* newName,
                                                          IReadFile* source, IReadFile* mask, quarn::u32 colour) {
    intrusive_ptr<quarn::video::CImage> image = decodeTGA(source);
    intrusive_ptr<quarn::video::CImage> maskImage = mask ? decodeTGA(mask) : nullptr;
    // A null maskImage is valid only when no mask was given; a mask that failed to decode must not
    // pass as a source that masks itself.
    if (!image || (mask && !maskImage))
        return nullptr;
    if (!CAlterTextureColor::ApplyColorTGA(image.get(), maskImage.get(), colour)) {
        CGameLog::warning("Team colour: the mask of %s is not the texture's size", source->getFileName());
        return nullptr;
    }
    return textures->addTexture(newName, image, true);
}

intrusive_ptr<ITexture> CCustomResFactory::recolourPVR(CTextureManager* textures, const char* newName,
                                                       IReadFile* source, IReadFile* mask, quarn::u32 colour) {
    // The source's header chose this path, so the mask is still unchecked; a PVR source with a
    // mask of another format is refused.
    if (mask && !hasPVRHeader(mask))
        return nullptr;
    std::vector<quarn::u8> data, maskData;
    if (!readWhole(source, data) || (mask && !readWhole(mask, maskData)))
        return nullptr;
    // Recolours the bytes in data, not the file they came from. Without a separate mask, maskData
    // is empty and its size is 0.
    if (!CAlterTextureColor::ApplyColorPVR(data.data(), data.size(), mask ? maskData.data() : nullptr,
                                           maskData.size(), colour)) {
        CGameLog::warning("Team colour: %s cannot be recoloured (pixel type or mask differ)", source->getFileName());
        return nullptr;
    }
    IReadFile* memory = quarn::io::createMemoryReadFile(data.data(), long(data.size()), newName, false);
    if (!memory)
        return nullptr;
    // Loaded under newName, the key that getMaskedTexture looks up on the next request.
    intrusive_ptr<ITexture> texture = textures->getTexture(memory, newName, false);
    memory->drop();
    return texture;
}

void CCustomResFactory::ChangeTextureColor(quarn::scene::ISceneNode* node, int playerId, CTextureManager* textures) {
    const Game* game = Game::s_game;
    const GamePlayer* player = game ? game->GetPlayerById(playerId, true) : nullptr;
    // A variant is told by one final character, so an index above 9 is refused: '0' + 10 would be
    // ':', which is no digit.
    if (!node || !textures || !player || player->colour < 0 ||
        player->colour >= GamePlayer::player_colors_num || player->colour > 9)
        return;
    const char digit = char('0' + player->colour);
    for (quarn::u32 m = 0; m < node->getMaterialCount(); ++m) {
        const intrusive_ptr<quarn::video::CMaterial> material = node->getMaterial(m);
        if (!material || !material->getMaterialRenderer())
            continue;
        const quarn::video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
        // The second argument is where the search starts, so id + 1 moves on to the next texture
        // parameter, and 0xFFFF ends the walk.
        for (quarn::u16 id = renderer.getParameterID(quarn::video::ESPT_TEXTURE, 0); id != 0xFFFF;
             id = renderer.getParameterID(quarn::video::ESPT_TEXTURE, quarn::u16(id + 1))) {
            intrusive_ptr<ITexture> bound;
            if (!material->getParameter(id, 0, bound) || !bound)
                continue;
            std::string name = bound->getName().c_str();
            intrusive_ptr<ITexture> candidate;
            // The cast matters because isdigit is undefined for negative values, which a plain
            // char can hold.
            if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) {
                if (name.back() == digit)
                    continue;
                // For colour index 3, "tank.tga2" first asks the registry for "tank.tga3". If that
                // is not held, the digit is cut and getMaskedTexture gets "tank.tga", from which
                // it can build the variant.
                std::string variant = name;
                variant.back() = digit;
                const quarn::u16 held = textures->getRegistry().getId(variant.c_str());
                if (held != CTextureManager::TRegistry::InvalidId)
                    candidate = textures->getRegistry().get(held);
                name.pop_back();
            }
            if (!candidate)
                candidate = getMaskedTexture(textures, name.c_str(), playerId);
            if (candidate)
                material->setParameter(id, 0, candidate);
        }
    }
    // Reached for a node without materials too, so a pure group node still passes the colour on to
    // its children.
    for (quarn::scene::ISceneNode* child : node->getChildren())
        ChangeTextureColor(child, playerId, textures);
}
