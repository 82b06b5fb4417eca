#pragma once

namespace corva {

// Decoder slots of the engine, also the format codes of a sound pack.
enum FormatTypes {
    FT_NONE = -1, // no format: nothing to load
    FT_RAW = 0,   // headerless PCM
    FT_WAV = 1,   // RIFF WAVE, PCM or IMA ADPCM
    FT_OGG = 2,   // Ogg Vorbis
    FT_MPC = 3,   // the native music container under its "mpc" names
    FT_CRN = 4,   // the native music container under its "crn" names
};

// How an audio group places its sounds.
enum Corva3DSoundType {
    C3DST_FLAT = 0,     // no position: played at the listener
    C3DST_WORLD = 1,    // world position
    C3DST_RELATIVE = 2, // placed once in the listener's frame and kept relative to it
};

} // namespace corva
