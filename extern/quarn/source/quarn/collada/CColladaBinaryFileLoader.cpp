#include "quarn/collada/CColladaBinaryFileLoader.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"

#include <cstring>

namespace quarn {
namespace collada {

CColladaBinaryFileLoader::CColladaBinaryFileLoader(scene::CSceneManager* manager,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : m_sceneManager(manager), m_fileSystem(fileSystem) {}

scene::IMeshLoader* CColladaBinaryFileLoader::create(scene::CSceneManager* manager,
                                                     const boost::intrusive_ptr<io::IFileSystem>& fileSystem) {
    return new CColladaBinaryFileLoader(manager, fileSystem);
}

bool CColladaBinaryFileLoader::isALoadableFileExtension(const char* name) const {
    return name && std::strstr(name, ".bdae") != 0;
}

boost::intrusive_ptr<scene::IAnimatedMesh> CColladaBinaryFileLoader::createMesh(io::IReadFile* file) {
    CResFileManager* manager = CResFileManager::Inst;
    if (!manager) {
        os::Printer::log("No resource file manager to load the Collada database", file ? file->getFileName() : "",
                         ELL_ERROR);
        return boost::intrusive_ptr<scene::IAnimatedMesh>();
    }
    // Loaded and cached by the manager; the temporary handle gives the file
    // back at once, so with auto-unload on only what is built from it keeps
    // it loaded.
    CColladaDatabase database(file, false, &CColladaDatabase::DefaultFactory);
    return boost::intrusive_ptr<scene::IAnimatedMesh>();
}

} // namespace collada
} // namespace quarn
