#include "quarn/collada/CResFile.h"

#include "quarn/io/file/IReadFile.h"

namespace quarn {
namespace collada {

CResFile::CResFile(const core::stringc& name, const boost::intrusive_ptr<res::CContainer>& container,
                   const boost::intrusive_ptr<CDatabaseImage>& database, io::IReadFile* heldFile)
    : m_name(name), m_container(container), m_database(database), m_heldFile(heldFile) {
    if (m_heldFile)
        m_heldFile->grab();
}

CResFile::~CResFile() {
    // The views go before the memory they read.
    m_database.reset();
    m_container.reset();
    if (m_heldFile)
        m_heldFile->drop();
}

} // namespace collada
} // namespace quarn
