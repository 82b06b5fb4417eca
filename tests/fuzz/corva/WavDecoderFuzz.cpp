// WAV files (PCM and IMA ADPCM) from arbitrary bytes.
#include "DecoderFuzz.h"

#include "corva/Console.h"
#include "corva/DecoderMSWav.h"

#include "driver/FuzzSeeds.h"
#include "writers/WavWriter.h"

// The PCM seed is 200 stereo frames. The IMA numbers belong together: a mono block of 64 bytes has
// 4 header bytes and 60 bytes of codes, so 1 + 120 = 121 samples, and 128 data bytes are two
// blocks, or 242 samples.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<int16_t> samples(400);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 613) % 20000 - 10000);
    const std::vector<unsigned char> pcm = kvwriters::WavWriter().format16(2, 22050).data16(samples).build();
    // One block per channel pair: 4 header bytes per channel, then 4-bit codes.
    const std::vector<unsigned char> ima = kvwriters::WavWriter()
                                               .formatImaAdpcm(1, 11025, 64, 121)
                                               .fact(242)
                                               .data(std::vector<unsigned char>(128, 0x5A))
                                               .build();
    kvfuzz::writeSeed("pcm16.wav", 0x10, pcm);
    // fuzzDecoder takes a first byte of 0x03 as looping on, with requests of 1 + 1 * 61 = 62
    // bytes.
    kvfuzz::writeSeed("pcm16-loop.wav", 0x03, pcm);
    kvfuzz::writeSeed("ima.wav", 0x20, ima);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corva::DecoderMSWav decoder;
    fuzzDecoder(decoder, data, size);
    corva::Console::DestroyInstance();
    return 0;
}
