// Feeds arbitrary bytes to both XML readers and touches every accessor of
// every node, so that any scan past the text shows up under ASan.

#include "quarn/io/xml/IQuarnXMLReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Borrows the input and hands it out once from front to back. There is no rewind, so each reader
// needs a callback of its own.
class CBufferCallBack : public quarn::io::IFileReadCallBack {
public:
    CBufferCallBack(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(0) {}
    int read(void* buffer, int sizeToRead) override {
        size_t count = static_cast<size_t>(sizeToRead);
        if (count > m_size - m_pos)
            count = m_size - m_pos;
        std::memcpy(buffer, m_data + m_pos, count);
        m_pos += count;
        return static_cast<int>(count);
    }
    long getSize() override { return static_cast<long>(m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
};

// Char is deduced from probeName alone and must match the reader's character type, or the name and
// value assignments do not compile.
template <class Reader, class Char>
unsigned walk(Reader* reader, const Char* probeName) {
    unsigned sum = 0;
    // The node limit bounds the time one input can take.
    for (int nodes = 0; nodes < 100000 && reader->read(); ++nodes) {
        // The name is scanned without a null check, so the reader has to return a terminated
        // string for every kind of node.
        const Char* name = reader->getNodeName();
        for (const Char* p = name; *p; ++p)
            sum += static_cast<unsigned>(*p);
        const int count = reader->getAttributeCount();
        // Runs from one before the first attribute to one past the last: with 2 attributes, -1 to
        // 2.
        for (int i = -1; i <= count; ++i) {
            const Char* n = reader->getAttributeName(i);
            const Char* v = reader->getAttributeValue(i);
            // An index without a name or value yields nothing to convert or scan. For the others
            // the value is converted both by index and by the name just returned.
            if (n && v) {
                sum += static_cast<unsigned>(reader->getAttributeValueAsInt(i));
                sum += static_cast<unsigned>(reader->getAttributeValueAsInt(n));
                sum += static_cast<unsigned>(reader->getAttributeValueAsFloat(n) > 0.f);
                for (const Char* p = v; *p; ++p)
                    sum += static_cast<unsigned>(*p);
            }
        }
        // Dereferenced unchecked: even a node without this attribute must give a readable string.
        sum += static_cast<unsigned>(*reader->getAttributeValueSafe(probeName));
        sum += reader->isEmptyElement() + reader->getNodeType();
    }
    return sum;
}

} // namespace

// The narrow reader is finished and dropped before the wide one starts on the same bytes. Empty
// input is passed on too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const wchar_t wideProbe[] = L"name";
    volatile unsigned sink = 0;
    quarn::io::IQuarnXMLReaderUTF8* narrow = quarn::io::createIXMLReaderUTF8(new CBufferCallBack(data, size));
    sink = sink + walk(narrow, "name");
    narrow->drop();
    quarn::io::IQuarnXMLReader* wide = quarn::io::createIXMLReader(new CBufferCallBack(data, size));
    sink = sink + walk(wide, wideProbe);
    wide->drop();
    return 0;
}
