#pragma once

#include "corva/DecoderInterface.h"
#include "corva/TrackParams.h"

namespace corva {

// Headerless interleaved PCM whose format is given from outside (the
// engine's fully decoded sources).
class DecoderRaw : public DecoderInterface {
public:
    explicit DecoderRaw(const TrackParams* params = nullptr);

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return EDT_RAW; }
    void* GetParam() override { return &m_params; }

private:
    TrackParams m_params;
};

// params: a TrackParams* (null gives zeros, which the engine refuses).
DecoderInterface* DecoderRawFactory(void* params);

} // namespace corva
