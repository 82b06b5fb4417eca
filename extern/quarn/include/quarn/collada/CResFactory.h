#pragma once

#include "quarn/collada/database/databaseRecords.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IReadFile;
}
namespace video {
class CTextureManager;
class ITexture;
}
namespace collada {

class CResFile;

// Provides the textures a database's images name. The default looks next to
// the database first, then by the bare file name, then in a buffer the
// database's own reader may hold; a game installs a factory of its own in
// the resource file manager while it needs other rules.
class CResFactory {
public:
    virtual ~CResFactory();

    // The texture of image (a record of file), or null. directory is the
    // database's folder, read the file its bytes came from (may be null).
    virtual boost::intrusive_ptr<video::ITexture> getTexture(const CResFile& file, const char* directory,
                                                             io::IReadFile* read, video::CTextureManager* textures,
                                                             const db::SImageRecord& image);

    // The lookup itself: registered under registrationName, or under its
    // path when that is null. Null when no texture could be had (the texture
    // manager logs why).
    static boost::intrusive_ptr<video::ITexture> getTextureImpl(const char* directory, io::IReadFile* read,
                                                                video::CTextureManager* textures,
                                                                const char* fileName, const char* registrationName);
};

// The factory every resource file manager starts with.
extern CResFactory DefaultResFactory;

} // namespace collada
} // namespace quarn
