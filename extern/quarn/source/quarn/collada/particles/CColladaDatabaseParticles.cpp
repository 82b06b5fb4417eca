/*
 * Turns the emitter, QNPS emitter and force records of a loaded database into scene nodes, leaving
 * the creation itself to the factory. Each kind has two entries: one takes the record, the other
 * takes an instance, looks up its target by the id in its url and passes what it finds to the
 * first. For emitters the instance entry then builds the instance's materials and appends them to
 * the finished node. An invalid database or an empty record gives null here, whereas a record of
 * an unknown emitter kind still gets a node from the factory.
 */
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CColladaFactory.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/collada/particles/CForceSceneNode.h"
#include "quarn/collada/particles/IParticleSystemSceneNode.h"
#include "quarn/collada/particles/particleRecords.h"

namespace quarn {
namespace collada {

namespace {

// Drops the url's first character, so "#smoke" gives "smoke". A null or empty url gives null,
// while a url of one character gives an empty id, not null.
const char* idOfUrl(const char* url) { return url && *url ? url + 1 : 0; }

// The emitter instance's texts: a counted array of text pointers at 24.
SRecordArray forceUidsOf(const db::SInstanceRecord& instance) { return instance.array(24, 28, 4); }

// Each instance material, by its index in this file's library, built anew
// for the root and appended to the node.
void appendMaterials(const CColladaDatabase& database, const db::SInstanceRecord& instance, video::IVideoDriver* driver,
                     CRootSceneNode* root, IParticleSystemSceneNode* node) {
    // The node is null when the emitter could not be constructed, and the instance entries call
    // this without checking first.
    if (!node || !root)
        return;
    const SRecordArray materials = instance.materials();
    for (u32 i = 0; i < materials.count; ++i) {
        db::SInstanceMaterialRecord instanceMaterial;
        static_cast<SRecord&>(instanceMaterial) = materials[i];
        const db::SMaterialRecord record = database.getMaterial(static_cast<u32>(instanceMaterial.materialIndex()));
        // A material that is not found, or that the root cannot build, is skipped without a gap:
        // if the second of three fails, the third becomes the node's second. The nodes take their
        // diffuse colour id from the first one that was appended.
        if (!record)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = root->addMaterial(record, driver);
        if (material)
            node->addMaterial(material);
    }
}

} // namespace

IParticleSystemSceneNode* CColladaDatabase::constructEmitter(const SRecord& emitter, video::IVideoDriver* driver,
                                                             const SRecordArray& forceUids, CRootSceneNode* root) const {
    if (!isValid() || !emitter)
        return 0;
    return getFactory()->createParticleSystem(*this, driver, emitter, forceUids, root);
}

IParticleSystemSceneNode* CColladaDatabase::constructEmitter(const db::SInstanceRecord& instance,
                                                             video::IVideoDriver* driver, CRootSceneNode* root) const {
    if (!isValid() || !instance)
        return 0;
    const char* id = idOfUrl(instance.url());
    // An instance without a usable url passes an empty record on, which the other overload answers
    // with null.
    IParticleSystemSceneNode* node = constructEmitter(id ? getEmitter(id) : SRecord(), driver, forceUidsOf(instance), root);
    appendMaterials(*this, instance, driver, root, node);
    return node;
}

IParticleSystemSceneNode* CColladaDatabase::constructQNPSEmitter(const SRecord& emitter, video::IVideoDriver* driver,
                                                                 const SRecordArray& forceUids,
                                                                 CRootSceneNode* root) const {
    if (!isValid() || !emitter)
        return 0;
    return getFactory()->createQuarnNewParticleSystem(*this, driver, emitter, forceUids, root);
}

IParticleSystemSceneNode* CColladaDatabase::constructQNPSEmitter(const db::SInstanceRecord& instance,
                                                                 video::IVideoDriver* driver,
                                                                 CRootSceneNode* root) const {
    if (!isValid() || !instance)
        return 0;
    const char* id = idOfUrl(instance.url());
    IParticleSystemSceneNode* node =
        constructQNPSEmitter(id ? getQNPSEmitter(id) : SRecord(), driver, forceUidsOf(instance), root);
    appendMaterials(*this, instance, driver, root, node);
    return node;
}

CForceSceneNode* CColladaDatabase::constructForce(const SRecord& force) const {
    if (!isValid() || !force)
        return 0;
    db::SForceRecord record;
    // Only the base part is assigned: the typed record becomes a view of the same data, which
    // gives access to kind().
    static_cast<SRecord&>(record) = force;
    switch (record.kind()) {
    case db::EFK_GRAVITY:
        return getFactory()->createParticleSystemGravityForce(*this, force);
    case db::EFK_WIND:
        return getFactory()->createParticleSystemWindForce(*this, force);
    case db::EFK_DEFLECTOR:
        return getFactory()->createParticleSystemDeflectorForce(*this, force);
    default:
        return 0;
    }
}

// A missing instance and an empty url end here with null, and an unknown force kind does so in the
// overload above. Unlike emitters, forces have no inert node to fall back on, so callers must
// expect null.
CForceSceneNode* CColladaDatabase::constructForce(const db::SInstanceRecord& instance) const {
    const char* id = instance ? idOfUrl(instance.url()) : 0;
    return id ? constructForce(getForce(id)) : 0;
}

} // namespace collada
} // namespace quarn
