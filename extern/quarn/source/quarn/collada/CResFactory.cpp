#include "quarn/collada/CResFactory.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"

namespace quarn {
namespace collada {

CResFactory DefaultResFactory;

CResFactory::~CResFactory() {}

boost::intrusive_ptr<video::ITexture> CResFactory::getTexture(const CResFile& file, const char* directory,
                                                              io::IReadFile* read, video::CTextureManager* textures,
                                                              const db::SImageRecord& image) {
    (void)file;
    const bool byId = CResFileManager::Inst && CResFileManager::Inst->getUseImageIdAsTextureName();
    return getTextureImpl(directory, read, textures, image.fileName(), byId ? image.id() : 0);
}

boost::intrusive_ptr<video::ITexture> CResFactory::getTextureImpl(const char* directory, io::IReadFile* read,
                                                                  video::CTextureManager* textures,
                                                                  const char* fileName, const char* registrationName) {
    boost::intrusive_ptr<video::ITexture> texture;
    if (!textures || !fileName || !fileName[0])
        return texture;
    // With no folder the path is the bare name, tried once: "/" alone in
    // front would make it a path from the root.
    core::stringc path(fileName);
    if (directory && directory[0]) {
        path = directory;
        const char last = path[path.size() - 1];
        if (last != '/' && last != '\\')
            path += "/";
        path += fileName;
        texture = textures->getTexture(path.c_str(), registrationName);
    }
    if (!texture)
        texture = textures->getTexture(fileName, registrationName);
    if (!texture && read) {
        // Readers that carry texture data of their own hand it out by name;
        // the out value is its size.
        long size = 0;
        const void* buffer = read->getExternalBuffer(fileName, &size);
        if (buffer && size > 0) {
            io::IReadFile* memory = io::createMemoryReadFile(buffer, size, path.c_str(), false);
            if (memory) {
                texture = textures->getTexture(memory, registrationName, false);
                memory->drop();
            }
        }
    }
    return texture;
}

} // namespace collada
} // namespace quarn
