/*
 * Adapts an engine file to the callback an XML reader loads from, sharing ownership through the
 * file's reference count.
 */
#include "CQuarnXMLFileReadCallBack.h"

#include "quarn/io/file/IReadFile.h"

namespace quarn {
namespace io {

CQuarnXMLFileReadCallBack::CQuarnXMLFileReadCallBack(IReadFile* file) : m_file(file) {
    if (m_file)
        m_file->grab();
}

CQuarnXMLFileReadCallBack::~CQuarnXMLFileReadCallBack() {
    if (m_file)
        m_file->drop();
}

int CQuarnXMLFileReadCallBack::read(void* buffer, int sizeToRead) {
    if (!m_file || sizeToRead <= 0)
        return 0;
    return m_file->read(buffer, static_cast<unsigned int>(sizeToRead));
}

// The negative size makes CXMLReaderImpl::readFile stop before allocating or reading anything.
long CQuarnXMLFileReadCallBack::getSize() { return m_file ? m_file->getSize() : -1; }

} // namespace io
} // namespace quarn
