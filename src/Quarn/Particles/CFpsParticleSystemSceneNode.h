#pragma once

#include "Quarn/Particles/FpsParticle.h"
#include "Quarn/Particles/FpsParticleEmitters.h"

#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/rect.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/buffer/IBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

class CMemoryStream;

// One stored particle system, read whole before any node takes it: the
// fields of the record, its emitter and affectors already made.
struct SFpsParticleSystemRecord {
    std::string name;
    bool global = true, directional = true, project = false;
    int lifeMin = -1, lifeMax = -1, restartMin = -1, restartMax = -1, startDelay = 0, layer = 0;
    quarn::core::rectf uv{0, 0, 1, 1};
    boost::intrusive_ptr<CFpsParticleBoxEmitter> emitter;
    std::vector<boost::intrusive_ptr<IFpsParticleAffector>> affectors;
    std::string texture, effect, materialFile;

    // Fewest bytes a record can take: the name length, the fixed block and
    // the three string lengths.
    enum { MIN_BYTES = 4 + 147 + 12, FIXED_BLOCK = 147 };

    // Reads one record at the stream's position. False (logged) when the
    // stream runs out, a string or count does not fit in the bytes left, or
    // an emitter or affector kind has no layout; the record is then not to be
    // used and the stream position is undefined.
    bool Read(CMemoryStream& in);
};

// The game's particle system: a pool of at most 100 particles, one box
// emitter and an ordered list of affectors, advanced on every animation step
// and drawn as camera-facing quads from one dynamic vertex buffer.
class CFpsParticleSystemSceneNode : public quarn::scene::ISceneNode {
public:
    enum { QUAD_STEP = 64, VERTEX_STRIDE = 24 };
    // 'p' 't' 'c' 'l', the first letter in the lowest byte.
    static const quarn::u32 NODE_TYPE = 'p' | 't' << 8 | 'c' << 16 | quarn::u32('l') << 24;

    // Rotation in Euler radians.
    CFpsParticleSystemSceneNode(bool defaultEmitter, int id, const quarn::core::vector3df& position,
                                const quarn::core::vector3df& rotation, const quarn::core::vector3df& scale);
    ~CFpsParticleSystemSceneNode() override;

    // While set every system behaves as paused.
    static bool m_bInterrupt;

    // --- Scene node
    void onAnimate(quarn::u32 timeMs) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const quarn::core::aabbox3df& getBoundingBox() const override { return m_box; }
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32) const override { return m_material; }
    quarn::u32 getMaterialCount() const override { return 1; }
    quarn::scene::E_SCENE_NODE_TYPE getType() const override {
        return static_cast<quarn::scene::E_SCENE_NODE_TYPE>(NODE_TYPE);
    }
    quarn::scene::ISceneNode* clone() override;

    // --- Life cycle
    void doParticleSystem(quarn::u32 now);
    bool IsEnded() const;
    void Restart(bool clearParticles);
    void Pause(bool paused) { m_bPaused = paused; }
    bool IsPaused() const { return m_bPaused; }
    void SetRandomLifeTime();

    bool getParticlesAreGlobal() const { return m_bParticlesAreGlobal; }
    void setParticlesAreGlobal(bool global) { m_bParticlesAreGlobal = global; }
    bool getDirectionalRotation() const { return m_bDirectionalRotation; }
    void setDirectionalRotation(bool on) { m_bDirectionalRotation = on; }
    bool getProjectDirection() const { return m_bProjectDirection; }
    void setProjectDirection(bool on) { m_bProjectDirection = on; }
    void setUseRotation(bool on) { m_bUseRotation = on; }
    bool getUseRotation() const { return m_bUseRotation; }
    void setSysMinLifeTime(int t) { m_sysMinLifeTime = t; }
    void setSysMaxLifeTime(int t) { m_sysMaxLifeTime = t; }
    void setRestartTimeMin(int t) { m_restartTimeMin = t; }
    void setRestartTimeMax(int t) { m_restartTimeMax = t; }
    void setStartDelay(int t) { m_startDelay = t; }
    int getSysMinLifeTime() const { return m_sysMinLifeTime; }
    int getSysMaxLifeTime() const { return m_sysMaxLifeTime; }
    int getRestartTimeMin() const { return m_restartTimeMin; }
    int getRestartTimeMax() const { return m_restartTimeMax; }
    int getStartDelay() const { return m_startDelay; }
    const quarn::core::rectf& GetUVMapping() const { return m_uvRect; }
    // Stores the rectangle and rewrites the texture coordinates of every quad.
    void SetUVMapping(const quarn::core::rectf& uv);
    void setBillboardType(int type) { m_billboardType = type; }
    void setTransparency(float t) { m_transparency = t; }
    void setMaterial(const boost::intrusive_ptr<quarn::video::CMaterial>& material) { m_material = material; }
    const std::string& GetMaterialBDAEPath() const { return m_materialBDAEPath; }
    void SetMaterialBDAEPath(const std::string& path) { m_materialBDAEPath = path; }

    // --- Emitter and affectors
    IFpsParticleEmitter* getEmitter() const { return m_emitter.get(); }
    void setEmitter(IFpsParticleEmitter* emitter) { m_emitter = emitter; }
    void addAffector(IFpsParticleAffector* affector);
    void removeAffector(IFpsParticleAffector* affector);
    void removeAllAffectors() { m_affectors.clear(); }
    const std::vector<boost::intrusive_ptr<IFpsParticleAffector>>& getAffectors() const { return m_affectors; }

    // Factories: a new object with one reference for the caller, installed
    // nowhere.
    CFpsParticleBoxEmitter* createBoxEmitter(const quarn::core::aabbox3df& box, const quarn::core::vector3df& direction,
                                             quarn::u32 speedVariation, quarn::u32 minRate, quarn::u32 maxRate,
                                             float width, float height, int sizeVariation,
                                             quarn::video::SColor minColor, quarn::video::SColor maxColor,
                                             quarn::u32 minLife, quarn::u32 maxLife, int maxAngleXY, int maxAngleYZ,
                                             int maxAngleXZ, int minStartRotation, int maxStartRotation);
    // A new box emitter with every parameter of the given one (its run
    // state, the accumulated time, starts over).
    boost::intrusive_ptr<CFpsParticleBoxEmitter> copyBoxEmitter(const CFpsParticleBoxEmitter& box);
    // Any affector kind 1 to 6 with the parameters of a stored record of
    // zeros; null for another kind.
    IFpsParticleAffector* createAffector(int kind);

    quarn::u32 getNumberOfParticles() const { return m_particles.size(); }
    CParticleArray& getParticles() { return m_particles; }

    // --- Stored record
    // Reads one record and takes it only when whole; false (logged) leaves
    // the node as it was.
    bool Deserialize(CMemoryStream& in);
    // Takes a record read whole: flags, life cycle, rectangle, emitter,
    // affectors, material and texture.
    void Apply(const SFpsParticleSystemRecord& record);

    // --- Drawing
    void Init();
    void reallocateBuffers(bool grow, bool rewriteUVs);
    bool project3DTo2D(const quarn::core::vector3df& p, quarn::core::vector2df* out) const;
    quarn::u32 GetCapacity() const { return m_capacity; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetVertexBuffer() const { return m_vertexBuffer; }
    const boost::intrusive_ptr<quarn::video::IBuffer>& GetIndexBuffer() const { return m_indexBuffer; }

private:
    void writeUVs(float* vertices, quarn::u32 fromQuad, quarn::u32 toQuad) const;

    bool m_bUseRotation = false;
    std::vector<boost::intrusive_ptr<IFpsParticleAffector>> m_affectors;
    boost::intrusive_ptr<IFpsParticleEmitter> m_emitter;
    CParticleArray m_particles;
    quarn::u32 m_lastTime = 0;
    quarn::core::rectf m_uvRect{0, 0, 1, 1};
    bool m_bDirectionalRotation = true;
    bool m_bProjectDirection = false;
    int m_sysMinLifeTime = -1, m_sysMaxLifeTime = -1;
    int m_restartTimeMin = -1, m_restartTimeMax = -1;
    int m_startDelay = 0;
    quarn::u32 m_elapsed = 0, m_lifeTime = 0, m_restartTime = 0, m_restartElapsed = 0, m_delayElapsed = 0;
    bool m_bPaused = false;
    boost::intrusive_ptr<quarn::video::CMaterial> m_material;
    boost::intrusive_ptr<quarn::video::IBuffer> m_vertexBuffer, m_indexBuffer;
    boost::intrusive_ptr<quarn::video::CVertexStreams> m_vertexStreams;
    quarn::u32 m_capacity = 0;
    quarn::core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};
    int m_billboardType = 0;
    bool m_bParticlesAreGlobal = true;
    float m_transparency = 1.0f;
    std::string m_materialBDAEPath;
    quarn::core::matrix4 m_viewProjection;
    int m_halfViewportWidth = 0, m_halfViewportHeight = 0;
};
