#pragma once

#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/CFile.h"

namespace quarn {
namespace io {

// A file on disk opened for writing; CFileSystem::open puts it in the save directory.
class CWriteFile : public IWriteFile {
public:
    CWriteFile(const char* fileName, bool append);

    int write(const void* buffer, unsigned int count) override;
    void flush() override;
    bool seek(long offset, bool relative = false) override;
    long getPos() const override;
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override;

    bool isOpen() const { return m_handle.get() != 0; }

private:
    void openFile(bool append);

    core::stringc m_name;
    CFilePtr m_handle;
};


} // namespace io
} // namespace quarn
