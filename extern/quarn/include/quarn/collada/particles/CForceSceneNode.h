#pragma once

#include "quarn/collada/IObject.h"
#include "quarn/collada/particles/particleRecords.h"
#include "quarn/particlesystem/PDeflector.h"
#include "quarn/particlesystem/PGravity.h"
#include "quarn/particlesystem/PWind.h"
#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/scene/ISceneNode.h"

namespace quarn {
namespace collada {

class CParticleSystemSceneNode;
class CQuarnNewParticleSystemSceneNode;

// A force of a Collada scene: a node that holds the force's parameters and
// gives each particle system that asks (bind) a force of its own over
// them. The parameters' transform is the node's absolute transformation,
// so the forces follow the node as the scene graph moves it. Never drawn.
//
// The systems own the forces bound to them and read the node's parameters
// every update: a force node must outlive the systems it was bound to (in
// a Collada scene both go together).
class CForceSceneNode : public scene::ISceneNode, public collada::IObject {
public:
    static constexpr scene::E_SCENE_NODE_TYPE Type =
        static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeTypeCode('d', 'a', 'e', 'f'));

    CForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force);

    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    scene::E_SCENE_NODE_TYPE getType() const override { return Type; }
    const db::SForceRecord& getRecord() const { return m_record; }

    // Adds a force over this node's parameters to the node's system.
    virtual void bind(CParticleSystemSceneNode*) {}
    virtual void bind(CQuarnNewParticleSystemSceneNode*) {}

protected:
    // The record's parameter block of the kind's size, null when it does not fit.
    SRecord parameters(u32 size) const;

private:
    db::SForceRecord m_record;
    core::aabbox3df m_box;
};

class CGravityForceSceneNode : public CForceSceneNode {
public:
    CGravityForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force);
    // "decay", "strength", then "type"; the type is not read back.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    void bind(CParticleSystemSceneNode* node) override;
    void bind(CQuarnNewParticleSystemSceneNode* node) override;
    const ps::SGravityForceParams& getParams() const { return m_params; }

private:
    ps::SGravityForceParams m_params;
};

class CWindForceSceneNode : public CForceSceneNode {
public:
    CWindForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force);
    // "strength", "decay", "turbulence", "frequency", "scale".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    void bind(CParticleSystemSceneNode* node) override;
    void bind(CQuarnNewParticleSystemSceneNode* node) override;
    const ps::SWindForceParams& getParams() const { return m_params; }

private:
    ps::SWindForceParams m_params;
};

class CDeflectorForceSceneNode : public CForceSceneNode {
public:
    CDeflectorForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force);
    // "bounce", "variation", "chaos", "friction", "inheritVelocity", "width", "length".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0) override;
    void bind(CParticleSystemSceneNode* node) override;
    void bind(CQuarnNewParticleSystemSceneNode* node) override;
    const ps::SDeflectorForceParams& getParams() const { return m_params; }

private:
    ps::SDeflectorForceParams m_params;
};

} // namespace collada
} // namespace quarn
