// Static meshes built from a database's geometries, in this file or in
// another database named by path.
#include "quarn/collada/CColladaDatabase.h"

#include "quarn/collada/IMesh.h"
#include "quarn/core/Printer.h"

namespace quarn {
namespace collada {

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                                const db::SGeometryRecord& geometry) const {
    if (!geometry || geometry.kind() != 0)
        return boost::intrusive_ptr<IMesh>();
    const CDatabaseImage* image = getDatabaseImage();
    const s32 index = image ? image->getIndex(db::EL_GEOMETRIES, geometry) : -1;
    // A record of another file has no mesh tables here.
    if (index < 0 || !image->getMesh(static_cast<u32>(index))) {
        os::Printer::logf(ELL_ERROR, "Collada database %s: geometry %s has no mesh records here", getFileName(),
                          geometry.id() ? geometry.id() : "");
        return boost::intrusive_ptr<IMesh>();
    }
    return getFactory()->createGeometry(*this, driver, geometry);
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, u32 index) const {
    return constructGeometry(driver, getGeometry(index));
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, const char* id) const {
    return constructGeometry(driver, getGeometry(id));
}

boost::intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, const char* path,
                                                                const char* id) const {
    CResFileManager* manager = CResFileManager::Inst;
    // Declared first, so it is given back after auto-unload is restored: a
    // file that gave no mesh then unloads, one that did stays with the mesh.
    const CColladaDatabase other(*this, path, m_factory);
    if (!other.isValid() || !manager) {
        os::Printer::log("File not found", ELL_ERROR);
        os::Printer::log(path ? path : "", ELL_ERROR);
        return boost::intrusive_ptr<IMesh>();
    }
    CAutoUnloadSuspend suspend(*manager);
    const boost::intrusive_ptr<IMesh> mesh = other.constructGeometry(driver, id);
    if (!mesh) {
        os::Printer::log("Geometry not found", ELL_ERROR);
        os::Printer::log(path, ELL_ERROR);
        os::Printer::log(id ? id : "", ELL_ERROR);
    }
    return mesh;
}

} // namespace collada
} // namespace quarn
