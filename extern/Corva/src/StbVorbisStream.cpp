// stb_vorbis, compiled here once. Its stdio calls take a stream cursor where
// stdio takes a FILE; its malloc and free go to the allocation hooks; its
// public functions are renamed, since it declares them extern "C" and a
// program may hold a plain build of it beside ours. Seeks report their
// result truthfully: stb_vorbis detects the end of the stream by a failed
// seek. Its internal assert()s are compiled out: glibc's assert.h redefines
// the macro on every inclusion, and an assertion that stops the program must
// not be reachable from a damaged file.
// Two faults of stb_vorbis with damaged headers are kept away from it: the
// comment header is checked against its packet first (VorbisCommentCheck),
// and opening a stream has a memory budget, which also bounds its work.
// Its powers are capped below int's limit before it casts them.
#include "StbVorbisStream.h"

#include "VorbisCommentCheck.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/FileInterface.h"
#include "corva/StreamCursorInterface.h"

#include <alloca.h>
#include <assert.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>

namespace corva {
namespace stbv {

typedef StreamCursorInterface CorvaStbFile;

int corvaFgetc(CorvaStbFile* cursor) {
    if (!cursor)
        return -1;
    unsigned char byte = 0;
    return cursor->Read(&byte, 1) == 1 ? byte : -1;
}

size_t corvaFread(void* buffer, size_t size, size_t count, CorvaStbFile* cursor) {
    if (!cursor || size == 0 || size * count > 0x7FFFFFFF)
        return 0;
    const int bytes = cursor->Read(static_cast<unsigned char*>(buffer), static_cast<int>(size * count));
    return bytes > 0 ? static_cast<size_t>(bytes) / size : 0;
}

long corvaFtell(CorvaStbFile* cursor) { return cursor ? cursor->Tell() : -1; }

int corvaFseek(CorvaStbFile* cursor, long offset, int origin) {
    if (!cursor || offset > INT_MAX || offset < INT_MIN)
        return -1;
    const int from = origin == SEEK_END ? CFSO_END : origin == SEEK_CUR ? CFSO_CURRENT : CFSO_START;
    return cursor->Seek(static_cast<int>(offset), from) == 0 ? 0 : -1;
}

// stb_vorbis leaks the temporary lengths of a sparse codebook when the setup
// header that follows them is damaged. While a decoder opens, its blocks are
// recorded, so a failed open frees whatever stb_vorbis left behind.
typedef std::set<void*, std::less<void*>, SAllocator<void*>> BlockSet;
thread_local BlockSet* t_openBlocks = nullptr;
thread_local long long t_openBytes = 0;

// stb_vorbis computes sizes in int from header fields; a damaged header can
// make them negative or huge, which is refused as exhausted memory.
const long long MAX_BLOCK = 64ll << 20;
// A codebook's entries cost a few bits of header each, but stb_vorbis sorts
// and searches all of them while it opens: a 500-byte header could ask for
// 170 MiB and 20 s of work. Real streams need about 0.25 MiB to open.
const long long MAX_OPEN_BYTES = 16ll << 20;

void* corvaStbMalloc(long long size) {
    if (size <= 0 || size > MAX_BLOCK)
        return nullptr;
    if (t_openBlocks && t_openBytes + size > MAX_OPEN_BYTES) {
        t_openBytes = MAX_OPEN_BYTES + 1; // marks the refusal for Open
        return nullptr;
    }
    void* block = CorvaAlloc(static_cast<size_t>(size));
    if (block && t_openBlocks) {
        t_openBlocks->insert(block);
        t_openBytes += size;
    }
    return block;
}

void corvaStbFree(void* block) {
    if (block && t_openBlocks)
        t_openBlocks->erase(block);
    CorvaFree(block);
}

// stb_vorbis casts powers to int while it sizes a codebook's lookup table;
// a damaged header's dimensions overflow that. Its comparisons are against
// entry counts below 2^24, which a result capped at INT_MAX leaves as they are.
double corvaStbPow(double base, double exponent) {
    const double result = pow(base, exponent);
    return result > INT_MAX ? INT_MAX : result;
}

int corvaFclose(CorvaStbFile*) {
    CorvaAssertFailed("fclose", __LINE__, "Must not use this method\n");
    return 0;
}

} // namespace stbv
} // namespace corva

#define FILE CorvaStbFile
#define fgetc corvaFgetc
#define fread corvaFread
#define ftell corvaFtell
#define fseek corvaFseek
#define fclose corvaFclose
#define fopen(name, mode) static_cast<CorvaStbFile*>(nullptr)
#define malloc(size) corvaStbMalloc(static_cast<long long>(size))
#define free(pointer) corvaStbFree(pointer)
#define pow corvaStbPow
#define stb_vorbis_close corva_stb_vorbis_close
#define stb_vorbis_decode_filename corva_stb_vorbis_decode_filename
#define stb_vorbis_decode_frame_pushdata corva_stb_vorbis_decode_frame_pushdata
#define stb_vorbis_decode_memory corva_stb_vorbis_decode_memory
#define stb_vorbis_flush_pushdata corva_stb_vorbis_flush_pushdata
#define stb_vorbis_get_comment corva_stb_vorbis_get_comment
#define stb_vorbis_get_error corva_stb_vorbis_get_error
#define stb_vorbis_get_file_offset corva_stb_vorbis_get_file_offset
#define stb_vorbis_get_frame_float corva_stb_vorbis_get_frame_float
#define stb_vorbis_get_frame_short corva_stb_vorbis_get_frame_short
#define stb_vorbis_get_frame_short_interleaved corva_stb_vorbis_get_frame_short_interleaved
#define stb_vorbis_get_info corva_stb_vorbis_get_info
#define stb_vorbis_get_sample_offset corva_stb_vorbis_get_sample_offset
#define stb_vorbis_get_samples_float corva_stb_vorbis_get_samples_float
#define stb_vorbis_get_samples_float_interleaved corva_stb_vorbis_get_samples_float_interleaved
#define stb_vorbis_get_samples_short corva_stb_vorbis_get_samples_short
#define stb_vorbis_get_samples_short_interleaved corva_stb_vorbis_get_samples_short_interleaved
#define stb_vorbis_open_file corva_stb_vorbis_open_file
#define stb_vorbis_open_file_section corva_stb_vorbis_open_file_section
#define stb_vorbis_open_filename corva_stb_vorbis_open_filename
#define stb_vorbis_open_memory corva_stb_vorbis_open_memory
#define stb_vorbis_open_pushdata corva_stb_vorbis_open_pushdata
#define stb_vorbis_seek corva_stb_vorbis_seek
#define stb_vorbis_seek_frame corva_stb_vorbis_seek_frame
#define stb_vorbis_seek_start corva_stb_vorbis_seek_start
#define stb_vorbis_stream_length_in_samples corva_stb_vorbis_stream_length_in_samples
#define stb_vorbis_stream_length_in_seconds corva_stb_vorbis_stream_length_in_seconds

#pragma GCC diagnostic push
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define NDEBUG_CORVA_RESTORE
#ifndef NDEBUG
#undef NDEBUG_CORVA_RESTORE
#define NDEBUG
#endif
namespace corva {
namespace stbv {
#include <stb/stb_vorbis.h>
}
}
#ifndef NDEBUG_CORVA_RESTORE
#undef NDEBUG
#endif
#pragma GCC diagnostic pop

#undef FILE
#undef fgetc
#undef fread
#undef ftell
#undef fseek
#undef fclose
#undef fopen
#undef malloc
#undef free
#undef pow

namespace corva {

StbVorbisStream* StbVorbisStream::Open(StreamCursorInterface* stream, int& error) {
    error = 0;
    if (!VorbisCommentCheck::Accepts(stream)) {
        error = stbv::VORBIS_invalid_setup;
        return nullptr;
    }
    stbv::BlockSet blocks;
    stbv::t_openBlocks = &blocks;
    stbv::t_openBytes = 0;
    stbv::stb_vorbis* decoder = stbv::corva_stb_vorbis_open_file(stream, 0, &error, nullptr);
    stbv::t_openBlocks = nullptr;
    if (stbv::t_openBytes > stbv::MAX_OPEN_BYTES)
        CorvaLog(2, "Vorbis headers need more than %lld MiB to set up, stream refused\n", stbv::MAX_OPEN_BYTES >> 20);
    if (!decoder) {
        for (void* block : blocks)
            CorvaFree(block);
        return nullptr;
    }
    StbVorbisStream* result = CorvaNew<StbVorbisStream>(static_cast<void*>(decoder));
    if (!result)
        stbv::corva_stb_vorbis_close(decoder);
    return result;
}

StbVorbisStream::~StbVorbisStream() { stbv::corva_stb_vorbis_close(static_cast<stbv::stb_vorbis*>(m_decoder)); }

int StbVorbisStream::GetChannels() const {
    return stbv::corva_stb_vorbis_get_info(static_cast<stbv::stb_vorbis*>(m_decoder)).channels;
}

int StbVorbisStream::GetSampleRate() const {
    return static_cast<int>(stbv::corva_stb_vorbis_get_info(static_cast<stbv::stb_vorbis*>(m_decoder)).sample_rate);
}

unsigned StbVorbisStream::GetLengthInFrames() {
    return stbv::corva_stb_vorbis_stream_length_in_samples(static_cast<stbv::stb_vorbis*>(m_decoder));
}

int StbVorbisStream::GetSamplesShortInterleaved(int channels, short* buffer, int shorts) {
    return stbv::corva_stb_vorbis_get_samples_short_interleaved(static_cast<stbv::stb_vorbis*>(m_decoder), channels,
                                                                 buffer, shorts);
}

bool StbVorbisStream::SeekStart() {
    return stbv::corva_stb_vorbis_seek_start(static_cast<stbv::stb_vorbis*>(m_decoder)) != 0;
}

} // namespace corva
