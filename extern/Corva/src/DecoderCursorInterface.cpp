/*
 * Checks a cursor's track parameters against the mixer's channel and rate limits, and on refusal
 * resets them to defaults.
 */
#include "corva/DecoderCursorInterface.h"

#include "corva/Console.h"

namespace corva {

// Returns true when the format is refused. The rate is tested only with at least one channel, so
// parameters without channels pass unreported.
bool DecoderCursorInterface::RefuseUnplayableFormat(const char* decoderName) {
    if (m_trackParams.numChannels > CORVA_MAX_PLAYABLE_CHANNELS) {
        CorvaLog(2, "%s: %d channels, the mixer plays at most %d\n", decoderName, m_trackParams.numChannels,
                 CORVA_MAX_PLAYABLE_CHANNELS);
    } else if (m_trackParams.numChannels >= 1 && !IsPlayableRate(m_trackParams.samplingRate)) {
        CorvaLog(2, "%s: %d Hz, the mixer plays %d to %d Hz\n", decoderName, m_trackParams.samplingRate,
                 CORVA_MIN_PLAYABLE_RATE, CORVA_MAX_PLAYABLE_RATE);
    } else {
        return false;
    }
    m_trackParams = TrackParams();
    return true;
}

} // namespace corva
