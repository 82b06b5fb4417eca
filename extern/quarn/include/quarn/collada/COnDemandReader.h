#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace io {
class IReadFile;
}
namespace res {

// A reader of data kept outside a resource image (a file's on-demand section).
class onDemandReader {
public:
    typedef void (*Completion)(int size, int offset, void* buffer, void* userData);
    virtual ~onDemandReader() {}
    // Reads size bytes at offset from the start; the count read.
    virtual int read(int size, int offset, void* buffer) = 0;
    virtual int read(int size, int offset, void* buffer, Completion completion, void* userData) = 0;
};

} // namespace res
namespace collada {

// Reads a database file's on-demand data; the file is borrowed.
class COnDemandReader : public res::onDemandReader {
public:
    explicit COnDemandReader(io::IReadFile* file) : m_file(file) {}

    int read(int size, int offset, void* buffer) override;
    // Synchronous as well; the completion is not called.
    int read(int size, int offset, void* buffer, Completion completion, void* userData) override;
    // The file's size in bytes.
    long getSize() const;

private:
    io::IReadFile* m_file;
};

} // namespace collada
} // namespace quarn
