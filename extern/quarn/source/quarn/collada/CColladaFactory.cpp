#include "quarn/collada/CColladaFactory.h"

#include "quarn/collada/CBillboardSceneNode.h"
#include "quarn/collada/CCameraSceneNode.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CLightSceneNode.h"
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

CBillboardSceneNode* CColladaFactory::createBillboard(const CColladaDatabase& database, const db::SNodeRecord& node) {
    return new CBillboardSceneNode(database, node);
}

CLightSceneNode* CColladaFactory::createLight(const CColladaDatabase& database, const db::SLightRecord& light) {
    return new CLightSceneNode(database, light);
}

CCameraSceneNode* CColladaFactory::createCameraNode(const CColladaDatabase& database,
                                                    const db::SCameraRecord& camera) {
    return new CCameraSceneNode(database, camera);
}

} // namespace collada
} // namespace quarn
