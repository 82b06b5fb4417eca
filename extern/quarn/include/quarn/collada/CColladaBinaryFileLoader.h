#pragma once

#include "quarn/scene/IMeshLoader.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace collada {

// The scene manager's loader of binary Collada databases. It hands back no
// mesh: a database is loaded through the resource file manager, whose
// cache then answers every handle on it, and its scene goes under the
// scene manager's root. A resource file manager installs it as every later
// scene manager's built-in Collada loader.
class CColladaBinaryFileLoader : public scene::IMeshLoader {
public:
    // The manager is borrowed (it owns the loader); the file system is counted.
    CColladaBinaryFileLoader(scene::CSceneManager* manager, const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

    // The scene manager's creator: count 1, the caller's.
    static scene::IMeshLoader* create(scene::CSceneManager* manager,
                                      const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

    // A substring test: "scene.bdae.zip" is a database too.
    bool isALoadableFileExtension(const char* name) const override;
    // Adds the file's scene, with its animator when it has animations,
    // under the scene manager's root; always null.
    boost::intrusive_ptr<scene::IAnimatedMesh> createMesh(io::IReadFile* file) override;

private:
    scene::CSceneManager* m_sceneManager;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

} // namespace collada
} // namespace quarn
