#include "quarn/scene/colladaMeshLoader.h"

#include "quarn/core/Printer.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/IMeshLoader.h"

#include <cstring>

namespace quarn {
namespace scene {

namespace {

ColladaMeshLoaderCreator s_creator = 0;

// The built-in loader of a program without the Collada library: it claims
// the names the real loader claims, so that no other loader is handed a
// database, and says in the log why nothing came of it.
class CNullColladaMeshLoader : public IMeshLoader {
public:
    // A substring test: "scene.bdae.zip" is a database too.
    bool isALoadableFileExtension(const char* name) const override {
        return name && std::strstr(name, ".bdae") != 0;
    }
    boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override {
        os::Printer::log("Collada databases cannot be loaded in this program", file ? file->getFileName() : "",
                         ELL_ERROR);
        return boost::intrusive_ptr<IAnimatedMesh>();
    }
};

} // namespace

void setColladaMeshLoaderCreator(ColladaMeshLoaderCreator creator) { s_creator = creator; }

IMeshLoader* createColladaMeshLoader(CSceneManager* manager, const boost::intrusive_ptr<io::IFileSystem>& fileSystem) {
    if (s_creator)
        return s_creator(manager, fileSystem);
    return new CNullColladaMeshLoader();
}

} // namespace scene
} // namespace quarn
