#pragma once

namespace corva {

// One read position in a stream; a stream hands out any number of them.
// Used by one thread at a time.
class StreamCursorInterface {
public:
    virtual ~StreamCursorInterface() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    // Origins 0 start, 1 current, 2 end, as stdio counts them (origin 2 with
    // offset 0 lands on the end itself, one past the last byte). A target
    // outside 0..size fails with -1; 0 on success.
    virtual int Seek(int offset, int origin) = 0;
    virtual bool IsSeekable() { return true; }
    // The position, or -1.
    virtual int Tell() = 0;
    // Bytes delivered; 0 at the end or on error.
    virtual int Read(unsigned char* buffer, int size) = 0;
    // Points data into the stream's memory when AllowBufferReference; by
    // default reads into the buffer data already points at.
    virtual int ReadRef(unsigned char*& data, int size) { return Read(data, size); }
    // True once every byte has been read (the position is at the size).
    virtual bool EndOfStream() = 0;
    virtual bool AllowBufferReference() { return false; }
};

} // namespace corva
