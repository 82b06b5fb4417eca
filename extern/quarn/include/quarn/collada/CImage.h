#pragma once

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/database/databaseRecords.h"
#include "quarn/core/IReferenceCounted.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class ITexture;
}
namespace collada {

// The run-time object of an image record: its id, the texture the loading
// pass found for it, and a handle that keeps the database loaded while the
// object lives. The count starts at 1.
class CImage : public IReferenceCounted {
public:
    CImage(const CColladaDatabase& database, const db::SImageRecord& image, video::ITexture* texture);
    ~CImage() override;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    const char* getName() const { return m_image.id(); }
    const CColladaDatabase& getDatabase() const { return m_database; }
    video::ITexture* getTexture() const { return m_texture.get(); }
    const db::SImageRecord& getRecord() const { return m_image; }

private:
    // First, so it goes last: the texture is given back before the handle,
    // which may unload the file and with it the texture's registration.
    CColladaDatabase m_database;
    boost::intrusive_ptr<video::ITexture> m_texture;
    db::SImageRecord m_image;
};

} // namespace collada
} // namespace quarn
