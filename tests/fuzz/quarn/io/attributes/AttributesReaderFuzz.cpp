// Feeds arbitrary bytes through the wide XML reader into the attribute reader,
// reads every value of every group back in each family, then writes the
// collection out and reads that document again, so that a scan past a text,
// a trusted count or a leak shows up under the sanitizers.

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/IAttributesReader.h"
#include "quarn/io/attributes/IAttributesWriter.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/xml/IXMLWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace quarn;

namespace {

// Serves the document from bytes it only borrows, so the buffer has to outlive the XML reader that
// pulls from it. m_pos never passes m_size, which keeps the subtraction in read() from wrapping.
class CBufferCallBack : public io::IFileReadCallBack {
public:
    CBufferCallBack(const uint8_t* data, size_t size) : m_data(data), m_size(size), m_pos(0) {}
    int read(void* buffer, int sizeToRead) override {
        size_t count = static_cast<size_t>(sizeToRead);
        // Near the end the request is cut to what is left: with 10 bytes, m_pos at 8 and a request
        // for 4, it copies 2, and later calls return 0.
        if (count > m_size - m_pos)
            count = m_size - m_pos;
        // An empty m_bytes vector may hand over a null pointer, which memcpy must not get even for
        // a count of 0.
        if (count)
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

// Collects the written document in memory. Writes only append and seek() is refused, so the
// position is the number of bytes held.
class CByteSink : public io::IWriteFile {
public:
    int write(const void* buffer, unsigned int count) override {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        m_bytes.insert(m_bytes.end(), bytes, bytes + count);
        return static_cast<int>(count);
    }
    void flush() override {}
    bool seek(long, bool) override { return false; }
    long getPos() const override { return static_cast<long>(m_bytes.size()); }
    const char* getFileName() const override { return "sink"; }
    const char* getFullPath() const override { return "sink"; }

    std::vector<uint8_t> m_bytes;
};

const c8* const literals[] = {"a", "b", "", 0};

// Reads the current group, then recurses into its child groups. The sum may wrap, which is well
// defined for unsigned; it exists only to make each result used.
unsigned touchValues(io::IAttributes* attributes, int depth) {
    unsigned sum = 0;
    const s32 count = attributes->getAttributeCount();
    // Both ends lie one step outside the valid range: with 3 attributes the indices are -1, 0, 1,
    // 2 and 3, so every getter also has to cope with an index that names nothing.
    for (s32 i = -1; i <= count; ++i) {
        sum += static_cast<unsigned>(attributes->getAttributeType(i));
        sum += attributes->getString(i).size() + attributes->getStringW(i).size();
        sum += static_cast<unsigned>(attributes->getInt(i));
        sum += attributes->getFloat(i) > 0.f;
        sum += attributes->getBool(i);
        sum += attributes->getArray(i).size();
        sum += static_cast<unsigned>(attributes->getEnum(i, literals));
        const c8* enumValue = attributes->getEnum(i);
        sum += enumValue ? static_cast<unsigned>(std::strlen(enumValue)) : 0u;
        io::stringc_array enumLiterals;
        attributes->getAttributeEnumerationLiteralsOfEnumeration(i, enumLiterals);
        sum += enumLiterals.size();
        u8 binary[16];
        attributes->getBinaryData(i, binary, sizeof(binary));
        sum += binary[0];
        sum += attributes->getColor(i).color;
        sum += attributes->getMatrix(i)[0] > 0.f;
        sum += attributes->getBox3d(i).MinEdge.X > 0.f;
        sum += attributes->getRect(i).UpperLeftCorner.X;
        sum += attributes->getVector2di(i).X;
        sum += attributes->getTexture(i) ? 1u : 0u;
        const c8* name = attributes->getAttributeName(i);
        if (name) {
            // The small buffers make longer values meet the size limit. The narrow size is in
            // bytes and the wide one in characters, so sizeof(wide) would claim too much room.
            c8 narrow[8];
            attributes->getString(name, narrow, sizeof(narrow));
            wchar_t wide[8];
            attributes->getStringW(name, wide, 8);
            sum += static_cast<unsigned>(narrow[0]) + static_cast<unsigned>(wide[0]);
        }
    }
    // Bounds the recursion for deeply nested input: values are still read at depth 64, but no
    // group below that is entered.
    if (depth < 64) {
        const s32 groups = attributes->getGroupsCount();
        for (s32 g = 0; g < groups; ++g) {
            // Each setGroup() is paired with a pop(), because g counts groups of the parent, which
            // has to be current again before the next index is used.
            attributes->setGroup(static_cast<u32>(g));
            sum += touchValues(attributes, depth + 1);
            attributes->pop();
        }
    }
    return sum;
}

bool readDocument(io::IAttributes* attributes, io::IFileReadCallBack* source, bool currentElementOnly) {
    io::IQuarnXMLReader* xml = io::createIXMLReader(source);
    if (!xml)
        return false;
    // In this mode the attribute reader works on the element the XML reader stands on, so it is
    // first moved to one.
    if (currentElementOnly)
        xml->readToNextElement();
    io::IAttributesReader* reader = io::createXMLAttributesReader(xml, currentElementOnly);
    const bool ok = reader->read(attributes);
    // The attribute reader goes first, as it was made over xml.
    delete reader;
    xml->drop();
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the reader's mode, the rest is the document.
    const bool currentElementOnly = (data[0] & 1) != 0;
    // Volatile, so the compiler cannot discard the reads behind the sums.
    volatile unsigned sink = 0;

    io::IAttributes* attributes = io::createAttributes();
    // The result is ignored on purpose: whatever a failed read left in the collection is walked
    // and written as well.
    readDocument(attributes, new CBufferCallBack(data + 1, size - 1), currentElementOnly);
    sink = sink + touchValues(attributes, 0);

    CByteSink* file = new CByteSink;
    io::IXMLWriter* xmlWriter = io::createXMLWriter(file);
    io::IAttributesWriter* writer = io::createXMLAttributesWriter(xmlWriter, true);
    writer->write(attributes);
    // Both writers are gone before m_bytes is read, since a later append could move the vector's
    // storage under the second reader.
    delete writer;
    xmlWriter->drop();

    io::IAttributes* again = io::createAttributes();
    readDocument(again, new CBufferCallBack(file->m_bytes.data(), file->m_bytes.size()), false);
    sink = sink + touchValues(again, 0);
    // This reference keeps the sink, and so the bytes the second read borrowed, alive until here.
    file->drop();
    again->drop();
    attributes->drop();
    return 0;
}
