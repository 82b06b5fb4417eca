#pragma once

#include "corva/CorvaMemory.h"

#include <cstdint>
#include <vector>

namespace corva {

// One "data" chunk: where its 8-byte header stands in the stream and how
// many of its bytes the stream really holds.
struct DataNode {
    int offset = 0;
    int size = 0;
};

// The header of a RIFF WAVE file as the first cursor of a decoder reads it;
// shared read-only by every later cursor.
struct WaveChunk {
    char riffId[4] = {};
    uint32_t riffSize = 0;
    char formType[4] = {};
    char formatId[4] = {};
    uint32_t formatSize = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplingRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    char dataId[4] = {};
    uint32_t lastDataSize = 0;
    char factId[4] = {};
    uint32_t factSize = 0;
    uint32_t factSampleCount = 0;
    bool hasFormat = false;
    bool hasFact = false;
    std::vector<DataNode, SAllocator<DataNode>> dataNodes; // in file order

    enum { FORMAT_PCM = 1, FORMAT_IMA_ADPCM = 17 };
    bool IsRiffWave() const;
};

} // namespace corva
