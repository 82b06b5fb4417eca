// Our zip member read (from an archive in memory, and from an archive file
// through the file system) beside a raw zlib inflate and libdeflate with its
// CRC on the same bytes, and mounting a 10,000-member archive beside reading
// that archive file whole.

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/CFileSystem.h"
#include "CMemoryReadFile.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "CZipReader.h"
#include "quarn/io/CZipWriter.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::io;

namespace {

const size_t kMemberSize = 4 * 1024 * 1024;

// Text-like bytes that deflate to roughly a third of their size.
std::vector<u8> sampleData(size_t size) {
    static const char* const words[] = {"unit ", "tank ", "move ", "attack ", "base ", "harvest ", "ore ", "\n"};
    std::vector<u8> data;
    data.reserve(size);
    u32 seed = 12345;
    while (data.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const char* word = words[(seed >> 16) & 7];
        for (const char* c = word; *c && data.size() < size; ++c)
            data.push_back(static_cast<u8>(*c));
        if ((seed >> 8) & 1)
            data.push_back(static_cast<u8>('0' + (seed >> 20) % 10));
    }
    data.resize(size);
    return data;
}

std::vector<u8> rawDeflate(const std::vector<u8>& data) {
    z_stream stream = z_stream();
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<u8> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void putU16(std::vector<u8>* out, u32 v) {
    out->push_back(static_cast<u8>(v));
    out->push_back(static_cast<u8>(v >> 8));
}
void putU32(std::vector<u8>* out, u32 v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

struct SDeflatedArchive {
    std::vector<u8> plain;
    std::vector<u8> compressed;
    std::vector<u8> archive; // one local header and the member; the reader needs no more

    SDeflatedArchive() : plain(sampleData(kMemberSize)), compressed(rawDeflate(plain)) {
        const std::string name = "big.txt";
        putU32(&archive, 0x04034b50);
        putU16(&archive, 20);
        putU16(&archive, 0);
        putU16(&archive, 8);
        putU16(&archive, 0);
        putU16(&archive, 0);
        putU32(&archive, static_cast<u32>(crc32(crc32(0L, Z_NULL, 0), plain.data(), static_cast<uInt>(plain.size()))));
        putU32(&archive, static_cast<u32>(compressed.size()));
        putU32(&archive, static_cast<u32>(plain.size()));
        putU16(&archive, static_cast<u32>(name.size()));
        putU16(&archive, 0);
        archive.insert(archive.end(), name.begin(), name.end());
        archive.insert(archive.end(), compressed.begin(), compressed.end());
    }
};

const SDeflatedArchive& deflatedArchive() {
    static SDeflatedArchive archive;
    return archive;
}

// Each round opens the member and reads it whole.
template <class Open>
void readMemberRounds(benchmark::State& state, Open open) {
    std::vector<u8> out(kMemberSize);
    for (auto _ : state) {
        IReadFile* member = open();
        if (!member) {
            state.SkipWithError("member did not open");
            break;
        }
        benchmark::DoNotOptimize(member->read(out.data(), static_cast<unsigned int>(out.size())));
        member->drop();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMemberSize));
}

void BM_ZipReaderDeflatedMember(benchmark::State& state) {
    const SDeflatedArchive& zip = deflatedArchive();
    IReadFile* file = createMemoryReadFile(zip.archive.data(), static_cast<long>(zip.archive.size()), "bench.zip", false);
    CZipReader* reader = new CZipReader(file, true, true, 0);
    file->drop();
    readMemberRounds(state, [reader] { return reader->openFile("big.txt"); });
    reader->drop();
}
BENCHMARK(BM_ZipReaderDeflatedMember)->Unit(benchmark::kMillisecond);

void BM_RawInflateBaseline(benchmark::State& state) {
    const SDeflatedArchive& zip = deflatedArchive();
    std::vector<u8> out(kMemberSize);
    for (auto _ : state) {
        z_stream stream = z_stream();
        stream.next_in = const_cast<Bytef*>(zip.compressed.data());
        stream.avail_in = static_cast<uInt>(zip.compressed.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        inflateInit2(&stream, -MAX_WBITS);
        benchmark::DoNotOptimize(inflate(&stream, Z_FINISH));
        inflateEnd(&stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMemberSize));
}
BENCHMARK(BM_RawInflateBaseline)->Unit(benchmark::kMillisecond);

// The anchor: libdeflate's whole-buffer decode and its CRC, output reused.
void BM_LibdeflateBaseline(benchmark::State& state) {
    const SDeflatedArchive& zip = deflatedArchive();
    std::vector<u8> out(kMemberSize);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        benchmark::DoNotOptimize(libdeflate_deflate_decompress(inflater, zip.compressed.data(), zip.compressed.size(),
                                                               out.data(), out.size(), 0));
        benchmark::DoNotOptimize(libdeflate_crc32(0, out.data(), out.size()));
    }
    libdeflate_free_decompressor(inflater);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMemberSize));
}
BENCHMARK(BM_LibdeflateBaseline)->Unit(benchmark::kMillisecond);

// A scratch folder with the two data roots holding a 10,000-member archive
// written by our own writer; the working directory moves there for the run.
class CMountFixture {
public:
    CMountFixture() {
        char pattern[] = "/tmp/quarn-io-bench-XXXXXX";
        m_root = mkdtemp(pattern) ? pattern : "";
        if (m_root.empty() || chdir(m_root.c_str()) != 0)
            return;
        mkdir("app", 0755);
        mkdir("app/native", 0755);
        mkdir("app/native/data", 0755);
        mkdir("data", 0755);
        CMemoryWriteFile* memory = new CMemoryWriteFile(1 << 20);
        CZipWriter* writer = new CZipWriter(memory);
        char name[64];
        for (int i = 0; i < 10000; ++i) {
            std::snprintf(name, sizeof(name), "units/unit%05d.xml", i);
            const std::string body = std::string("<unit id=\"") + name + "\"/>";
            writer->addNewFile(name, body.data(), static_cast<u32>(body.size()));
        }
        writer->drop();
        std::FILE* out = std::fopen("app/native/data/many.zip", "wb");
        if (out) {
            std::fwrite(memory->getBuffer(), 1, memory->getBufferSize(), out);
            std::fclose(out);
            m_ready = true;
        }
        memory->drop();
        const std::vector<u8>& big = deflatedArchive().archive;
        out = std::fopen("app/native/data/big.zip", "wb");
        if (!out || std::fwrite(big.data(), 1, big.size(), out) != big.size())
            m_ready = false;
        if (out)
            std::fclose(out);
    }
    ~CMountFixture() {
        if (!m_root.empty())
            std::system(("rm -rf " + m_root).c_str());
    }
    bool ready() const { return m_ready; }

private:
    std::string m_root;
    bool m_ready = false;
};

CMountFixture& mountFixture() {
    static CMountFixture fixture;
    return fixture;
}

// A file system with the large member's archive mounted from the data root;
// null, with the benchmark skipped, when it cannot be.
CFileSystem* mountBigArchive(benchmark::State& state) {
    if (!mountFixture().ready()) {
        state.SkipWithError("fixture not written");
        return 0;
    }
    CFileSystem* fs = new CFileSystem();
    fs->grab();
    if (!fs->addZipFileArchive("big.zip")) {
        state.SkipWithError("mount failed");
        fs->drop();
        return 0;
    }
    return fs;
}

// The deflated member as the game reads it: its archive a file below the
// data root, mounted in the file system, the member opened by name and read
// whole. The anchor is BM_LibdeflateBaseline (also run alone, in a program
// of its own, with --benchmark_filter).
void BM_FileSystemDeflatedMember(benchmark::State& state) {
    CFileSystem* fs = mountBigArchive(state);
    if (!fs)
        return;
    readMemberRounds(state, [fs] { return fs->createAndOpenFile("big.txt"); });
    fs->drop();
}
BENCHMARK(BM_FileSystemDeflatedMember)->Unit(benchmark::kMillisecond);

// The same member taken where it lies, as the resource file manager takes a
// member that is all in memory (a view of its bytes, no copy out); its last
// byte is read so that nothing of the open can be left out. Beside
// BM_FileSystemDeflatedMember, the difference is the copy into the caller's
// buffer that a read makes.
void BM_FileSystemDeflatedMemberInPlace(benchmark::State& state) {
    CFileSystem* fs = mountBigArchive(state);
    if (!fs)
        return;
    for (auto _ : state) {
        IReadFile* member = fs->createAndOpenFile("big.txt");
        const u8* bytes = member ? static_cast<const u8*>(member->getBuffer()) : 0;
        if (!bytes || !member->isAllInMemory() || member->getSize() != static_cast<long>(kMemberSize)) {
            state.SkipWithError("member is not in memory");
            if (member)
                member->drop();
            break;
        }
        benchmark::DoNotOptimize(bytes[kMemberSize - 1]);
        member->drop();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kMemberSize));
    fs->drop();
}
BENCHMARK(BM_FileSystemDeflatedMemberInPlace)->Unit(benchmark::kMillisecond);

void BM_MountTenThousandMembers(benchmark::State& state) {
    if (!mountFixture().ready()) {
        state.SkipWithError("fixture not written");
        return;
    }
    CFileSystem* fs = new CFileSystem();
    fs->grab();
    for (auto _ : state) {
        if (!fs->addZipFileArchive("many.zip")) {
            state.SkipWithError("mount failed");
            break;
        }
        fs->removeFileArchive("many.zip");
    }
    fs->drop();
}
BENCHMARK(BM_MountTenThousandMembers)->Unit(benchmark::kMillisecond);

void BM_ReadArchiveFileBaseline(benchmark::State& state) {
    if (!mountFixture().ready()) {
        state.SkipWithError("fixture not written");
        return;
    }
    std::vector<u8> buffer(8 << 20);
    for (auto _ : state) {
        std::FILE* in = std::fopen("app/native/data//many.zip", "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), in));
        std::fclose(in);
    }
}
BENCHMARK(BM_ReadArchiveFileBaseline)->Unit(benchmark::kMillisecond);

// The anchor for mounting: the archive read whole, then every local header
// walked from memory into a sorted list of names and data offsets.
void BM_ParseHeadersFromMemoryBaseline(benchmark::State& state) {
    if (!mountFixture().ready()) {
        state.SkipWithError("fixture not written");
        return;
    }
    std::vector<u8> buffer(8 << 20);
    struct SMember {
        std::string name;
        size_t offset;
        bool operator<(const SMember& o) const { return name < o.name; }
    };
    for (auto _ : state) {
        std::FILE* in = std::fopen("app/native/data/many.zip", "rb");
        const size_t size = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
        std::vector<SMember> members;
        size_t at = 0;
        while (at + 30 <= size && buffer[at] == 'P' && buffer[at + 1] == 'K' && buffer[at + 2] == 3) {
            const u8* h = &buffer[at];
            const size_t compressed = h[18] | (h[19] << 8) | (h[20] << 16) | (static_cast<size_t>(h[21]) << 24);
            const size_t nameLength = h[26] | (h[27] << 8);
            const size_t extraLength = h[28] | (h[29] << 8);
            const size_t data = at + 30 + nameLength + extraLength;
            if (data + compressed > size)
                break;
            members.push_back(SMember{std::string(reinterpret_cast<const char*>(h + 30), nameLength), data});
            at = data + compressed;
        }
        std::sort(members.begin(), members.end());
        benchmark::DoNotOptimize(members.data());
    }
}
BENCHMARK(BM_ParseHeadersFromMemoryBaseline)->Unit(benchmark::kMillisecond);

} // namespace
