/*
 * Keeps a format supplied by the caller, since raw samples have no header, and passes it to each
 * cursor; null leaves the defaults.
 */
#include "corva/DecoderRaw.h"

#include "corva/CorvaMemory.h"
#include "corva/DecoderRawCursor.h"

namespace corva {

DecoderRaw::DecoderRaw(const TrackParams* params) {
    if (params)
        m_params = *params;
}

DecoderCursorInterface* DecoderRaw::CreateNewCursor(StreamCursorInterface* stream) {
    return CorvaNew<DecoderRawCursor>(this, stream, m_params);
}

DecoderInterface* DecoderRawFactory(void* params) { return CorvaNew<DecoderRaw>(static_cast<const TrackParams*>(params)); }

} // namespace corva
