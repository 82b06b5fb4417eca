#pragma once

// Helpers of the attribute tests: a collection holder, a texture manager
// stand-in over real textures (made without a driver), and byte sinks and sources
// for the XML writer and reader.

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/ITexture.h"

#include <map>
#include <string>
#include <vector>

namespace attributesTest {

using namespace quarn;

typedef boost::intrusive_ptr<video::ITexture> TexturePtr;
typedef boost::intrusive_ptr<video::CLight> LightPtr;

// Like the texture manager: textures are registered under their own name and
// remember, by identifier, the file they came from (their registered name in
// the text form). Paths "load" only when listed in m_files.
class CTestTextureResolver : public io::IAttributeTextureResolver {
public:
    core::stringc getRegisteredTextureName(const video::ITexture* texture) const override;
    core::stringc getTextureName(const video::ITexture* texture) const override;
    TexturePtr getTexture(const c8* path, const c8* name) override;

    // Registers the texture under its own name, loaded from path.
    void add(const TexturePtr& texture, const std::string& path);

    std::map<const video::ITexture*, std::string> m_names;
    std::map<std::string, TexturePtr> m_byName;
    std::vector<std::string> m_files;
    std::vector<std::pair<std::string, std::string> > m_requests;
};

// A holder that drops the collection at the end of the scope.
struct SAttributes {
    explicit SAttributes(io::IAttributeTextureResolver* resolver = 0) : p(io::createAttributes(resolver)) {}
    ~SAttributes() { p->drop(); }
    io::IAttributes* operator->() const { return p; }
    io::IAttributes* p;
};

// Collects what the XML writer writes.
class CByteSink : public io::IWriteFile {
public:
    int write(const void* buffer, unsigned int count) override;
    void flush() override {}
    bool seek(long, bool) override { return false; }
    long getPos() const override { return (long)m_bytes.size(); }
    const char* getFileName() const override { return "sink"; }
    const char* getFullPath() const override { return "sink"; }

    // The UTF-32 little-endian content as wide text (a byte-order mark stays in).
    std::wstring text() const;

    std::vector<u8> m_bytes;
};

// A wide XML reader over bytes (8-bit text, or UTF-32 with its mark).
io::IQuarnXMLReader* createReader(const std::vector<u8>& bytes);
io::IQuarnXMLReader* createReader(const std::string& text);

// Writes the collection with the attribute writer and returns the bytes.
std::vector<u8> writeXML(io::IAttributes* attributes, bool header = false, const wchar_t* element = 0);
// Reads bytes into the collection with the attribute reader.
bool readXML(io::IAttributes* attributes, const std::vector<u8>& bytes, bool currentOnly = false,
             const wchar_t* element = 0);

} // namespace attributesTest
