/*
 * Makes wide and UTF-8 XML readers; the file overloads wrap the file in a callback and pass it to
 * the callback overloads.
 */
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "CQuarnXMLFileReadCallBack.h"
#include "CXMLReaderImpl.h"

namespace quarn {
namespace io {

IQuarnXMLReader* createIXMLReader(IFileReadCallBack* callback) {
    if (!callback)
        return 0;
    return new CXMLReaderImpl<wchar_t, IQuarnXMLReader>(callback);
}

IQuarnXMLReaderUTF8* createIXMLReaderUTF8(IFileReadCallBack* callback) {
    if (!callback)
        return 0;
    return new CXMLReaderImpl<char, IQuarnXMLReaderUTF8>(callback);
}

IQuarnXMLReader* createIXMLReader(IReadFile* file) {
    // Checked before wrapping, because the callback overload would see only a non-null wrapper and
    // miss the absent file.
    if (!file)
        return 0;
    return createIXMLReader(new CQuarnXMLFileReadCallBack(file));
}

IQuarnXMLReaderUTF8* createIXMLReaderUTF8(IReadFile* file) {
    if (!file)
        return 0;
    return createIXMLReaderUTF8(new CQuarnXMLFileReadCallBack(file));
}

} // namespace io
} // namespace quarn
