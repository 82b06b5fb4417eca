#pragma once

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/core/quarnString.h"

namespace quarn {
namespace io {

// A window of fixed length onto another read file, starting where that file
// stood when the window was made. Positions are kept as positions in the
// underlying file, and every read repositions it first, so windows that share
// one underlying file do not disturb each other.
class CLimitReadFile : public IReadFile {
public:
    CLimitReadFile(IReadFile* underlying, long size, const char* name);
    // With cloneUnderlying the window reads through its own clone of the file
    // (keeping its position); otherwise it shares the file. An empty fullPath
    // becomes the file's full path, '/' and the name.
    CLimitReadFile(IReadFile* underlying, long size, const char* name, const char* fullPath, bool cloneUnderlying);
    ~CLimitReadFile() override;

    int read(void* buffer, unsigned int count) override;
    bool readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) override;
    bool readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback, void* userData) override;
    bool seek(long offset, bool relative = false) override;
    IReadFile* clone(bool keepPosition = false) override;
    long getSize() const override { return m_end - m_start; }
    long getPos() const override { return m_position - m_start; }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_fullPath.c_str(); }

protected:
    void init(IReadFile* underlying, long size, const char* fullPath, bool cloneUnderlying);

    core::stringc m_name;
    core::stringc m_fullPath;
    long m_start;
    long m_end;
    IReadFile* m_file;
    long m_position;
};


} // namespace io
} // namespace quarn
