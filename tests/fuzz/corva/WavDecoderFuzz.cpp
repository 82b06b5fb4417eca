// WAV files (PCM and IMA ADPCM) from arbitrary bytes.
#include "DecoderFuzz.h"

#include "corva/Console.h"
#include "corva/DecoderMSWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corva::DecoderMSWav decoder;
    fuzzDecoder(decoder, data, size);
    corva::Console::DestroyInstance();
    return 0;
}
