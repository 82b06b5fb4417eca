// Ogg Vorbis streams from arbitrary bytes, read through a memory stream cursor.
#include "DecoderFuzz.h"

#include "corva/Console.h"
#include "corva/DecoderStbVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corva::DecoderStbVorbis decoder;
    fuzzDecoder(decoder, data, size);
    corva::Console::DestroyInstance();
    return 0;
}
