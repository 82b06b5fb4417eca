#include "corva/DecoderCursorInterface.h"

#include "corva/Console.h"

namespace corva {

bool DecoderCursorInterface::RefuseUnplayableChannels(const char* decoderName) {
    if (m_trackParams.numChannels <= CORVA_MAX_PLAYABLE_CHANNELS)
        return false;
    CorvaLog(2, "%s: %d channels, the mixer plays at most %d\n", decoderName, m_trackParams.numChannels,
             CORVA_MAX_PLAYABLE_CHANNELS);
    m_trackParams = TrackParams();
    return true;
}

} // namespace corva
