#pragma once

namespace corva {

// The format of a decoded track. numChannels below 1 marks an unusable cursor.
struct TrackParams {
    int numChannels = 0;
    int samplingRate = 0;  // frames per second
    int bitsPerSample = 0; // of one decoded sample; the mixer plays 16-bit data
    int numSamples = 0;    // length in frames (one sample of every channel)
};

// The mixer's buffers hold at most two channels.
enum { CORVA_MAX_PLAYABLE_CHANNELS = 2 };

// Source rates the mixer resamples. Its work per mix grows with the rate
// (a mix of n output frames reads n x rate / output rate source frames), so
// a rate from a damaged header must not reach it: 2 GHz would make one mix
// of 1024 frames read 341 MB.
enum { CORVA_MIN_PLAYABLE_RATE = 1000, CORVA_MAX_PLAYABLE_RATE = 192000 };
inline bool IsPlayableRate(int rate) { return rate >= CORVA_MIN_PLAYABLE_RATE && rate <= CORVA_MAX_PLAYABLE_RATE; }

} // namespace corva
