/*
 * Keeps an image record together with its database and the texture the caller hands in.
 */
#include "quarn/collada/CImage.h"

#include "quarn/video/driver/ITexture.h"

namespace quarn {
namespace collada {

CImage::CImage(const CColladaDatabase& database, const db::SImageRecord& image, video::ITexture* texture)
    : m_database(database), m_texture(texture), m_image(image) {}

CImage::~CImage() {}

} // namespace collada
} // namespace quarn
