#pragma once

namespace corva {

class DecoderCursorInterface;
class StreamCursorInterface;

enum E_DECODER_TYPE { EDT_RAW = 0, EDT_WAV = 1, EDT_OGG_VORBIS = 2, EDT_MPC = 3, EDT_NATIVE_MUSIC = 4 };

// One data format, shared by every emitter of a data source. Each emitter
// decodes through a cursor of its own over a stream cursor of its own.
class DecoderInterface {
public:
    virtual ~DecoderInterface() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    // Never null while memory lasts: failure shows as numChannels 0 on the cursor.
    virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
    // Destroys a cursor of this decoder; null is ignored.
    virtual void DestroyCursor(DecoderCursorInterface* cursor);
    virtual int GetType() = 0;
    // The construction parameters, or null.
    virtual void* GetParam() { return nullptr; }
};

} // namespace corva
