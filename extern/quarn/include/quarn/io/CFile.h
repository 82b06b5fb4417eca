#pragma once

#include "quarn/core/quarnString.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdio>

namespace quarn {
namespace io {

// One open stdio stream shared by the disk files that use it; the last
// holder's release closes the stream.
class CFile {
public:
    CFile(std::FILE* stream, const char* path, bool marked);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    std::FILE* getStream() const { return m_stream; }
    const core::stringc& getPath() const { return m_path; }
    // Opened under a name from the file-name map.
    bool isMarked() const { return m_marked; }

    int m_referenceCount;

private:
    std::FILE* m_stream;
    core::stringc m_path;
    bool m_marked;
};

inline void intrusive_ptr_add_ref(CFile* file) { ++file->m_referenceCount; }
inline void intrusive_ptr_release(CFile* file) {
    if (--file->m_referenceCount == 0)
        delete file;
}

typedef boost::intrusive_ptr<CFile> CFilePtr;

} // namespace io
} // namespace quarn
