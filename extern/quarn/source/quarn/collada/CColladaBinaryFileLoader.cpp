#include "quarn/collada/CColladaBinaryFileLoader.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CSceneManager.h"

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
    // Loaded and cached by the manager; the scene, with its animator, goes
    // under the scene manager's root, whose tree then owns it (and through
    // it the file). The mesh cache is given nothing, so every request adds
    // a scene.
    CRootSceneNode* root = CColladaDatabase::constructScene(m_sceneManager->getVideoDriver(), file, true, false,
                                                            &CColladaDatabase::DefaultFactory);
    if (root) {
        m_sceneManager->getRootSceneNode()->addChild(root);
        root->drop();
    }
    return boost::intrusive_ptr<scene::IAnimatedMesh>();
}

} // namespace collada
} // namespace quarn
