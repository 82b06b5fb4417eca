/*
 * Declares what makes and changes the particles of an effect: an emitter adds them to a
 * CParticleArray, and affectors then alter the ones in it. The array belongs to the caller and is
 * passed into emitt and affect, so these objects hold settings and a little timing state but no
 * particles. Five of the six affectors share a base holding a time window, while attraction
 * derives straight from the interface and has none. Each concrete class pairs a type number with a
 * fixed record size and a Serialize/Deserialize pair, and those must change together.
 */
#pragma once

#include "Quarn/Particles/FpsParticle.h"

#include "quarn/core/aabbox3d.h"
#include "quarn/io/attributes/IAttributeExchangingObject.h"

// Only pointers and references to these two appear here, so code that uses their members has to
// include their headers itself.
class CFpsParticleSystemSceneNode;
class CMemoryStream;

// Type numbers, also the kind words of the stored record.
enum E_FPS_PARTICLE_EMITTER_TYPE { EFPET_BOX = 0 };
// The numbers go into stored records, so an existing one must keep its value. They start after the
// emitter's 0, so no number means both an emitter and an affector. A new kind also needs its size
// in FpsAffectorRecordBytes, which otherwise answers 0.
enum E_FPS_PARTICLE_AFFECTOR_TYPE {
    EFPAT_ATTRACT = 1,
    EFPAT_FADE_OUT = 2,
    EFPAT_GRAVITY = 3,
    EFPAT_ROTATE = 4,
    EFPAT_SIZE = 5,
    EFPAT_SPIN = 6,
};

// Creates the particles of a system. All randomness comes from the engine's
// presentation generator, never from the match's.
class IFpsParticleEmitter : public virtual quarn::io::IAttributeExchangingObject {
public:
    // Adds particles for the elapsed time to the pool; returns how many.
    virtual quarn::s32 emitt(quarn::u32 now, quarn::u32 elapsed, CParticleArray& particles, int orientation) = 0;
    virtual void Reset() = 0;
    virtual int getType() const = 0;
    virtual quarn::core::vector3df getCenter() const = 0;
    // Returned by reference, unlike the centre: a caller that keeps the reference sees later
    // changes and must not outlive the emitter.
    virtual const quarn::core::vector3df& getDirection() const = 0;
    virtual void Serialize(CMemoryStream& out) const = 0;
    // Fills an object that already exists, so a loader has to build one of the right kind before
    // it can read the record into it.
    virtual void Deserialize(CMemoryStream& in) = 0;
};

// The one emitter kind: particles at random points of a box.
class CFpsParticleBoxEmitter : public IFpsParticleEmitter {
public:
    // Equals the settings below at four bytes a number and four a colour: box 24, direction 12,
    // speed variation 4, rates 8, width and height 8, size variation 4, colours 8, life times 8,
    // angles 12, start rotations 8. That makes 96 and leaves no room for m_accumulated.
    enum { RECORD_BYTES = 96 };

    // Many neighbouring parameters share a type, so two swapped arguments still compile. Each min
    // comes before its max, and the angles run XY, YZ, XZ. Width and height arrive as floats but
    // are held as whole numbers.
    CFpsParticleBoxEmitter(const quarn::core::aabbox3df& box, const quarn::core::vector3df& direction,
                           quarn::u32 speedVariation, quarn::u32 minRate, quarn::u32 maxRate, float width, float height,
                           int sizeVariation, quarn::video::SColor minColor, quarn::video::SColor maxColor,
                           quarn::u32 minLife, quarn::u32 maxLife, int maxAngleXY, int maxAngleYZ, int maxAngleXZ,
                           int minStartRotation, int maxStartRotation);
    // Copies would copy the reference count: make new ones through the
    // factory.
    CFpsParticleBoxEmitter(const CFpsParticleBoxEmitter&) = delete;
    CFpsParticleBoxEmitter& operator=(const CFpsParticleBoxEmitter&) = delete;

    quarn::s32 emitt(quarn::u32 now, quarn::u32 elapsed, CParticleArray& particles, int orientation) override;
    // Clears the accumulated time only; the settings stay, and particles already in the caller's
    // array are not touched.
    void Reset() override { m_accumulated = 0; }
    int getType() const override { return EFPET_BOX; }
    // Worked out from the box on each call, so it follows setBox without any further update.
    quarn::core::vector3df getCenter() const override { return m_box.getCenter(); }
    const quarn::core::vector3df& getDirection() const override { return m_direction; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;

    void setBox(const quarn::core::aabbox3df& box) { m_box = box; }
    const quarn::core::aabbox3df& getBox() const { return m_box; }
    void setDirection(const quarn::core::vector3df& direction) { m_direction = direction; }
    // Each rate is stored alone and not compared with the other, so when both are raised or
    // lowered the pair may be out of order between the two calls.
    void setMinParticlesPerSecond(quarn::u32 rate) { m_minRate = rate; }
    void setMaxParticlesPerSecond(quarn::u32 rate) { m_maxRate = rate; }
    quarn::u32 getMinParticlesPerSecond() const { return m_minRate; }
    quarn::u32 getMaxParticlesPerSecond() const { return m_maxRate; }
    void setMinStartColor(quarn::video::SColor colour) { m_minColor = colour; }
    void setMaxStartColor(quarn::video::SColor colour) { m_maxColor = colour; }
    quarn::video::SColor getMinStartColor() const { return m_minColor; }
    quarn::video::SColor getMaxStartColor() const { return m_maxColor; }
    void setMaxAngleDegreesXY(int a) { m_maxAngleXY = a; }
    void setMaxAngleDegreesYZ(int a) { m_maxAngleYZ = a; }
    void setMaxAngleDegreesXZ(int a) { m_maxAngleXZ = a; }
    int getMaxAngleDegreesXY() const { return m_maxAngleXY; }
    int getMaxAngleDegreesYZ() const { return m_maxAngleYZ; }
    int getMaxAngleDegreesXZ() const { return m_maxAngleXZ; }
    void setInitialRotMin(int r) { m_minStartRotation = r; }
    void setInitialRotMax(int r) { m_maxStartRotation = r; }
    int getInitialRotMin() const { return m_minStartRotation; }
    int getInitialRotMax() const { return m_maxStartRotation; }
    void setSpeedVariation(quarn::u32 v) { m_speedVariation = v; }
    quarn::u32 getSpeedVariation() const { return m_speedVariation; }
    // The conversion drops the fraction: 2.7 is stored as 2, and 0.9 as 0. The argument must not
    // be negative or too large for a u32, since C++ leaves such a conversion undefined. The getter
    // returns the whole number, not the float passed in.
    void setParticleWidth(float w) { m_width = quarn::u32(w); }
    void setParticleHeight(float h) { m_height = quarn::u32(h); }
    quarn::u32 getParticleWidth() const { return m_width; }
    quarn::u32 getParticleHeight() const { return m_height; }
    // Also cut towards zero, but signed: 1.8 becomes 1 and -1.8 becomes -1.
    void setSizeVariation(float v) { m_sizeVariation = int(v); }
    int getSizeVariation() const { return m_sizeVariation; }
    void setMinLifeTime(quarn::u32 t) { m_minLife = t; }
    void setMaxLifeTime(quarn::u32 t) { m_maxLife = t; }
    quarn::u32 getMinLifeTime() const { return m_minLife; }
    quarn::u32 getMaxLifeTime() const { return m_maxLife; }
    quarn::u32 getAccumulatedTime() const { return m_accumulated; }

private:
    quarn::core::aabbox3df m_box;
    quarn::core::vector3df m_direction;
    quarn::u32 m_speedVariation;
    quarn::u32 m_minRate, m_maxRate;
    quarn::u32 m_width, m_height;
    int m_sizeVariation;
    quarn::video::SColor m_minColor, m_maxColor;
    quarn::u32 m_minLife, m_maxLife;
    // Running state rather than a setting, which is why it has a getter but no setter, and Reset
    // to clear it.
    quarn::u32 m_accumulated;
    int m_maxAngleXY, m_maxAngleYZ, m_maxAngleXZ;
    int m_minStartRotation, m_maxStartRotation;
};

// Changes the live particles on every step. All but attraction work on a
// window given as fractions of each particle's life.
class IFpsParticleAffector : public virtual quarn::io::IAttributeExchangingObject {
public:
    virtual void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) = 0;
    virtual int getType() const = 0;
    virtual void Serialize(CMemoryStream& out) const = 0;
    virtual void Deserialize(CMemoryStream& in) = 0;
    // Only sets the flag; particles the affector has already changed keep their values. None of
    // the record sizes below has room for it.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool getEnabled() const { return m_enabled; }

protected:
    bool m_enabled = true;
};

// The shared window of the timed affectors.
class CFpsParticleWindowAffector : public IFpsParticleAffector {
public:
    // Despite the names these are fractions, not percentages: 0.25 and 0.5 on a particle that
    // lives 2000 time units open the window 500 units into its life and close it at 1000. The same
    // affector therefore acts at different moments on particles with different life times. Nothing
    // here clamps the values or orders them.
    void setStartTimePercent(float f) { m_start = f; }
    void setEndTimePercent(float f) { m_end = f; }
    float getStartTimePercent() const { return m_start; }
    float getEndTimePercent() const { return m_end; }

protected:
    CFpsParticleWindowAffector(float start, float end) : m_start(start), m_end(end) {}
    // Runs the window over every particle: capture(p) when it opens,
    // finish(p) when it is one instant, blend(p, f) while open.
    template <class Capture, class Finish, class Blend>
    void forWindow(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count,
                   Capture capture, Finish finish, Blend blend) const;
    // Must read the two floats in the order writeWindow puts them out. They are the last 8 bytes
    // in the sums given at the record sizes below, though not necessarily last in the stream.
    void readWindow(CMemoryStream& in);
    void writeWindow(CMemoryStream& out) const;

    float m_start, m_end;
};

class CFpsParticleAttractionAffector : public IFpsParticleAffector {
public:
    // Point 12, speed 4 and four flags at one byte each make 20; storing a flag as a full word
    // would change the size.
    enum { RECORD_BYTES = 20 };
    // The attract flag comes before the axis flags here but after them in the fields; all four are
    // bools, so a mix-up compiles.
    CFpsParticleAttractionAffector(const quarn::core::vector3df& point, float speed, bool attract, bool x, bool y, bool z)
        : m_point(point), m_speed(speed), m_affectX(x), m_affectY(y), m_affectZ(z), m_attract(attract) {}
    void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) override;
    int getType() const override { return EFPAT_ATTRACT; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;
    const quarn::core::vector3df& getPoint() const { return m_point; }
    float getSpeed() const { return m_speed; }
    bool getAttract() const { return m_attract; }
    bool getAffectX() const { return m_affectX; }
    bool getAffectY() const { return m_affectY; }
    bool getAffectZ() const { return m_affectZ; }

private:
    quarn::core::vector3df m_point;
    float m_speed;
    bool m_affectX, m_affectY, m_affectZ, m_attract;
    // Starts at 0 in a new affector and is not counted in the 20 bytes of the record.
    quarn::u32 m_lastTime = 0;
};

class CFpsParticleFadeOutAffector : public CFpsParticleWindowAffector {
public:
    // Colour 4 and window 8.
    enum { RECORD_BYTES = 12 };
    CFpsParticleFadeOutAffector(quarn::video::SColor target, float start, float end)
        : CFpsParticleWindowAffector(start, end), m_target(target) {}
    void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) override;
    int getType() const override { return EFPAT_FADE_OUT; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;
    quarn::video::SColor getTargetColor() const { return m_target; }
    void setTargetColor(quarn::video::SColor c) { m_target = c; }

private:
    quarn::video::SColor m_target;
};

class CFpsParticleGravityAffector : public CFpsParticleWindowAffector {
public:
    // Gravity vector 12 and window 8.
    enum { RECORD_BYTES = 20 };
    CFpsParticleGravityAffector(const quarn::core::vector3df& gravity, float start, float end)
        : CFpsParticleWindowAffector(start, end), m_gravity(gravity) {}
    void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) override;
    int getType() const override { return EFPAT_GRAVITY; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;
    const quarn::core::vector3df& getGravity() const { return m_gravity; }

private:
    quarn::core::vector3df m_gravity;
};

class CFpsParticleRotationAffector : public CFpsParticleWindowAffector {
public:
    // Pivot, minimum speed and maximum speed at 12 each, plus window 8, make 44. The owner is not
    // part of it, so it has to come from the constructor even for an affector about to be loaded.
    enum { RECORD_BYTES = 44 };
    // The pivot follows the owner's emitter box.
    CFpsParticleRotationAffector(CFpsParticleSystemSceneNode* owner, const quarn::core::vector3df& minSpeed,
                                 const quarn::core::vector3df& maxSpeed, const quarn::core::vector3df& pivot,
                                 float start, float end)
        : CFpsParticleWindowAffector(start, end), m_owner(owner), m_pivot(pivot), m_minSpeed(minSpeed),
          m_maxSpeed(maxSpeed) {}
    void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) override;
    int getType() const override { return EFPAT_ROTATE; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;
    const quarn::core::vector3df& getPivotPoint() const { return m_pivot; }
    const quarn::core::vector3df& getMinSpeed() const { return m_minSpeed; }
    const quarn::core::vector3df& getMaxSpeed() const { return m_maxSpeed; }

private:
    // A plain pointer that this class neither counts nor deletes, so the node has to stay alive
    // for as long as the affector may use it.
    CFpsParticleSystemSceneNode* m_owner;
    quarn::core::vector3df m_pivot, m_minSpeed, m_maxSpeed;
    quarn::u32 m_lastTime = 0;
};

class CFpsParticleSizeAffector : public CFpsParticleWindowAffector {
public:
    // Width 4, height 4, variation 4 and window 8.
    enum { RECORD_BYTES = 20 };
    // The target size stays in floats and keeps its fraction, unlike the emitter's start size.
    CFpsParticleSizeAffector(float width, float height, int variation, float start, float end)
        : CFpsParticleWindowAffector(start, end), m_width(width), m_height(height), m_variation(variation) {}
    void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) override;
    int getType() const override { return EFPAT_SIZE; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;
    float getTargetWidth() const { return m_width; }
    float getTargetHeight() const { return m_height; }
    int getVariation() const { return m_variation; }

private:
    float m_width, m_height;
    int m_variation;
};

class CFpsParticleSpinAffector : public CFpsParticleWindowAffector {
public:
    // Two spin limits at 4 each and window 8.
    enum { RECORD_BYTES = 16 };
    CFpsParticleSpinAffector(int minSpin, int maxSpin, float start, float end)
        : CFpsParticleWindowAffector(start, end), m_minSpin(minSpin), m_maxSpin(maxSpin) {}
    void affect(quarn::u32 previous, quarn::u32 now, CParticleArray& particles, quarn::u32 count) override;
    int getType() const override { return EFPAT_SPIN; }
    void Serialize(CMemoryStream& out) const override;
    void Deserialize(CMemoryStream& in) override;
    int getMinSpin() const { return m_minSpin; }
    int getMaxSpin() const { return m_maxSpin; }

private:
    int m_minSpin, m_maxSpin;
};

// The size of a stored affector record of the kind after its kind word;
// 0 for an unknown kind.
int FpsAffectorRecordBytes(int kind);
