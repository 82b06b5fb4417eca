#include "Application/Data/RTSStream.h"

#include "Application/Data/PlayerFileCommit.h"
#include "Application/Log/CGameLog.h"

#include "Quarn/Io/CCustomFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/core/quarnAssert.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

using quarn::u32;
using quarn::u64;
using quarn::u8;

// Buffer layout: begin is 16-byte aligned and begin + k always holds a byte
// whose file offset is congruent to k modulo 16, so aligning an address also
// aligns the file offset. Writing: every operation that moves the cursor
// leaves it below the half mark, which keeps any scalar or Lock of up to
// 64 KB inside the buffer. Reading: the cursor runs up to the end of the
// data, and a read that needs more than is left refills first, moving down
// only the bytes not yet read (a few for scalars), so the file's bytes are
// copied once; afterwards at least 128 KB - 15 bytes lie ahead of it.

RTSStream::RTSStream(MODE mode, const char* fileName)
    : m_lockLength(0),
      m_rawBuffer(nullptr),
      m_begin(nullptr),
      m_cursor(nullptr),
      m_halfMark(nullptr),
      m_readFile(nullptr),
      m_writeFile(nullptr),
      m_endOfInput(true),
      m_validEnd(nullptr),
      m_readLimit(nullptr),
      m_writeLimit(nullptr),
      m_lockedScratch(false),
      m_locked(false),
      m_writing(mode != MODE_READ),
      m_error(false),
      m_closed(false),
      m_fileName(fileName ? fileName : ""),
      m_bytesWritten(0),
      m_checksum(0),
      m_external(false) {
    initBuffer();
    if (!fileName || !*fileName || !g_FileSystem) {
        m_error = true;
        CGameLog::error("save stream: no file name");
        return;
    }
    if (!m_writing) {
        m_readFile = g_FileSystem->createAndOpenFile(fileName);
        if (m_readFile)
            fillFirst();
    } else {
        quarn::core::stringc temporary = m_fileName + ".tmp";
        m_writeFile = g_FileSystem->createAndWriteFile(temporary.c_str(), false);
        m_endOfInput = m_writeFile == nullptr;
    }
    if (!m_readFile && !m_writeFile) {
        m_error = true;
        CGameLog::error("save stream: cannot open: %s", fileName);
    }
}

RTSStream::RTSStream(quarn::io::IReadFile* file) : RTSStream(false, file, nullptr) {}

RTSStream::RTSStream(quarn::io::IWriteFile* file) : RTSStream(true, nullptr, file) {}

RTSStream::RTSStream(bool writing, quarn::io::IReadFile* readFile, quarn::io::IWriteFile* writeFile)
    : m_lockLength(0), m_rawBuffer(nullptr), m_begin(nullptr), m_cursor(nullptr), m_halfMark(nullptr),
      m_readFile(readFile), m_writeFile(writeFile), m_endOfInput(true), m_validEnd(nullptr), m_readLimit(nullptr),
      m_writeLimit(nullptr), m_lockedScratch(false), m_locked(false), m_writing(writing), m_error(false),
      m_closed(false), m_fileName(readFile ? readFile->getFileName() : writeFile ? writeFile->getFileName() : ""),
      m_bytesWritten(0), m_checksum(0), m_external(true) {
    initBuffer();
    if (!m_readFile && !m_writeFile) {
        m_error = true;
        CGameLog::error("save stream: no file given");
        return;
    }
    if (m_writeFile) {
        m_writeFile->grab();
        m_endOfInput = false;
        return;
    }
    m_readFile->grab();
    fillFirst();
}

void RTSStream::fillFirst() {
    int got = m_readFile->read(m_begin, BUFFER_SIZE);
    if (got < 0)
        got = 0;
    m_validEnd = m_begin + got;
    m_endOfInput = got < BUFFER_SIZE;
    updateReadLimit();
}

void RTSStream::initBuffer() {
    // begin on a cache line: the file's blocks are copied into whole lines.
    m_rawBuffer = new u8[BUFFER_SIZE + 64]();
    uintptr_t address = reinterpret_cast<uintptr_t>(m_rawBuffer);
    m_begin = m_rawBuffer + ((64 - address % 64) % 64);
    m_cursor = m_begin;
    m_halfMark = m_begin + HALF_SIZE;
    m_validEnd = m_begin;
    m_writeLimit = m_writing ? m_halfMark : m_begin;
    updateReadLimit();
}

RTSStream::~RTSStream() {
    Close();
    delete[] m_rawBuffer;
}

int RTSStream::GetMode() const {
    if (m_readFile)
        return MODE_READ;
    if (m_writeFile)
        return MODE_WRITE;
    return MODE_NONE;
}

bool RTSStream::Close() {
    if (m_closed)
        return !m_error;
    m_closed = true;
    if (m_writing)
        finishWrite();
    if (m_readFile) {
        m_readFile->drop();
        m_readFile = nullptr;
    }
    return !m_error;
}

void RTSStream::finishWrite() {
    flush(true);
    if (!m_writeFile)
        return;
    m_writeFile->flush();
    if (m_external) {
        m_writeFile->drop();
        m_writeFile = nullptr;
        return;
    }
    // The temporary's full path is the one below the save directory.
    quarn::core::stringc temporary = m_writeFile->getFullPath();
    m_writeFile->drop();
    m_writeFile = nullptr;
    if (m_error) {
        std::remove(temporary.c_str());
        CGameLog::error("save stream: save failed, old file kept: %s", m_fileName.c_str());
        return;
    }
    if (!CommitPlayerFile(temporary, m_bytesWritten)) {
        m_error = true;
        CGameLog::error("save stream: save failed, old file kept: %s", m_fileName.c_str());
    }
}

void RTSStream::align(unsigned int n) {
    if (n >= 2) {
        uintptr_t offset = uintptr_t(m_cursor - m_begin);
        uintptr_t aligned = (offset + n - 1) / n * n;
        // The buffer end is a multiple of 16, so aligning never passes it.
        if (aligned <= BUFFER_SIZE)
            m_cursor = m_begin + aligned;
    }
    // Reads refill when they need the bytes.
    if (m_writing && pastHalf())
        flush(false);
}

u8* RTSStream::Lock(unsigned int n) {
    // Every saved class pairs its Lock with an Unlock before the next value.
    QUARN_ASSERT(!m_locked);
    m_locked = true;
    if (m_writing && pastHalf())
        flush(false);
    m_lockedScratch = false;
    m_lockLength = n;
    size_t left = m_validEnd > m_cursor ? size_t(m_validEnd - m_cursor) : 0;
    if (!m_writing && n > left) {
        refill();
        left = m_validEnd > m_cursor ? size_t(m_validEnd - m_cursor) : 0;
    }
    const bool tooLarge = n > HALF_SIZE;
    if (!tooLarge && (m_writing || n <= left))
        return m_cursor;

    // A block the buffer cannot take, or a read beyond the data: the caller
    // gets scratch room of its size (what is left of the data, then zeros)
    // and the stream records the failure.
    m_error = true;
    if (tooLarge)
        CGameLog::error("save stream: block larger than 64 KB");
    m_scratch.assign(n, 0);
    if (!m_writing && !tooLarge)
        std::memcpy(m_scratch.data(), m_cursor, left);
    m_lockedScratch = true;
    return m_scratch.data();
}

void RTSStream::Unlock() {
    QUARN_ASSERT(m_locked);
    m_locked = false;
    if (m_lockedScratch) {
        // Reading: the data is used up. Writing: the block is dropped.
        if (!m_writing && m_validEnd > m_cursor)
            m_cursor = m_validEnd;
    } else {
        m_cursor += m_lockLength;
    }
    m_lockLength = 0;
    m_lockedScratch = false;
    if (m_writing && pastHalf())
        flush(false);
}

void RTSStream::flush(bool final) {
    if (m_writing) {
        if (final) {
            size_t n = size_t(m_cursor - m_begin);
            if (n > 0 && !writeOut(m_begin, n))
                m_error = true;
            m_cursor = m_begin;
        } else if (pastHalf()) {
            if (!writeOut(m_begin, HALF_SIZE))
                m_error = true;
            std::memmove(m_begin, m_halfMark, HALF_SIZE);
            m_cursor -= HALF_SIZE;
        }
        return;
    }
    if (pastHalf())
        refill();
}

bool RTSStream::writeOut(const u8* data, size_t n) {
    m_checksum = u32(crc32(m_checksum, data, unsigned(n)));
    m_bytesWritten += n;
    return m_writeFile && m_writeFile->write(data, unsigned(n)) == int(n);
}

void RTSStream::WriteSeal() {
    if (!m_writing) {
        m_error = true;
        return;
    }
    align(4);
    const u32 checksum = u32(crc32(m_checksum, m_begin, unsigned(m_cursor - m_begin)));
    *this << checksum << SEAL_MARK;
}

u32 RTSStream::Checksum(const u8* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as an unsigned int: long files go in pieces.
    while (size > 0) {
        const unsigned piece = unsigned(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return u32(crc);
}

RTSStream::E_SEAL RTSStream::CheckSeal(const u8* data, size_t size) {
    if (!data || size < SEAL_SIZE || size % 4 != 0)
        return SEAL_NONE;
    u32 checksum = 0, mark = 0;
    std::memcpy(&checksum, data + size - SEAL_SIZE, 4);
    std::memcpy(&mark, data + size - 4, 4);
    if (mark != SEAL_MARK)
        return SEAL_NONE;
    return Checksum(data, size - SEAL_SIZE) == checksum ? SEAL_INTACT : SEAL_BROKEN;
}

void RTSStream::refill() {
    if (m_endOfInput || !m_readFile)
        return;
    // While input remains the buffer is full, so what is left ends at its end.
    size_t k = size_t(m_cursor - m_begin) % 16;
    size_t remaining = m_validEnd > m_cursor ? size_t(m_validEnd - m_cursor) : 0;
    std::memmove(m_begin + k, m_cursor, remaining);
    size_t wanted = BUFFER_SIZE - k - remaining;
    int got = m_readFile->read(m_begin + k + remaining, unsigned(wanted));
    if (got < 0)
        got = 0;
    m_cursor = m_begin + k;
    m_validEnd = m_begin + k + remaining + got;
    if (size_t(got) < wanted)
        m_endOfInput = true;
    updateReadLimit();
}

bool RTSStream::AtEndOfData() {
    if (m_writing)
        return false;
    if (m_cursor >= m_validEnd)
        refill();
    return m_cursor >= m_validEnd;
}

void RTSStream::updateReadLimit() {
    // Reads past the data take the slow path, which refills while input remains.
    m_readLimit = m_writing ? m_begin : m_validEnd;
}

u8* RTSStream::writeScalarSlow(u64 bits, unsigned int size) {
    if (!m_writing) {
        m_error = true;
        return m_cursor;
    }
    align(size);
    std::memcpy(m_cursor, &bits, size);
    return m_cursor + size;
}

RTSStream::SSlowRead RTSStream::readScalarSlow(unsigned int size) {
    SSlowRead read = {0, nullptr};
    align(size);
    if (!m_writing && m_validEnd - m_cursor < long(size))
        refill();
    if (m_writing || m_validEnd - m_cursor < long(size)) {
        readFailed(&read.bits, size);
    } else {
        std::memcpy(&read.bits, m_cursor, size);
        m_cursor += size;
    }
    read.cursor = m_cursor;
    return read;
}

void RTSStream::readFailed(void* value, unsigned int size) {
    m_error = true;
    std::memset(value, 0, size);
    if (m_validEnd > m_cursor)
        m_cursor = m_validEnd;
}

void RTSStream::writeString(const char* text, size_t length) {
    if (length > MAX_STRING) {
        // Stored as empty so that the rest of the file still parses.
        m_error = true;
        CGameLog::error("save stream: string too long to store");
        length = 0;
    }
    if (length == 0) {
        *this << u8(0);
        return;
    }
    if (length < 128) {
        *this << u8(length);
    } else {
        *this << u8(0x80 + (length >> 8)) << u8(length & 0xFF);
    }
    u8* out = Lock(unsigned(length + 1));
    std::memcpy(out, text, length);
    out[length] = 0;
    Unlock();
}

RTSStream& RTSStream::operator<<(const char* text) {
    writeString(text, text ? std::strlen(text) : 0);
    return *this;
}

RTSStream& RTSStream::operator<<(const std::string& text) {
    // Characters after an embedded zero would not survive the char-pointer form.
    writeString(text.c_str(), std::strlen(text.c_str()));
    return *this;
}

RTSStream& RTSStream::operator<<(const quarn::core::stringc& text) {
    writeString(text.c_str(), std::strlen(text.c_str()));
    return *this;
}

unsigned int RTSStream::readStringLength() {
    u8 first = 0;
    *this >> first;
    if (first < 0x80)
        return first;
    u8 second = 0;
    *this >> second;
    return (unsigned(first & 0x7F) << 8) | second;
}

RTSStream& RTSStream::operator>>(char*& text) {
    delete[] text;
    text = nullptr;
    unsigned int length = readStringLength();
    if (length == 0)
        return *this;
    const u8* in = Lock(length + 1);
    text = new char[length + 1];
    std::memcpy(text, in, length);
    text[length] = 0;  // whatever the file holds there
    Unlock();
    return *this;
}

RTSStream& RTSStream::operator>>(const char*& text) {
    char* owned = const_cast<char*>(text);
    *this >> owned;
    text = owned;
    return *this;
}

RTSStream& RTSStream::operator>>(std::string& text) {
    char* owned = nullptr;
    *this >> owned;
    text = owned ? owned : "";
    delete[] owned;
    return *this;
}

RTSStream& RTSStream::operator>>(quarn::core::stringc& text) {
    char* owned = nullptr;
    *this >> owned;
    text = owned ? owned : "";
    delete[] owned;
    return *this;
}
