#pragma once

#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/res/CContainer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IReadFile;
}
namespace collada {

// One loaded binary Collada database, cached by the resource file manager
// under its key. The image is never written: what the loading pass works
// out per record lives here. The count starts at 1, the manager's map
// reference; every database handle adds its own.
class CResFile : public IReferenceCounted {
public:
    // heldFile: the read file whose memory the container views, or null
    // when the container owns its bytes (grabbed while the file lives).
    CResFile(const core::stringc& name, const boost::intrusive_ptr<res::CContainer>& container,
             const boost::intrusive_ptr<CDatabaseImage>& database, io::IReadFile* heldFile);
    ~CResFile() override;
    CResFile(const CResFile&) = delete;
    CResFile& operator=(const CResFile&) = delete;

    // The key: the normalised absolute path.
    const core::stringc& getName() const { return m_name; }
    res::CContainer* getContainer() const { return m_container.get(); }
    // Null for a dependency file (a second container), which other files
    // point into and which holds no database of its own.
    CDatabaseImage* getDatabase() const { return m_database.get(); }
    bool isLoadedInPlace() const { return m_heldFile != 0; }

private:
    core::stringc m_name;
    // Declared before the database, which reads it.
    boost::intrusive_ptr<res::CContainer> m_container;
    boost::intrusive_ptr<CDatabaseImage> m_database;
    io::IReadFile* m_heldFile;
};

} // namespace collada
} // namespace quarn
