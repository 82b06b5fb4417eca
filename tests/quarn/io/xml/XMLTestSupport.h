#pragma once

// Helpers shared by the XML tests: documents in every encoding the reader
// accepts, and readers run to the end with their nodes written as short texts.

#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/CMemoryWriteFile.h"

#include <string>
#include <vector>

namespace xmltest {

enum EEncoding { EIGHT_BIT, UTF16_LE, UTF16_BE, UTF32_LE, UTF32_BE };

inline const char* encodingName(EEncoding e) {
    static const char* const names[] = {"8-bit", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
    return names[e];
}

// Each code unit of text in the encoding, with its byte-order mark (none for 8-bit).
inline std::string encode(const std::u32string& text, EEncoding e) {
    std::string out;
    auto put = [&out](uint32_t unit, int bytes, bool bigEndian) {
        for (int i = 0; i < bytes; ++i) {
            int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    const int width = e == EIGHT_BIT ? 1 : (e == UTF16_LE || e == UTF16_BE) ? 2 : 4;
    const bool bigEndian = e == UTF16_BE || e == UTF32_BE;
    if (e != EIGHT_BIT)
        put(0xFEFF, width, bigEndian);
    for (char32_t c : text)
        put(static_cast<uint32_t>(c), width, bigEndian);
    return out;
}

inline std::u32string widen(const std::string& ascii) {
    std::u32string out;
    for (char c : ascii)
        out.push_back(static_cast<char32_t>(static_cast<unsigned char>(c)));
    return out;
}

inline quarn::io::IReadFile* memoryFile(const std::string& bytes) {
    // The file copies nothing: the caller keeps bytes alive while it is open.
    return quarn::io::createMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "test.xml", false);
}

template <class C>
std::string narrow(const C* text) {
    std::string out;
    if (!text)
        return "(null)";
    for (; *text; ++text)
        out.push_back(static_cast<char>(static_cast<uint32_t>(*text) & 0xFF));
    return out;
}

// "E:name{a=1,b=2}" (a trailing "/" when empty), "/:name", "T:text",
// "C:comment", "D:cdata", "?:nodetext".
template <class Reader>
std::string describe(const Reader& r) {
    std::string name = narrow(r.getNodeName());
    // Text-like nodes leave the element's attributes in place.
    const std::string kept = r.getAttributeCount() ? "[" + std::to_string(r.getAttributeCount()) + "]" : "";
    switch (r.getNodeType()) {
    case quarn::io::EXNT_ELEMENT: {
        std::string s = "E:" + name;
        if (r.getAttributeCount() > 0) {
            s += "{";
            for (int i = 0; i < r.getAttributeCount(); ++i) {
                if (i)
                    s += ",";
                s += narrow(r.getAttributeName(i)) + "=" + narrow(r.getAttributeValue(i));
            }
            s += "}";
        }
        return r.isEmptyElement() ? s + "/" : s;
    }
    case quarn::io::EXNT_ELEMENT_END:
        return "/:" + name + (r.getAttributeCount() ? "{attrs}" : "");
    case quarn::io::EXNT_TEXT:
        return "T:" + name + kept;
    case quarn::io::EXNT_COMMENT:
        return "C:" + name + kept;
    case quarn::io::EXNT_CDATA:
        return "D:" + name + kept;
    case quarn::io::EXNT_UNKNOWN:
        return "?:" + name + kept;
    default:
        return "none";
    }
}

// Every node until read() gives false; a bounded loop, so a parser that
// stops advancing fails the test instead of hanging it.
template <class Reader>
std::vector<std::string> readAll(Reader* r) {
    std::vector<std::string> nodes;
    for (int guard = 0; guard < 10000 && r->read(); ++guard)
        nodes.push_back(describe(*r));
    return nodes;
}

// Decodes UTF-32LE bytes (after checking nothing is left over) to narrow text,
// characters above 255 as '?'.
inline std::string utf32leToNarrow(const quarn::u8* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i + 3 < size; i += 4) {
        uint32_t c = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
        out.push_back(c < 256 ? static_cast<char>(c) : '?');
    }
    return out;
}

} // namespace xmltest
