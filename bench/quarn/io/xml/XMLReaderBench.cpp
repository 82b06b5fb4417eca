// Our pull reader beside TinyXML on the same 10 MB attribute-style document:
// throughput of a full walk (every element and attribute touched) and the
// heap held at the peak of each parse.

#include "quarn/io/IQuarnXMLReader.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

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

size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template <class Reader>
size_t walk(Reader* reader, size_t baseline, size_t& peak) {
    size_t sum = 0;
    while (reader->read()) {
        if (reader->getNodeType() != quarn::io::EXNT_ELEMENT)
            continue;
        sum += reader->getNodeName()[0];
        for (int i = 0; i < reader->getAttributeCount(); ++i)
            sum += reader->getAttributeValue(i)[0];
        if ((sum & 0xFFF) == 0) {
            size_t now = heapInUse() - baseline;
            peak = now > peak ? now : peak;
        }
    }
    size_t now = heapInUse() - baseline;
    peak = now > peak ? now : peak;
    return sum;
}

template <class Reader>
void runQuarn(benchmark::State& state, Reader* (*create)(quarn::io::IFileReadCallBack*)) {
    const std::string& doc = document();
    size_t peak = 0;
    for (auto _ : state) {
        const size_t baseline = heapInUse();
        Reader* reader = create(new CBufferCallBack(doc));
        benchmark::DoNotOptimize(walk(reader, baseline, peak));
        reader->drop();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

void BM_QuarnReaderUTF8(benchmark::State& state) {
    runQuarn<quarn::io::IQuarnXMLReaderUTF8>(state, &quarn::io::createIXMLReaderUTF8);
}
void BM_QuarnReaderWide(benchmark::State& state) {
    runQuarn<quarn::io::IQuarnXMLReader>(state, &quarn::io::createIXMLReader);
}

void BM_TinyXML(benchmark::State& state) {
    const std::string& doc = document();
    size_t peak = 0;
    for (auto _ : state) {
        const size_t baseline = heapInUse();
        TiXmlDocument xml;
        xml.Parse(doc.c_str(), 0, TIXML_ENCODING_UTF8);
        size_t sum = 0;
        // Walk the tree the way the pull reader is walked: every element and attribute.
        TiXmlNode* node = xml.RootElement();
        while (node) {
            if (TiXmlElement* e = node->ToElement()) {
                sum += e->Value()[0];
                for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
                    sum += a->Value()[0];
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
        size_t now = heapInUse() - baseline;
        peak = now > peak ? now : peak;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_QuarnReaderUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarnReaderWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXML)->Unit(benchmark::kMillisecond);
