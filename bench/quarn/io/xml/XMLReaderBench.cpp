// Our pull readers (8-bit and wide) beside pugixml, RapidXML (8-bit and wide)
// and TinyXML on the same 10 MB attribute-style document, in one run so that
// the ratios hold on a loaded machine. Each contender starts from the
// document's 8-bit bytes, takes its own copy (ours and pugixml copy while
// loading; RapidXML parses destructively, so it gets a fresh copy, widened for
// its wide form) and walks every element: the first character of its name and
// of every attribute name and value.
//
// The argument picks the heap: 0 "cold" maps every block of a megabyte or more
// afresh and returns freed memory, so each parse pays the first-touch page
// faults of its buffers; 1 "warm" keeps freed memory in the heap, so the
// buffers of the previous iteration are reused (blocks above 32 MB are mapped
// afresh in both).

#include "quarn/io/xml/IQuarnXMLReader.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>
#ifdef KV_HAVE_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef KV_HAVE_RAPIDXML
#include <rapidxml/rapidxml.hpp>
#endif

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string& document() {
    static std::string doc;
    if (doc.empty()) {
        doc = "<?xml version=\"1.0\"?>\n<attributes>\n";
        char line[256];
        for (int group = 0; doc.size() < 10u * 1024 * 1024; ++group) {
            std::snprintf(line, sizeof(line), "\t<group name=\"group%d\">\n", group);
            doc += line;
            for (int i = 0; i < 50; ++i) {
                std::snprintf(line, sizeof(line),
                              "\t\t<float name=\"value%d\" value=\"%d.%d\" range=\"[0.0, 1.0]\" desc=\"a &amp; b\" />\n",
                              i, group, i);
                doc += line;
            }
            doc += "\t</group>\n";
        }
        doc += "</attributes>\n";
    }
    return doc;
}

void setHeapMode(const benchmark::State& state) {
    if (state.range(0) == 0) {
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    } else {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    }
}

size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct SPeak {
    size_t baseline = 0;
    size_t peak = 0;
    void sample() {
        const size_t now = heapInUse() - baseline;
        peak = now > peak ? now : peak;
    }
};

void finish(benchmark::State& state, const SPeak& heap) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document().size()));
    state.counters["peak_heap_MB"] = static_cast<double>(heap.peak) / (1024.0 * 1024.0);
}

class CBufferCallBack : public quarn::io::IFileReadCallBack {
public:
    explicit CBufferCallBack(const std::string& data) : m_data(data) {}
    int read(void* buffer, int sizeToRead) override {
        size_t count = static_cast<size_t>(sizeToRead) < m_data.size() ? static_cast<size_t>(sizeToRead) : m_data.size();
        std::memcpy(buffer, m_data.data(), count);
        return static_cast<int>(count);
    }
    long getSize() override { return static_cast<long>(m_data.size()); }

private:
    const std::string& m_data;
};

template <class Reader>
size_t walkQuarn(Reader* reader, SPeak& heap) {
    size_t sum = 0;
    while (reader->read()) {
        if (reader->getNodeType() != quarn::io::EXNT_ELEMENT)
            continue;
        sum += static_cast<size_t>(reader->getNodeName()[0]);
        const int count = reader->getAttributeCount();
        for (int i = 0; i < count; ++i)
            sum += static_cast<size_t>(reader->getAttributeName(i)[0] + reader->getAttributeValue(i)[0]);
        if ((sum & 0xFFF) == 0)
            heap.sample();
    }
    heap.sample();
    return sum;
}

template <class Reader>
void runQuarn(benchmark::State& state, Reader* (*create)(quarn::io::IFileReadCallBack*)) {
    setHeapMode(state);
    const std::string& doc = document();
    SPeak heap;
    for (auto _ : state) {
        heap.baseline = heapInUse();
        Reader* reader = create(new CBufferCallBack(doc));
        benchmark::DoNotOptimize(walkQuarn(reader, heap));
        reader->drop();
    }
    finish(state, heap);
}

void BM_QuarnReaderUTF8(benchmark::State& state) {
    runQuarn<quarn::io::IQuarnXMLReaderUTF8>(state, &quarn::io::createIXMLReaderUTF8);
}
void BM_QuarnReaderWide(benchmark::State& state) {
    runQuarn<quarn::io::IQuarnXMLReader>(state, &quarn::io::createIXMLReader);
}

#ifdef KV_HAVE_PUGIXML
void BM_PugiXML(benchmark::State& state) {
    setHeapMode(state);
    const std::string& doc = document();
    SPeak heap;
    for (auto _ : state) {
        heap.baseline = heapInUse();
        pugi::xml_document xml;
        xml.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8);
        size_t sum = 0;
        pugi::xml_node node = xml.first_child();
        while (node) {
            if (node.type() == pugi::node_element) {
                sum += static_cast<size_t>(node.name()[0]);
                for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                    sum += static_cast<size_t>(a.name()[0] + a.value()[0]);
            }
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && !node.next_sibling())
                node = node.parent() == xml ? pugi::xml_node() : node.parent();
            if (node)
                node = node.next_sibling();
        }
        benchmark::DoNotOptimize(sum);
        heap.sample();
    }
    finish(state, heap);
}
#endif

#ifdef KV_HAVE_RAPIDXML
template <class Ch>
size_t walkRapid(rapidxml::xml_document<Ch>& xml) {
    size_t sum = 0;
    rapidxml::xml_node<Ch>* node = xml.first_node();
    while (node) {
        if (node->type() == rapidxml::node_element) {
            sum += static_cast<size_t>(node->name()[0]);
            for (rapidxml::xml_attribute<Ch>* a = node->first_attribute(); a; a = a->next_attribute())
                sum += static_cast<size_t>(a->name()[0] + a->value()[0]);
        }
        if (node->first_node()) {
            node = node->first_node();
            continue;
        }
        while (node && !node->next_sibling())
            node = node->parent() == &xml ? 0 : node->parent();
        if (node)
            node = node->next_sibling();
    }
    return sum;
}

// RapidXML parses destructively: every iteration copies (and for the wide
// form widens) the document into a buffer of its own, as our readers do. The
// warm run reuses one buffer, which would otherwise be mapped afresh each time
// in its wide form (40 MB).
template <class Ch>
void runRapid(benchmark::State& state) {
    setHeapMode(state);
    const std::string& doc = document();
    SPeak heap;
    std::vector<Ch> reused(state.range(0) ? doc.size() + 1 : 0);
    for (auto _ : state) {
        heap.baseline = heapInUse();
        std::vector<Ch> fresh(state.range(0) ? 0 : doc.size() + 1);
        std::vector<Ch>& text = state.range(0) ? reused : fresh;
        text[doc.size()] = 0;
        for (size_t i = 0; i < doc.size(); ++i)
            text[i] = static_cast<Ch>(static_cast<unsigned char>(doc[i]));
        rapidxml::xml_document<Ch> xml;
        xml.template parse<rapidxml::parse_default>(text.data());
        benchmark::DoNotOptimize(walkRapid(xml));
        heap.sample();
    }
    finish(state, heap);
}

void BM_RapidXML(benchmark::State& state) { runRapid<char>(state); }
void BM_RapidXMLWide(benchmark::State& state) { runRapid<wchar_t>(state); }
#endif

void BM_TinyXML(benchmark::State& state) {
    setHeapMode(state);
    const std::string& doc = document();
    SPeak heap;
    for (auto _ : state) {
        heap.baseline = heapInUse();
        TiXmlDocument xml;
        xml.Parse(doc.c_str(), 0, TIXML_ENCODING_UTF8);
        size_t sum = 0;
        TiXmlNode* node = xml.RootElement();
        while (node) {
            if (TiXmlElement* e = node->ToElement()) {
                sum += static_cast<size_t>(e->Value()[0]);
                for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
                    sum += static_cast<size_t>(a->Name()[0] + a->Value()[0]);
            }
            if (node->FirstChild()) {
                node = node->FirstChild();
                continue;
            }
            while (node && !node->NextSibling())
                node = node->Parent() == &xml ? 0 : node->Parent();
            if (node)
                node = node->NextSibling();
        }
        benchmark::DoNotOptimize(sum);
        heap.sample();
    }
    finish(state, heap);
}

} // namespace

#define KV_XML_BENCH(fn) BENCHMARK(fn)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)

KV_XML_BENCH(BM_QuarnReaderUTF8);
KV_XML_BENCH(BM_QuarnReaderWide);
#ifdef KV_HAVE_PUGIXML
KV_XML_BENCH(BM_PugiXML);
#endif
#ifdef KV_HAVE_RAPIDXML
KV_XML_BENCH(BM_RapidXML);
KV_XML_BENCH(BM_RapidXMLWide);
#endif
KV_XML_BENCH(BM_TinyXML);
