/*
 * Spawns particles into a system's pool and changes them as they age, and reads and writes the
 * stored form of the objects that do so. The emitter turns elapsed time into a number of new
 * particles and gives each its birth position, velocity, size, colour and end time; affectors then
 * alter the live ones step by step. Apart from attraction, affectors work through forWindow, which
 * finds the part of a particle's life they cover and calls back to capture start values, blend, or
 * set the end value. Those start values live in the particle itself, so an affector has to see a
 * particle in the step in which its window opens. Each Deserialize takes its fields in the order
 * the matching Serialize writes them, so the two must change together.
 */
#include "Quarn/Particles/FpsParticleEmitters.h"

#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "Quarn/Io/CMemoryStream.h"

#include "quarn/core/Randomizer.h"

#include <algorithm>
#include <cmath>

using namespace quarn;

namespace {

u32 draw() { return u32(os::Randomizer::rand()); }

// rand() mod n, n signed and not zero, as a signed remainder of a
// non-negative draw; 64-bit so that doubling a stored value cannot overflow.
int64_t drawMod(int64_t n) { return int64_t(draw()) % n; }

// Keeps a blended channel within 0 to 255, so the conversion to u32 that follows cannot leave the
// range of a colour byte.
float clampChannel(float value) { return std::min(255.0f, std::max(0.0f, value)); }

// The stored integer holds alpha in the top byte, then red, green and blue, while the constructor
// takes alpha last. For example 0x80FF0000 gives red 255 and alpha 128.
video::SColor readColour(CMemoryStream& in) {
    const u32 argb = u32(in.ReadInt());
    return video::SColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
}

void writeColour(CMemoryStream& out, video::SColor c) {
    out.WriteInt(int(c.getAlpha() << 24 | c.getRed() << 16 | c.getGreen() << 8 | c.getBlue()));
}

core::vector3df readVector(CMemoryStream& in) {
    // X and Y are read into locals first because C++ leaves the evaluation order of constructor
    // arguments open; three reads inside the call could swap the components.
    const float x = in.ReadFloat(), y = in.ReadFloat();
    return core::vector3df(x, y, in.ReadFloat());
}

void writeVector(CMemoryStream& out, const core::vector3df& v) {
    out.WriteFloat(v.X);
    out.WriteFloat(v.Y);
    out.WriteFloat(v.Z);
}

// Only a stored 1 counts as set; every other byte value reads as false.
bool readFlag(CMemoryStream& in) { return in.ReadChar() == 1; }

float lerpChannel(u32 from, u32 to, float f) { return clampChannel(float(from) + f * (float(to) - float(from))); }

// The fraction that remains after blending is cut off, not rounded: halfway from 100 to 201 is
// 150.5 and gives 150.
video::SColor blendColour(video::SColor from, video::SColor to, float f) {
    return video::SColor(u32(lerpChannel(from.getRed(), to.getRed(), f)), u32(lerpChannel(from.getGreen(), to.getGreen(), f)),
                         u32(lerpChannel(from.getBlue(), to.getBlue(), f)), u32(lerpChannel(from.getAlpha(), to.getAlpha(), f)));
}

// Turns two coordinates about a pivot by degrees.
void turn(float& a, float& b, float pivotA, float pivotB, float degrees) {
    const double r = double(degrees) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    // Both offsets are taken before a is overwritten, since b needs the old value of a as well. A
    // turn of 90 degrees about the origin takes (1, 0) to (0, 1).
    const double da = a - pivotA, db = b - pivotB;
    a = float(pivotA + da * c - db * s);
    b = float(pivotB + da * s + db * c);
}

// Turns the pair by a random whole number of degrees from -maxAngle up to maxAngle - 1, leaving
// its length unchanged. With maxAngle 30 the draw is 0 to 59 and the angle -30 to 29. Zero returns
// early because it would be a division by zero in drawMod.
void spread(float& a, float& b, int maxAngle) {
    if (maxAngle == 0)
        return;
    const double angle = double(drawMod(2 * int64_t(maxAngle)) - maxAngle) * (3.14159265358979323846 / 180.0);
    const double c = std::cos(angle), s = std::sin(angle);
    const float x = a, y = b;
    a = float(x * c - y * s);
    b = float(x * s + y * c);
}

} // namespace

// A result of 0 means the kind has no stored layout.
int FpsAffectorRecordBytes(int kind) {
    switch (kind) {
    case EFPAT_ATTRACT:
        return CFpsParticleAttractionAffector::RECORD_BYTES;
    case EFPAT_FADE_OUT:
        return CFpsParticleFadeOutAffector::RECORD_BYTES;
    case EFPAT_GRAVITY:
        return CFpsParticleGravityAffector::RECORD_BYTES;
    case EFPAT_ROTATE:
        return CFpsParticleRotationAffector::RECORD_BYTES;
    case EFPAT_SIZE:
        return CFpsParticleSizeAffector::RECORD_BYTES;
    case EFPAT_SPIN:
        return CFpsParticleSpinAffector::RECORD_BYTES;
    default:
        return 0;
    }
}

// --- Box emitter

CFpsParticleBoxEmitter::CFpsParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                               u32 speedVariation, u32 minRate, u32 maxRate, float width, float height,
                                               int sizeVariation, video::SColor minColor, video::SColor maxColor,
                                               u32 minLife, u32 maxLife, int maxAngleXY, int maxAngleYZ, int maxAngleXZ,
                                               int minStartRotation, int maxStartRotation)
    : m_box(box), m_direction(direction), m_speedVariation(speedVariation), m_minRate(minRate), m_maxRate(maxRate),
      m_width(u32(width)), m_height(u32(height)), m_sizeVariation(sizeVariation), m_minColor(minColor),
      m_maxColor(maxColor), m_minLife(minLife), m_maxLife(maxLife), m_accumulated(0), m_maxAngleXY(maxAngleXY),
      m_maxAngleYZ(maxAngleYZ), m_maxAngleXZ(maxAngleXZ), m_minStartRotation(minStartRotation),
      m_maxStartRotation(maxStartRotation) {}

// Rates are particles per second and times are milliseconds. Time is collected over calls until it
// exceeds the period of one particle, then turned into a batch whose particles all start at now.
// Returns how many were added, which may be 0.
s32 CFpsParticleBoxEmitter::emitt(u32 now, u32 elapsed, CParticleArray& particles, int) {
    m_accumulated += elapsed;
    // The rate is drawn afresh on every call, from the minimum up to but not including the
    // maximum. Equal limits skip the draw, as the modulus would be zero. A rate of 0 makes the
    // period infinite, so the test below returns without emitting.
    const float rate = m_minRate == m_maxRate ? float(m_minRate) : float(m_minRate + draw() % (m_maxRate - m_minRate));
    const float period = 1000.0f / rate;
    if (float(m_accumulated) <= period)
        return 0;
    // A huge stored rate makes the count overflow: the limits below apply.
    const float exact = float(m_accumulated) / period + 0.5f;
    // At a rate of 50 the period is 20 ms, so 50 ms collected give 2.5 + 0.5, hence 3 particles.
    // The comparison comes before the cast because converting a float beyond the range of u32 is
    // undefined.
    u32 amount = exact < 4294967040.0f ? u32(exact) : 0xFFFFFFFFu;
    // All collected time is spent here, even if the limits below reduce the batch. A full pool
    // therefore does not save up particles for a burst once slots become free.
    m_accumulated = 0;
    // A batch is held to two seconds' worth at the maximum rate, which bounds the result of one
    // very long step. The sum is done in 64 bits so that doubling the rate cannot wrap.
    amount = std::min(amount, u32(std::min<uint64_t>(2ull * m_maxRate, 0xFFFFFFFFu)));
    amount = std::min(amount, particles.getAvailable());
    const core::vector3df extent = m_box.MaxEdge - m_box.MinEdge;
    for (u32 i = 0; i < amount; ++i) {
        SFpsParticle& p = particles.addNew();
        // A flat box gives its minimum on that axis rather than a remainder
        // of a division by zero.
        const auto place = [](float minimum, float range) {
            // The draw is folded into the extent of the axis: for an axis from -5 to 5, a draw of
            // 1237 leaves 7 and places the particle at 2.
            const float r = float(draw());
            return range != 0.0f ? minimum + std::fmod(r, range) : minimum;
        };
        p.pos.X = place(m_box.MinEdge.X, extent.X);
        p.pos.Y = place(m_box.MinEdge.Y, extent.Y);
        p.pos.Z = place(m_box.MinEdge.Z, extent.Z);
        p.startTime = now;
        p.vector = m_direction;
        p.size = core::dimension2df(float(m_width), float(m_height));
        p.spin = 0;
        p.startRotation = m_minStartRotation == m_maxStartRotation
                              ? float(m_minStartRotation)
                              : float(m_minStartRotation + drawMod(int64_t(m_maxStartRotation) - m_minStartRotation));
        // One percentage is used for both sides, so the proportions stay. A variation of 20 draws
        // -20 to 19, taking a width of 10 to between 8 and 11.9.
        if (m_sizeVariation != 0) {
            const float r = float(drawMod(2 * int64_t(m_sizeVariation)) - m_sizeVariation);
            p.size.Width += p.size.Width * r / 100.0f;
            p.size.Height += p.size.Height * r / 100.0f;
        }
        core::vector3df v = m_direction;
        // The three turns build on each other: the second starts from the Y the first produced,
        // and the third from the X and Z left by both. Changing their order changes the spread.
        spread(v.X, v.Y, m_maxAngleXY);
        spread(v.Y, v.Z, m_maxAngleYZ);
        spread(v.X, v.Z, m_maxAngleXZ);
        p.vector = v;
        // The lifetime runs from the minimum up to, but not including, the maximum; equal limits
        // avoid a zero modulus.
        p.endTime = m_minLife == m_maxLife ? now + m_maxLife : now + m_minLife + draw() % (m_maxLife - m_minLife);
        // One factor serves all four channels, so the colour lies on the straight line between the
        // two limits instead of mixing them per channel. With f = 0.25 and red going from 0 to
        // 200, the result is 150.
        const float f = std::min(1.0f, std::max(0.0f, float(draw() % 100) / 100.0f));
        p.color = blendColour(m_minColor, m_maxColor, 1.0f - f);
        p.startColor = p.color;
        if (m_speedVariation != 0) {
            // This variation only adds speed: a value of 50 multiplies the velocity by 1.00 to
            // 1.49.
            const float k = float(draw() % m_speedVariation) / 100.0f;
            p.vector += p.vector * k;
        }
        p.startVector = p.vector;
    }
    return s32(amount);
}

void CFpsParticleBoxEmitter::Deserialize(CMemoryStream& in) {
    const core::vector3df centre = readVector(in);
    // The record holds the centre and the full edge lengths, not the corners. Centre 5 with length
    // 4 becomes the range 3 to 7.
    const core::vector3df half = readVector(in) / 2.0f;
    m_box = core::aabbox3df(centre - half, centre + half);
    m_direction = readVector(in);
    m_speedVariation = u32(in.ReadInt());
    m_minRate = u32(in.ReadInt());
    m_maxRate = u32(in.ReadInt());
    // Truncated as the setters do; out-of-range values become 0.
    const auto width = [](float f) { return f >= 0.0f && f < 4294967040.0f ? u32(f) : 0u; };
    m_width = width(in.ReadFloat());
    m_height = width(in.ReadFloat());
    m_sizeVariation = in.ReadInt();
    m_minColor = readColour(in);
    m_maxColor = readColour(in);
    m_minLife = u32(in.ReadInt());
    m_maxLife = u32(in.ReadInt());
    m_maxAngleXY = in.ReadInt();
    m_maxAngleYZ = in.ReadInt();
    m_maxAngleXZ = in.ReadInt();
    m_minStartRotation = in.ReadInt();
    m_maxStartRotation = in.ReadInt();
}

void CFpsParticleBoxEmitter::Serialize(CMemoryStream& out) const {
    writeVector(out, m_box.getCenter());
    writeVector(out, m_box.MaxEdge - m_box.MinEdge);
    writeVector(out, m_direction);
    out.WriteInt(int(m_speedVariation));
    out.WriteInt(int(m_minRate));
    out.WriteInt(int(m_maxRate));
    out.WriteFloat(float(m_width));
    out.WriteFloat(float(m_height));
    out.WriteInt(m_sizeVariation);
    writeColour(out, m_minColor);
    writeColour(out, m_maxColor);
    out.WriteInt(int(m_minLife));
    out.WriteInt(int(m_maxLife));
    out.WriteInt(m_maxAngleXY);
    out.WriteInt(m_maxAngleYZ);
    out.WriteInt(m_maxAngleXZ);
    out.WriteInt(m_minStartRotation);
    out.WriteInt(m_maxStartRotation);
}

// --- The window

template <class Capture, class Finish, class Blend>
void CFpsParticleWindowAffector::forWindow(u32 previous, u32 now, CParticleArray& particles, u32 count,
                                           Capture capture, Finish finish, Blend blend) const {
    if (!m_enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SFpsParticle& p = particles[i];
        const float start = float(p.startTime);
        const float life = float(p.endTime - p.startTime);
        // Casting a negative or too large float to u32 is undefined, so such a point in time
        // becomes the largest u32 and is in effect never reached.
        const auto point = [](float t) { return t >= 0.0f && t < 4294967040.0f ? u32(t) : 0xFFFFFFFFu; };
        // The window is given as fractions of the particle's life. A particle living from 1000 to
        // 3000 with fractions 0.25 and 0.75 has its window from 1500 to 2500.
        const u32 ws = point(start + life * m_start);
        const u32 we = point(start + life * m_end);
        // Skips a window that has not opened or that an earlier step already completed. A step
        // that jumps past the end is still handled, so the particle reaches its final value: with
        // a window ending at 2500, the step from 2400 to 2600 passes.
        if (ws > now || (previous >= we && now > we))
            continue;
        // True in the step that reaches the window's start; the equality also covers a step of no
        // length at that moment. With a start fraction of 0 the window opens at birth, so new
        // particles must be included in the same step or the blend would work from values never
        // captured for them.
        if (now == ws || previous < ws)
            capture(p);
        // A window of no length has no fraction to compute and would divide by zero, so the end
        // value is set at once. Otherwise now is held to the window's end, which keeps the
        // fraction between 0 and 1.
        if (ws == we)
            finish(p);
        else if (ws < we)
            blend(p, float(std::min(now, we) - ws) / float(we - ws));
    }
}

// Stored as whole percentages of the lifetime: 25 becomes 0.25.
void CFpsParticleWindowAffector::readWindow(CMemoryStream& in) {
    m_start = float(in.ReadInt()) / 100.0f;
    m_end = float(in.ReadInt()) / 100.0f;
}

// Rounded: truncating 0.59f * 100 would write 58 for a stored 59.
void CFpsParticleWindowAffector::writeWindow(CMemoryStream& out) const {
    out.WriteInt(int(std::lround(double(m_start) * 100.0)));
    out.WriteInt(int(std::lround(double(m_end) * 100.0)));
}

// --- Attraction

void CFpsParticleAttractionAffector::affect(u32, u32 now, CParticleArray& particles, u32 count) {
    // Zero means no step has been seen yet. The first call only notes the time, since there is no
    // interval to move particles by.
    if (m_lastTime == 0) {
        m_lastTime = now;
        return;
    }
    const float dt = float(now - m_lastTime) / 1000.0f;
    // Updated before the enabled test, so that switching the affector back on does not move
    // particles for the whole time it was off.
    m_lastTime = now;
    if (!m_enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SFpsParticle& p = particles[i];
        core::vector3df d = m_point - p.pos;
        d.normalize();
        // The distance depends on time and speed only, not on how far away the point is: speed 50
        // over 20 ms moves a particle 1 unit. An axis switched off below drops its share without
        // lengthening the others.
        core::vector3df step = d * (dt * m_speed);
        if (!m_attract)
            step = -step;
        if (m_affectX)
            p.pos.X += step.X;
        if (m_affectY)
            p.pos.Y += step.Y;
        if (m_affectZ)
            p.pos.Z += step.Z;
    }
}

void CFpsParticleAttractionAffector::Deserialize(CMemoryStream& in) {
    m_point = readVector(in);
    m_speed = in.ReadFloat();
    m_attract = readFlag(in);
    m_affectX = readFlag(in);
    m_affectY = readFlag(in);
    m_affectZ = readFlag(in);
}

void CFpsParticleAttractionAffector::Serialize(CMemoryStream& out) const {
    writeVector(out, m_point);
    out.WriteFloat(m_speed);
    out.WriteChar(m_attract ? 1 : 0);
    out.WriteChar(m_affectX ? 1 : 0);
    out.WriteChar(m_affectY ? 1 : 0);
    out.WriteChar(m_affectZ ? 1 : 0);
}

// --- Fade-out

void CFpsParticleFadeOutAffector::affect(u32 previous, u32 now, CParticleArray& particles, u32 count) {
    const video::SColor target = m_target;
    // The capture replaces the birth colour in startColor, so the fade begins at the colour the
    // particle has when the window opens. Blending from that fixed start, not from the current
    // colour, makes the result independent of how many steps the window takes.
    forWindow(
        previous, now, particles, count, [](SFpsParticle& p) { p.startColor = p.color; },
        [target](SFpsParticle& p) { p.color = target; },
        [target](SFpsParticle& p, float f) {
            const float g = std::min(1.0f, std::max(0.0f, 1.0f - f));
            p.color = blendColour(p.startColor, target, 1.0f - g);
        });
}

void CFpsParticleFadeOutAffector::Deserialize(CMemoryStream& in) {
    m_target = readColour(in);
    readWindow(in);
}

void CFpsParticleFadeOutAffector::Serialize(CMemoryStream& out) const {
    writeColour(out, m_target);
    writeWindow(out);
}

// --- Gravity

void CFpsParticleGravityAffector::affect(u32 previous, u32 now, CParticleArray& particles, u32 count) {
    const core::vector3df gravity = m_gravity;
    // The vector is the velocity reached at the end of the window, not an acceleration added on
    // each step. Halfway from a Y velocity of 0.1 to -0.1 the particle has 0.
    forWindow(
        previous, now, particles, count, [](SFpsParticle& p) { p.startVector = p.vector; },
        [gravity](SFpsParticle& p) { p.vector = gravity; },
        [gravity](SFpsParticle& p, float f) { p.vector = p.startVector + (gravity - p.startVector) * f; });
}

void CFpsParticleGravityAffector::Deserialize(CMemoryStream& in) {
    m_gravity = readVector(in);
    readWindow(in);
}

void CFpsParticleGravityAffector::Serialize(CMemoryStream& out) const {
    writeVector(out, m_gravity);
    writeWindow(out);
}

// --- Rotation

void CFpsParticleRotationAffector::affect(u32 previous, u32 now, CParticleArray& particles, u32 count) {
    if (m_lastTime == 0) {
        m_lastTime = now;
        return;
    }
    m_lastTime = now;
    if (!m_enabled)
        return;
    core::vector3df pivot = m_pivot;
    // The pivot is relative to the emitter's centre when there is an owner with an emitter;
    // otherwise it is used as it stands. It is worked out again on each call, so it follows a
    // replaced emitter.
    if (m_owner && m_owner->getEmitter())
        pivot += m_owner->getEmitter()->getCenter();
    const core::vector3df minSpeed = m_minSpeed, range = m_maxSpeed - m_minSpeed;
    const auto rotate = [pivot](SFpsParticle& p, const core::vector3df& target) {
        // Only the difference from the angle already applied is turned, which keeps the movement
        // the particle made in between. With 90 degrees about Z, going from fraction 0.4 to 0.5
        // turns the position by 9 degrees.
        const core::vector3df delta = target - p.rotation;
        p.rotation = target;
        if (delta.X != 0)
            turn(p.pos.Y, p.pos.Z, pivot.Y, pivot.Z, delta.X);
        if (delta.Y != 0)
            turn(p.pos.X, p.pos.Z, pivot.X, pivot.Z, delta.Y);
        if (delta.Z != 0)
            turn(p.pos.X, p.pos.Y, pivot.X, pivot.Y, delta.Z);
    };
    forWindow(
        previous, now, particles, count,
        [minSpeed, range](SFpsParticle& p) {
            // The emitter does not set the rotation, and a pool slot keeps the values of its
            // previous particle, so the applied angle must start from zero here.
            p.rotation = core::vector3df(0, 0, 0);
            // Despite its name, rotationSpeed holds the total angle in degrees reached at the end
            // of the window, because the blend multiplies it by the window's fraction.
            p.rotationSpeed = minSpeed;
            const auto add = [](float& speed, float r) {
                const double magnitude = std::fabs(double(r));
                // Below one degree there is no random part to draw.
                if (r == 0 || magnitude < 1.0 || magnitude >= 2147483647.0)
                    return;
                // Adds whole degrees towards the maximum, drawn separately for each axis: a
                // minimum of 10 and a maximum of 40 give 10 to 39. The upper limit above keeps the
                // cast to u32 within range.
                const float part = float(draw() % u32(magnitude));
                speed += r > 0 ? part : -part;
            };
            add(p.rotationSpeed.X, range.X);
            add(p.rotationSpeed.Y, range.Y);
            add(p.rotationSpeed.Z, range.Z);
        },
        [rotate](SFpsParticle& p) { rotate(p, p.rotationSpeed); },
        [rotate](SFpsParticle& p, float f) { rotate(p, p.rotationSpeed * f); });
}

void CFpsParticleRotationAffector::Deserialize(CMemoryStream& in) {
    m_pivot = readVector(in);
    m_minSpeed = readVector(in);
    m_maxSpeed = readVector(in);
    readWindow(in);
}

void CFpsParticleRotationAffector::Serialize(CMemoryStream& out) const {
    writeVector(out, m_pivot);
    writeVector(out, m_minSpeed);
    writeVector(out, m_maxSpeed);
    writeWindow(out);
}

// --- Size

void CFpsParticleSizeAffector::affect(u32 previous, u32 now, CParticleArray& particles, u32 count) {
    const float width = m_width, height = m_height;
    const int variation = m_variation;
    forWindow(
        previous, now, particles, count,
        [width, height, variation](SFpsParticle& p) {
            p.startSize = p.size;
            float scale = 1.0f;
            if (variation > 0)
                scale += float(drawMod(2 * int64_t(variation)) - variation) * 0.01f;
            // Stores the change in size, not the target, so the blend can add a fraction of it.
            // Growing from 10 to a width of 20 at scale 1.1 stores 12, which gives 16 halfway.
            // Both sides share the scale.
            p.sizeRange = core::dimension2df(width * scale - p.startSize.Width, height * scale - p.startSize.Height);
        },
        [](SFpsParticle& p) {
            p.size = core::dimension2df(p.startSize.Width + p.sizeRange.Width, p.startSize.Height + p.sizeRange.Height);
        },
        [](SFpsParticle& p, float f) {
            p.size = core::dimension2df(p.startSize.Width + f * p.sizeRange.Width,
                                        p.startSize.Height + f * p.sizeRange.Height);
        });
}

void CFpsParticleSizeAffector::Deserialize(CMemoryStream& in) {
    m_width = in.ReadFloat();
    m_height = in.ReadFloat();
    m_variation = in.ReadInt();
    readWindow(in);
}

void CFpsParticleSizeAffector::Serialize(CMemoryStream& out) const {
    out.WriteFloat(m_width);
    out.WriteFloat(m_height);
    out.WriteInt(m_variation);
    writeWindow(out);
}

// --- Spin

void CFpsParticleSpinAffector::affect(u32 previous, u32 now, CParticleArray& particles, u32 count) {
    const int minSpin = m_minSpin, maxSpin = m_maxSpin;
    forWindow(
        previous, now, particles, count,
        [minSpin, maxSpin](SFpsParticle& p) {
            // The draw starts at the minimum and moves towards the maximum whichever is larger,
            // and equal limits draw nothing. A minimum of 30 with a maximum of 10 gives 30 down to
            // 11. The subtraction is done in 64 bits because two extreme ints could overflow.
            const int64_t d = int64_t(maxSpin) - minSpin;
            int64_t degrees = minSpin;
            if (d > 0)
                degrees += drawMod(d);
            else if (d < 0)
                degrees -= drawMod(-d);
            p.startSpin = p.spin;
            // Converted from degrees to radians, so 90 becomes about 1.57. The blend adds this
            // amount to the spin captured at the window's start.
            p.spinRange = float(degrees) * 0.017453292f;
        },
        [](SFpsParticle& p) { p.spin = p.spinRange; },
        [](SFpsParticle& p, float f) { p.spin = p.startSpin + f * p.spinRange; });
}

void CFpsParticleSpinAffector::Deserialize(CMemoryStream& in) {
    m_minSpin = in.ReadInt();
    m_maxSpin = in.ReadInt();
    readWindow(in);
}

void CFpsParticleSpinAffector::Serialize(CMemoryStream& out) const {
    out.WriteInt(m_minSpin);
    out.WriteInt(m_maxSpin);
    writeWindow(out);
}
