/*
 * Scene nodes for the gravity, wind and deflector forces that act on particles. Each constructor
 * copies the parameters from the force record into m_params and stores there the address of the
 * node's own absolute transformation. The attribute methods write these values out and read them
 * back by name. To act on an emitter, a force is bound to its node: bind wraps the parameters in a
 * proxy of that node's particle type and adds it to the particle system, which must exist by then.
 */
#include "quarn/collada/particles/CForceSceneNode.h"

#include "quarn/collada/particles/CParticleSystemSceneNode.h"
#include "quarn/collada/particles/CQuarnNewParticleSystemSceneNode.h"
#include "quarn/core/Printer.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/particlesystem/PForceProxy.h"

namespace quarn {
namespace collada {

namespace {

// Adds the force to the node's system, if there is one. A bind made before initParticleSystem, or
// on an inert node, does nothing and is not repeated later. The proxy's type depends on the node's
// particle type, hence one template for both node classes.
template <class Node, class Force>
void addForce(Node* node, const typename Force::Params* params, s32 priority) {
    typedef typename Node::Particle P;
    if (!node || !node->getParticleSystem())
        return;
    node->getParticleSystem()->addPForce(new (__FILE__, __LINE__, "quarn") ps::PForceProxy<P, Force>(params, priority));
}

} // namespace

// The node starts at the origin, without rotation and at unit scale. Its box is a fixed cube of
// side 2 around the origin and does not depend on the force's parameters.
CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      collada::IObject(database, ""), m_record(force), m_box(-1, -1, -1, 1, 1, 1) {}

// Gives the parameter block only if it holds at least the given number of bytes, so the
// constructors can read fixed offsets without further checks. Otherwise it logs the force's id and
// returns an empty record, and the caller's zeroed m_params stay as they are.
SRecord CForceSceneNode::parameters(u32 size) const {
    const SRecord block = m_record.parameters(size);
    if (!block)
        os::Printer::logf(ELL_ERROR, "force \"%s\": parameters missing or cut short, using zeros",
                          m_record.id() ? m_record.id() : "");
    return block;
}

CGravityForceSceneNode::CGravityForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force)
    : CForceSceneNode(database, force), m_params() {
    // This is the address of the node's own matrix, not a copy, so it shows the node's current
    // placement and is valid only as long as the node lives. It is set before the block is read,
    // so a force with missing parameters has it too.
    m_params.Transform = &getAbsoluteTransformation();
    if (const SRecord p = parameters(db::GRAVITY_PARAMS_SIZE)) {
        m_params.Strength = p.f32At(0);
        m_params.Decay = p.f32At(4);
        m_params.Type = p.s32At(8);
    }
}

// Writes the current m_params, which may differ from the record once attributes have been read
// back. The names must match those in deserializeAttributes.
void CGravityForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("decay", m_params.Decay, false);
    out->addFloat("strength", m_params.Strength, false);
    out->addInt("type", m_params.Type, false);
}

void CGravityForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_params.Decay = in->getFloat("decay");
    m_params.Strength = in->getFloat("strength");
}

// The two overloads differ only in the node class, which selects the particle type of the proxy.
// Gravity and wind are added with priority 0.
void CGravityForceSceneNode::bind(CParticleSystemSceneNode* node) { addForce<CParticleSystemSceneNode, ps::PGravity>(node, &m_params, 0); }
void CGravityForceSceneNode::bind(CQuarnNewParticleSystemSceneNode* node) {
    addForce<CQuarnNewParticleSystemSceneNode, ps::PGravity>(node, &m_params, 0);
}

CWindForceSceneNode::CWindForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force)
    : CForceSceneNode(database, force), m_params() {
    m_params.Transform = &getAbsoluteTransformation();
    // The block is six values of four bytes, the last at 20, so 24 bytes are read. The first three
    // lie as in the gravity block: strength, decay, type.
    if (const SRecord p = parameters(db::WIND_PARAMS_SIZE)) {
        m_params.Strength = p.f32At(0);
        m_params.Decay = p.f32At(4);
        m_params.Type = p.s32At(8);
        m_params.Turbulence = p.f32At(12);
        m_params.Frequency = p.f32At(16);
        m_params.Scale = p.f32At(20);
    }
}

void CWindForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("strength", m_params.Strength, false);
    out->addFloat("decay", m_params.Decay, false);
    out->addFloat("turbulence", m_params.Turbulence, false);
    out->addFloat("frequency", m_params.Frequency, false);
    out->addFloat("scale", m_params.Scale, false);
}

// Values are fetched by the names that serializeAttributes writes, so a renamed attribute must
// change in both methods. The transformation pointer is not an attribute and stays untouched.
void CWindForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_params.Strength = in->getFloat("strength");
    m_params.Decay = in->getFloat("decay");
    m_params.Turbulence = in->getFloat("turbulence");
    m_params.Frequency = in->getFloat("frequency");
    m_params.Scale = in->getFloat("scale");
}

void CWindForceSceneNode::bind(CParticleSystemSceneNode* node) { addForce<CParticleSystemSceneNode, ps::PWind>(node, &m_params, 0); }
void CWindForceSceneNode::bind(CQuarnNewParticleSystemSceneNode* node) {
    addForce<CQuarnNewParticleSystemSceneNode, ps::PWind>(node, &m_params, 0);
}

CDeflectorForceSceneNode::CDeflectorForceSceneNode(const CColladaDatabase& database, const db::SForceRecord& force)
    : CForceSceneNode(database, force), m_params() {
    m_params.Transform = &getAbsoluteTransformation();
    // Seven floats, the last at 24, so 28 bytes are read. This block has no type value, unlike
    // those of gravity and wind.
    if (const SRecord p = parameters(db::DEFLECTOR_PARAMS_SIZE)) {
        m_params.Bounce = p.f32At(0);
        m_params.Variation = p.f32At(4);
        m_params.Chaos = p.f32At(8);
        m_params.Friction = p.f32At(12);
        m_params.InheritVelocity = p.f32At(16);
        m_params.Width = p.f32At(20);
        m_params.Length = p.f32At(24);
    }
}

void CDeflectorForceSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addFloat("bounce", m_params.Bounce, false);
    out->addFloat("variation", m_params.Variation, false);
    out->addFloat("chaos", m_params.Chaos, false);
    out->addFloat("friction", m_params.Friction, false);
    out->addFloat("inheritVelocity", m_params.InheritVelocity, false);
    out->addFloat("width", m_params.Width, false);
    out->addFloat("length", m_params.Length, false);
}

// Replaces all seven values taken from the record. They go into the same m_params whose address
// bind passes to the proxy.
void CDeflectorForceSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_params.Bounce = in->getFloat("bounce");
    m_params.Variation = in->getFloat("variation");
    m_params.Chaos = in->getFloat("chaos");
    m_params.Friction = in->getFloat("friction");
    m_params.InheritVelocity = in->getFloat("inheritVelocity");
    m_params.Width = in->getFloat("width");
    m_params.Length = in->getFloat("length");
}

// The deflector remembers the node's placement at binding, so its first
// update pushes particles by the node's motion since then.
void CDeflectorForceSceneNode::bind(CParticleSystemSceneNode* node) {
    // Deflectors are added with priority 1, where gravity and wind use 0; both overloads must pass
    // the same value so that a deflector ranks alike in either kind of system.
    addForce<CParticleSystemSceneNode, ps::PDeflector>(node, &m_params, 1);
}
void CDeflectorForceSceneNode::bind(CQuarnNewParticleSystemSceneNode* node) {
    addForce<CQuarnNewParticleSystemSceneNode, ps::PDeflector>(node, &m_params, 1);
}

} // namespace collada
} // namespace quarn
