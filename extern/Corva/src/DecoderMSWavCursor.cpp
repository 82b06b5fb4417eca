/*
 * Plays a WAV stream by letting the shared decoder parse the header, then choosing a PCM or IMA
 * ADPCM sub-decoder from the format tag. Decoding, seeking and looping are forwarded to that
 * sub-decoder. If the constructor ends without one, the cursor still exists but is inert: Decode
 * returns 0, Seek returns -1 and HasData is false.
 */
#include "corva/DecoderMSWavCursor.h"

#include "corva/Console.h"
#include "corva/CorvaMSWavSubDecoderIMAADPCM.h"
#include "corva/CorvaMSWavSubDecoderPCM.h"
#include "corva/DecoderMSWav.h"

namespace corva {

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
    if (!decoder || !decoder->ParseFile(stream))
        return;
    // Points at the header held by the decoder, so the decoder must outlive this cursor and its
    // sub-decoder.
    m_chunk = &decoder->GetWaveChunk();
    if (m_chunk->IsRiffWave() && m_chunk->hasFormat) {
        if (m_chunk->formatTag == WaveChunk::FORMAT_PCM)
            m_subDecoder = CorvaNew<CorvaMSWavSubDecoderPCM>(stream, m_chunk);
        else if (m_chunk->formatTag == WaveChunk::FORMAT_IMA_ADPCM)
            m_subDecoder = CorvaNew<CorvaMSWavSubDecoderIMAADPCM>(stream, m_chunk);
    }
    if (!m_subDecoder) {
        CorvaAssertFailed("DecoderMSWavCursor", __LINE__, "Could not initialize MSWav subdecoder\n");
        return;
    }
    m_trackParams = m_subDecoder->GetTrackParams();
    // The refusal has already reset m_trackParams; dropping the sub-decoder makes the cursor
    // behave as if the format were unknown.
    if (RefuseUnplayableFormat("DecoderMSWavCursor")) {
        CorvaDelete(m_subDecoder);
        m_subDecoder = nullptr;
    }
}

DecoderMSWavCursor::~DecoderMSWavCursor() { CorvaDelete(m_subDecoder); }

int DecoderMSWavCursor::Decode(void* buffer, int bytes) {
    if (!m_subDecoder) {
        CorvaAssertFailed("Decode", __LINE__, "Not MSWav subdecoder, cannot decode\n\n");
        return 0;
    }
    return m_subDecoder->Decode(buffer, bytes);
}

// Unlike the other calls this does not assert without a sub-decoder, it just reports no data.
bool DecoderMSWavCursor::HasData() { return m_subDecoder && m_subDecoder->HasData(); }

int DecoderMSWavCursor::Seek(unsigned frame) {
    if (!m_subDecoder) {
        CorvaAssertFailed("Seek", __LINE__, "Not MSWav subdecoder, cannot Seek\n\n");
        return -1;
    }
    return m_subDecoder->Seek(frame);
}

void DecoderMSWavCursor::SetLoop(bool loop) {
    if (!m_subDecoder) {
        CorvaAssertFailed("SetLoop", __LINE__, "Not MSWav subdecoder, cannot SetLoop\n\n");
        return;
    }
    m_loop = loop;
    m_subDecoder->SetLoop(loop);
}

} // namespace corva
