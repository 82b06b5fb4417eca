#include "CZipReader.h"
#include "quarn/io/fileFactories.h"

namespace quarn {
namespace io {

IReadFile* createZipMemberReadFile(IReadFile* archive, const char* memberName) {
    if (!archive || !memberName || !archive->seek(0))
        return 0;
    CZipReader* reader = new CZipReader(archive, true, true, 0);
    // Members stay valid after the reader goes.
    IReadFile* member = reader->openFile(memberName);
    reader->drop();
    return member;
}

} // namespace io
} // namespace quarn
