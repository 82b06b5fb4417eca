#pragma once

#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderInterface.h"
#include "corva/StreamMemoryBuffer.h"

#include <cstddef>
#include <cstdint>

// Decodes arbitrary bytes as one file: the first byte picks looping and
// the request size, then the cursor decodes, seeks and decodes again with a
// bounded number of calls, so a looping cursor cannot spin forever.
inline void fuzzDecoder(corva::DecoderInterface& decoder, const uint8_t* data, size_t size) {
    if (size < 1)
        return;
    const uint8_t options = data[0];
    corva::StreamMemoryBufferParams params{const_cast<uint8_t*>(data + 1), static_cast<int>(size - 1), false, false};
    corva::StreamMemoryBuffer stream(&params);
    corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    if (!streamCursor)
        return;
    corva::DecoderCursorInterface* cursor = decoder.CreateNewCursor(streamCursor);
    if (cursor && cursor->GetTrackParams().numChannels > 0) {
        cursor->SetLoop(options & 1);
        static unsigned char buffer[8192];
        const int request = 1 + (options >> 1) * 61;
        for (int i = 0; i < 64 && cursor->HasData(); ++i)
            cursor->Decode(buffer, request);
        cursor->Seek(static_cast<unsigned>(cursor->GetTrackParams().numSamples) / 2);
        cursor->Decode(buffer, sizeof(buffer));
        cursor->Seek(0);
        cursor->Decode(buffer, sizeof(buffer));
    }
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(streamCursor);
}
