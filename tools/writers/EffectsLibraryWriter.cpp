/*
 * Turns effect recipes into the bytes of an effect library, built from the inside out. The
 * affector helpers pack their arguments into records, WriteParticleSystemRecord puts those behind
 * a fixed emitter block, WriteEffectStream joins the systems of one effect, and
 * WriteEffectsLibrary gathers the streams into a blob behind an index. Each level returns finished
 * bytes that the next one copies in unchanged, so the big-endian streams sit as they are inside
 * the little-endian library. SampleEffects supplies recipes to feed in and writes nothing itself.
 */
#include "writers/EffectsLibraryWriter.h"

#include "writers/ByteWriter.h"

namespace kvwriters {

namespace {

// The length takes four bytes here, against two for the effect name in WriteEffectStream, so the
// two forms can't be swapped.
void string32(ByteWriter& out, const std::string& s) { out.u32be(uint32_t(s.size())).text(s); }

void floats(ByteWriter& out, const float* v, int n) {
    for (int i = 0; i < n; ++i)
        out.f32be(v[i]);
}

// Pairs a kind with its packed bytes. No record length reaches the stream, so the kind alone tells
// a reader how many bytes follow; a helper's field list and its kind number must change together.
SAffectorRecipe entry(int32_t kind, const ByteWriter& record) {
    SAffectorRecipe a;
    a.kind = kind;
    a.record = record.bytes;
    return a;
}

} // namespace

// Kind 2, 12 bytes. The colour goes out alpha first: 0x00FF2000 becomes 00 FF 20 00.
SAffectorRecipe FadeOutAffector(uint32_t targetArgb, int32_t startPercent, int32_t endPercent) {
    ByteWriter w;
    w.u32be(targetArgb).u32be(uint32_t(startPercent)).u32be(uint32_t(endPercent));
    return entry(2, w);
}

SAffectorRecipe GravityAffector(float x, float y, float z, int32_t startPercent, int32_t endPercent) {
    ByteWriter w;
    w.f32be(x).f32be(y).f32be(z).u32be(uint32_t(startPercent)).u32be(uint32_t(endPercent));
    return entry(3, w);
}

SAffectorRecipe SizeAffector(float width, float height, int32_t variation, int32_t startPercent, int32_t endPercent) {
    ByteWriter w;
    w.f32be(width).f32be(height).u32be(uint32_t(variation)).u32be(uint32_t(startPercent)).u32be(uint32_t(endPercent));
    return entry(5, w);
}

// Kind 6, 16 bytes. Negative spins keep their two's complement bits, so -90 is written as FF FF FF
// A6.
SAffectorRecipe SpinAffector(int32_t minSpin, int32_t maxSpin, int32_t startPercent, int32_t endPercent) {
    ByteWriter w;
    w.u32be(uint32_t(minSpin)).u32be(uint32_t(maxSpin)).u32be(uint32_t(startPercent)).u32be(uint32_t(endPercent));
    return entry(6, w);
}

// Kind 1, 20 bytes: four floats, then four single flag bytes. Unlike the other helpers it has no
// start and end percent.
SAffectorRecipe AttractionAffector(float x, float y, float z, float speed, bool attract, bool affectX, bool affectY,
                                   bool affectZ) {
    ByteWriter w;
    w.f32be(x).f32be(y).f32be(z).f32be(speed).u8(attract).u8(affectX).u8(affectY).u8(affectZ);
    return entry(1, w);
}

// Kind 4, 44 bytes. Each array must hold at least three floats, since the parameter's [3] is not
// checked by the compiler.
SAffectorRecipe RotationAffector(const float pivot[3], const float minSpeed[3], const float maxSpeed[3],
                                 int32_t startPercent, int32_t endPercent) {
    ByteWriter w;
    floats(w, pivot, 3);
    floats(w, minSpeed, 3);
    floats(w, maxSpeed, 3);
    w.u32be(uint32_t(startPercent)).u32be(uint32_t(endPercent));
    return entry(4, w);
}

std::vector<unsigned char> WriteParticleSystemRecord(const SParticleSystemRecipe& s) {
    ByteWriter w;
    string32(w, s.name);
    // The fixed block of 147 bytes.
    w.u8(s.global).u8(s.directional).u8(s.project);
    // The list order is the order in the record. The default -1 in the life and restart fields is
    // written as FF FF FF FF.
    for (int32_t v : {s.lifeMin, s.lifeMax, s.restartMin, s.restartMax, s.startDelay, s.layer})
        w.u32be(uint32_t(v));
    floats(w, s.uv, 4);
    w.u32be(uint32_t(s.emitterKind));
    // The box emitter, 96 bytes.
    const SBoxEmitterRecipe& e = s.emitter;
    floats(w, e.centre, 3);
    floats(w, e.size, 3);
    floats(w, e.direction, 3);
    w.u32be(uint32_t(e.speedVariation)).u32be(uint32_t(e.minRate)).u32be(uint32_t(e.maxRate));
    w.f32be(e.width).f32be(e.height);
    w.u32be(uint32_t(e.sizeVariation)).u32be(e.minColour).u32be(e.maxColour);
    w.u32be(uint32_t(e.minLife)).u32be(uint32_t(e.maxLife));
    for (int32_t a : e.maxAngle)
        w.u32be(uint32_t(a));
    w.u32be(uint32_t(e.minRotation)).u32be(uint32_t(e.maxRotation));
    // The affector count closes the 147-byte block: 3 flags, 24 for the six integers, 16 for uv, 4
    // for the emitter kind, 96 for the emitter and these 4. From here on the record's size varies.
    w.u32be(uint32_t(s.affectors.size()));
    for (const SAffectorRecipe& a : s.affectors)
        w.u32be(uint32_t(a.kind)).raw(a.record);
    string32(w, s.texture);
    string32(w, s.effect);
    string32(w, s.materialFile);
    return w.bytes;
}

std::vector<unsigned char> WriteEffectStream(const SEffectRecipe& effect) {
    ByteWriter w;
    w.u16be(uint32_t(effect.name.size())).text(effect.name);
    w.u32be(uint32_t(effect.systems.size()));
    for (const SParticleSystemRecipe& s : effect.systems)
        w.raw(WriteParticleSystemRecord(s));
    return w.bytes;
}

// Builds the blob first because the index, which precedes it in the output, needs the offset of
// each stream. Two effects named "a" and "b" without systems have streams of 2 + 1 + 4 = 7 bytes,
// so their offsets are 0 and 7. The index then takes 8 + 2 * 9 + 4 = 30 bytes and the whole
// library 44. An empty list gives just the version and two zero words.
std::vector<unsigned char> WriteEffectsLibrary(const std::vector<SEffectRecipe>& effects, uint32_t version) {
    ByteWriter blob;
    std::vector<uint32_t> offsets;
    for (const SEffectRecipe& e : effects) {
        // Taken before the append, so it marks where the stream starts, counted from the start of
        // the blob and not of the file.
        offsets.push_back(uint32_t(blob.size()));
        blob.raw(WriteEffectStream(e));
    }
    ByteWriter w;
    w.u32le(version).u32le(uint32_t(effects.size()));
    for (size_t i = 0; i < effects.size(); ++i)
        w.u32le(uint32_t(effects[i].name.size())).text(effects[i].name).u32le(offsets[i]);
    w.u32le(uint32_t(blob.size())).raw(blob.bytes);
    return w.bytes;
}

std::vector<SEffectRecipe> SampleEffects() {
    std::vector<SEffectRecipe> out;
    {
        // A burst of orange fire fading to transparent red, slowing to a
        // drift, and a short flash in its middle.
        SEffectRecipe e;
        e.name = "explosion";
        SParticleSystemRecipe fire;
        fire.name = "explosion_fire";
        fire.lifeMin = fire.lifeMax = 300;
        fire.startDelay = -400;
        fire.emitter.size[0] = fire.emitter.size[1] = fire.emitter.size[2] = 40;
        fire.emitter.direction[2] = 0.08f;
        fire.emitter.maxAngle[0] = 180;
        fire.emitter.maxAngle[2] = 60;
        fire.emitter.minRate = 60;
        fire.emitter.maxRate = 100;
        fire.emitter.width = fire.emitter.height = 60;
        fire.emitter.sizeVariation = 30;
        fire.emitter.minColour = 0xFFFF8000;
        fire.emitter.maxColour = 0xFFFFE040;
        fire.emitter.minLife = 600;
        fire.emitter.maxLife = 1000;
        fire.affectors = {FadeOutAffector(0x00FF2000, 40, 100), GravityAffector(0, 0, 0.01f, 0, 100),
                          SizeAffector(120, 120, 20, 0, 100)};
        // Starts as a copy of fire, so whatever isn't set below carries over, such as the rates of
        // 60 to 100. Later changes to fire that the flash should not share belong after this line.
        SParticleSystemRecipe flash = fire;
        flash.name = "explosion_flash";
        flash.startDelay = -100;
        flash.lifeMin = flash.lifeMax = 50;
        flash.emitter.size[0] = flash.emitter.size[1] = flash.emitter.size[2] = 1;
        flash.emitter.direction[2] = 0;
        // The middle angle is still at its default 0, so clearing these two clears all three.
        flash.emitter.maxAngle[0] = flash.emitter.maxAngle[2] = 0;
        flash.emitter.minColour = flash.emitter.maxColour = 0xFFFFFFC0;
        flash.emitter.minLife = flash.emitter.maxLife = 200;
        flash.emitter.width = flash.emitter.height = 140;
        flash.emitter.sizeVariation = 0;
        // Replaces the whole copied list, which also drops fire's gravity and size affectors.
        flash.affectors = {FadeOutAffector(0x00FFFFFF, 0, 100)};
        e.systems = {fire, flash};
        out.push_back(e);
    }
    {
        SEffectRecipe e;
        e.name = "muzzle_flash";
        SParticleSystemRecipe flash;
        flash.name = "muzzle";
        flash.lifeMin = flash.lifeMax = 30;
        flash.startDelay = -60;
        flash.global = 0;
        flash.emitter.size[0] = flash.emitter.size[1] = flash.emitter.size[2] = 1;
        flash.emitter.direction[0] = 0.1f;
        // Clears the default upward 0.05, leaving the direction along the first axis alone.
        flash.emitter.direction[2] = 0;
        flash.emitter.minRate = flash.emitter.maxRate = 50;
        flash.emitter.width = flash.emitter.height = 20;
        flash.emitter.minColour = 0xFFFFD060;
        flash.emitter.maxColour = 0xFFFFFFFF;
        flash.emitter.minLife = flash.emitter.maxLife = 120;
        flash.emitter.minRotation = 0;
        flash.emitter.maxRotation = 360;
        flash.affectors = {FadeOutAffector(0x00FFA000, 0, 100)};
        e.systems = {flash};
        out.push_back(e);
    }
    {
        // Looping grey smoke that rises and spreads.
        SEffectRecipe e;
        e.name = "smoke";
        // Life and restart stay at their default of -1, unlike the explosion and the muzzle flash,
        // which set a fixed life.
        SParticleSystemRecipe smoke;
        smoke.name = "smoke";
        smoke.emitter.size[0] = smoke.emitter.size[1] = 20;
        smoke.emitter.size[2] = 5;
        smoke.emitter.direction[2] = 0.03f;
        smoke.emitter.maxAngle[2] = 20;
        smoke.emitter.minRate = 8;
        smoke.emitter.maxRate = 12;
        smoke.emitter.width = smoke.emitter.height = 30;
        smoke.emitter.sizeVariation = 20;
        smoke.emitter.minColour = 0xC0606060;
        smoke.emitter.maxColour = 0xC0909090;
        smoke.emitter.minLife = 1500;
        smoke.emitter.maxLife = 2500;
        smoke.affectors = {FadeOutAffector(0x00808080, 50, 100), SizeAffector(90, 90, 10, 0, 100),
                           SpinAffector(-90, 90, 0, 100)};
        e.systems = {smoke};
        out.push_back(e);
    }
    return out;
}

} // namespace kvwriters
