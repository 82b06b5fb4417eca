#include "quarn/collada/CColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CMesh.h"
#include "quarn/collada/CMeshSceneNode.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"

#include <cstring>

namespace quarn {
namespace collada {

namespace {

SBufferConfig clientMemory() {
    SBufferConfig config;
    config.usage = video::IBuffer::USAGE_CLIENT_MEMORY;
    config.bindNow = false;
    config.releaseClientCopy = false;
    return config;
}

} // namespace

CColladaFactory::~CColladaFactory() {}

SBufferConfig CColladaFactory::getVertexBufferConfig(const CColladaDatabase&, const db::SGeometryRecord&) {
    return clientMemory();
}

SBufferConfig CColladaFactory::getIndexBufferConfig(const CColladaDatabase&, const db::SGeometryRecord&) {
    return clientMemory();
}

bool CColladaFactory::isSharingMeshBuffers(const CColladaDatabase&, const db::SGeometryRecord&) { return true; }

boost::intrusive_ptr<IMesh> CColladaFactory::createGeometry(const CColladaDatabase& database,
                                                           video::IVideoDriver* driver,
                                                           const db::SGeometryRecord& geometry) {
    const SBufferConfig vertices = getVertexBufferConfig(database, geometry);
    const SBufferConfig indices = getIndexBufferConfig(database, geometry);
    const bool sharing = isSharingMeshBuffers(database, geometry);
    return new CMesh(database, driver, geometry, vertices, indices, sharing);
}

CMeshSceneNode* CColladaFactory::createMeshNode(const CColladaDatabase&, const boost::intrusive_ptr<IMesh>& mesh,
                                                const void*) {
    return new CMeshSceneNode(mesh, db::SNodeRecord(), -1, core::vector3df(0, 0, 0), core::quaternion(),
                              core::vector3df(1, 1, 1));
}

scene::ISceneNode* CColladaFactory::getExternalLightSceneNode(const CColladaDatabase&,
                                                              const boost::intrusive_ptr<const video::CMaterial>&, u16,
                                                              u32, const char* url) {
    return findLight(url);
}

scene::ISceneNode* CColladaFactory::getExternalLightSceneNode(
    const CColladaDatabase&, const boost::intrusive_ptr<const video::CMaterialRenderer>&, u16, u32, const char* url) {
    return findLight(url);
}

scene::ISceneNode* CColladaFactory::findLight(const char* url) {
    CResFileManager* manager = CResFileManager::Inst;
    scene::CSceneManager* scenes = manager ? manager->getSceneManager() : 0;
    if (!url || !scenes)
        return 0;
    const char* hash = std::strchr(url, '#');
    scene::ISceneNode* node = scenes->getSceneNodeFromUID(hash ? hash + 1 : url);
    return node && node->getType() == scene::ESNT_LIGHT ? node : 0;
}

// Plain, billboard, light and camera nodes.
CSceneNode* CColladaFactory::createNode(const CColladaDatabase& database, const db::SNodeRecord& node) {
    return new CSceneNode(database, node);
}

} // namespace collada
} // namespace quarn
