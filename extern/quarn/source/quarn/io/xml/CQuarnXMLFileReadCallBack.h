#pragma once

#include "quarn/io/xml/IQuarnXMLReader.h"

namespace quarn {
namespace io {

// Feeds a reader from an engine file; holds a reference to the file for as
// long as it lives (the reader deletes it once the document is loaded).
class CQuarnXMLFileReadCallBack : public IFileReadCallBack {
public:
    explicit CQuarnXMLFileReadCallBack(IReadFile* file);
    virtual ~CQuarnXMLFileReadCallBack();

    virtual int read(void* buffer, int sizeToRead);
    virtual long getSize();

private:
    IReadFile* m_file;
};

} // namespace io
} // namespace quarn
