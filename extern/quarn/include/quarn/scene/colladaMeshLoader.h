#pragma once

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IFileSystem;
}
namespace scene {

class CSceneManager;
class IMeshLoader;

// The binary Collada loader is every scene manager's built-in mesh loader,
// but the Collada library stands above the scene graph: it installs its
// creator here, and a manager made before that (or in a program without
// it) gets the null loader, which takes ".bdae" names, loads nothing and
// logs why. Creators return count 1, the caller's; the manager is borrowed.
typedef IMeshLoader* (*ColladaMeshLoaderCreator)(CSceneManager* manager,
                                                 const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

// Null puts the null loader back.
void setColladaMeshLoaderCreator(ColladaMeshLoaderCreator creator);
IMeshLoader* createColladaMeshLoader(CSceneManager* manager, const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

} // namespace scene
} // namespace quarn
