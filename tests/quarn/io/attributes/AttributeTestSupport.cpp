/*
 * Lets the attribute tests run entirely in memory. The texture resolver answers from its own
 * tables and logs what it was asked for, a sink collects written bytes, and a callback feeds bytes
 * to the XML reader. writeXML and readXML are the two halves of a round trip: the bytes returned
 * by the first can be passed straight to the second.
 */
#include "AttributeTestSupport.h"

#include "quarn/io/attributes/IAttributesReader.h"
#include "quarn/io/attributes/IAttributesWriter.h"
#include "quarn/io/xml/IXMLWriter.h"

#include <cstring>

namespace attributesTest {

core::stringc CTestTextureResolver::getRegisteredTextureName(const video::ITexture* texture) const {
    auto it = m_names.find(texture);
    return it == m_names.end() ? core::stringc() : core::stringc(it->second.c_str());
}

core::stringc CTestTextureResolver::getTextureName(const video::ITexture* texture) const {
    return texture->getName();
}

// Requests are logged before the lookup, so failed ones count too. A known name wins whatever the
// path. Otherwise a listed path creates a texture and registers it, and the next request for that
// name gets the same object.
TexturePtr CTestTextureResolver::getTexture(const c8* path, const c8* name) {
    m_requests.push_back(std::make_pair(std::string(path), std::string(name)));
    auto found = m_byName.find(name);
    if (found != m_byName.end())
        return found->second;
    for (const std::string& file : m_files) {
        if (file == path) {
            TexturePtr texture(new video::ITexture(name, video::STextureDesc()));
            add(texture, path);
            return texture;
        }
    }
    return TexturePtr();
}

void CTestTextureResolver::add(const TexturePtr& texture, const std::string& path) {
    m_names[texture.get()] = path;
    m_byName[texture->getName().c_str()] = texture;
}

int CByteSink::write(const void* buffer, unsigned int count) {
    const u8* bytes = static_cast<const u8*>(buffer);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    return (int)count;
}

std::wstring CByteSink::text() const {
    std::wstring out;
    // Joins four bytes, lowest first, into one character: 41 00 00 00 becomes "A". An incomplete
    // group at the end is left out.
    for (std::size_t i = 0; i + 3 < m_bytes.size(); i += 4)
        out.push_back((wchar_t)(m_bytes[i] | (m_bytes[i + 1] << 8) | (m_bytes[i + 2] << 16) | (m_bytes[i + 3] << 24)));
    return out;
}

namespace {

class CBytesCallBack : public io::IFileReadCallBack {
public:
    explicit CBytesCallBack(const std::vector<u8>& bytes) : m_bytes(bytes), m_position(0) {}
    int read(void* buffer, int sizeToRead) override {
        // The position never passes the size, so the subtraction cannot wrap, and at the end the
        // count is 0.
        const std::size_t count = std::min((std::size_t)sizeToRead, m_bytes.size() - m_position);
        if (count)
            std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return (int)count;
    }
    long getSize() override { return (long)m_bytes.size(); }

private:
    std::vector<u8> m_bytes;
    std::size_t m_position;
};

} // namespace

io::IQuarnXMLReader* createReader(const std::vector<u8>& bytes) { return io::createIXMLReader(new CBytesCallBack(bytes)); }

io::IQuarnXMLReader* createReader(const std::string& text) {
    return createReader(std::vector<u8>(text.begin(), text.end()));
}

std::vector<u8> writeXML(io::IAttributes* attributes, bool header, const wchar_t* element) {
    CByteSink* sink = new CByteSink;
    io::IXMLWriter* writer = io::createXMLWriter(sink);
    io::IAttributesWriter* attributesWriter = io::createXMLAttributesWriter(writer, header, element);
    attributesWriter->write(attributes);
    delete attributesWriter;
    writer->drop();
    // Copied after both writers are gone, so whatever they output while closing is included, and
    // before the sink is released.
    std::vector<u8> bytes = sink->m_bytes;
    sink->drop();
    return bytes;
}

bool readXML(io::IAttributes* attributes, const std::vector<u8>& bytes, bool currentOnly, const wchar_t* element) {
    io::IQuarnXMLReader* reader = createReader(bytes);
    // Reading only the current element requires the reader to be standing on one already.
    if (currentOnly)
        reader->readToNextElement();
    io::IAttributesReader* attributesReader = io::createXMLAttributesReader(reader, currentOnly, element);
    const bool result = attributesReader->read(attributes);
    delete attributesReader;
    reader->drop();
    return result;
}

} // namespace attributesTest
