#pragma once

#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
namespace core {
class quaternion;
} // namespace core
} // namespace quarn

// The binary stream of saved games. Values are stored in the processor's byte
// order, each scalar aligned to its own size counted from the start of the
// file; strings use a one- or two-byte length. A file of any length streams
// through one 128 KB buffer: writing uses it as two 64 KB halves and hands the
// first half to the file whenever the cursor passes the middle; reading
// refills once a read needs more than is left, keeping the unread bytes.
//
// Failure is sticky and never silent: a file that cannot be opened (GetMode 0),
// a short write, a string too long to store, or a read beyond the data sets
// HasError. Reads beyond the data return zeros and stay inside the buffer.
//
// Writing goes to NAME.tmp in the save directory; Close (or the destructor)
// renames it over NAME only when every write succeeded, so an interrupted or
// failed save never replaces a good file.
//
// A saved game ends with a seal (WriteSeal): the CRC-32 of every byte before
// it, then the mark "KVS1". CheckSeal tells a sealed file whose bytes are
// intact from a damaged one, and both from a file without a seal.
class RTSStream {
public:
    enum MODE { MODE_NONE = 0, MODE_READ = 1, MODE_WRITE = 2 };
    enum { BUFFER_SIZE = 0x20000, HALF_SIZE = 0x10000, MAX_STRING = 32767 };
    enum E_SEAL { SEAL_NONE = 0, SEAL_INTACT = 1, SEAL_BROKEN = 2 };
    // "KVS1" in the file; the seal is the checksum and this mark.
    static const quarn::u32 SEAL_MARK = 0x3153564B;
    enum { SEAL_SIZE = 8 };

    // MODE_READ opens the file through the game file system; any other mode writes.
    RTSStream(MODE mode, const char* fileName);
    // Reads from, or writes to, a file the caller opened (a memory file):
    // the stream holds a reference until Close. Writing puts nothing in
    // place (no temporary, no rename). A null file gives GetMode 0 and the
    // error.
    explicit RTSStream(quarn::io::IReadFile* file);
    explicit RTSStream(quarn::io::IWriteFile* file);
    ~RTSStream();
    RTSStream(const RTSStream&) = delete;
    RTSStream& operator=(const RTSStream&) = delete;

    // 1 when reading, 2 when writing, 0 when no file opened.
    int GetMode() const;
    bool HasError() const { return m_error; }
    // For readers of a section whose content they refused: the stream stays in
    // error, so nothing after the section is read as if it were in step.
    void SetError() { m_error = true; }
    // Read mode: whether every byte of the file has been read (refilling
    // first when the buffer is used up). Write mode: false.
    bool AtEndOfData();
    // Write mode: writes what is left and puts the file in place; true when the
    // whole save reached its file. Read mode: releases the file. Idempotent.
    bool Close();

    // Write mode: aligns to 4, then writes the CRC-32 of every byte of the
    // stream so far and the seal mark. The last thing a saved game writes.
    void WriteSeal();
    // What the last SEAL_SIZE bytes of a whole file say of it.
    static E_SEAL CheckSeal(const quarn::u8* data, size_t size);
    // The CRC-32 the seal holds for these bytes.
    static quarn::u32 Checksum(const quarn::u8* data, size_t size);

    // Moves the cursor to the next multiple of n (n >= 2); writing, hands out
    // the first half when the cursor passed the middle.
    void align(unsigned int n);
    // n bytes (at most 65536) to read or write at the cursor until Unlock.
    // Never null: a short read gets zeros, a larger block scratch room that
    // is dropped (both set the error).
    quarn::u8* Lock(unsigned int n);
    void Unlock();
    // Writing: hands out the first half once past the middle, or everything
    // when final. Reading: refills once past the middle.
    void flush(bool final);

    // Scalars whose size is the same on every build. long, unsigned long (so
    // size_t and this build's int64_t) and wchar_t are 8 or 4 bytes here but
    // 4 or 2 elsewhere: a save would change layout. 64-bit values go as long long.
    template <class T, class = void>
    struct IsSaveScalar : std::false_type {};
    template <class T>
    struct IsSaveScalar<T, typename std::enable_if<std::is_arithmetic<T>::value>::type>
        : std::integral_constant<bool, std::is_same<T, bool>::value || std::is_same<T, char>::value ||
                                           std::is_same<T, signed char>::value ||
                                           std::is_same<T, unsigned char>::value || std::is_same<T, short>::value ||
                                           std::is_same<T, unsigned short>::value || std::is_same<T, int>::value ||
                                           std::is_same<T, unsigned int>::value ||
                                           std::is_same<T, long long>::value ||
                                           std::is_same<T, unsigned long long>::value ||
                                           std::is_same<T, float>::value || std::is_same<T, double>::value> {};
    template <class T>
    struct IsSaveScalar<T, typename std::enable_if<std::is_enum<T>::value>::type>
        : IsSaveScalar<typename std::underlying_type<T>::type> {};
    template <class T>
    using EnableIfScalar = typename std::enable_if<IsSaveScalar<T>::value, RTSStream&>::type;
    template <class T>
    using EnableIfOtherScalar = typename std::enable_if<
        (std::is_arithmetic<T>::value || std::is_enum<T>::value) && !IsSaveScalar<T>::value, RTSStream&>::type;

    // Refused at compile time: see IsSaveScalar.
    template <class T>
    EnableIfOtherScalar<T> operator<<(T value) = delete;
    template <class T>
    EnableIfOtherScalar<T> operator>>(T& value) = delete;

    // One check on the fast path: the limits fold in the mode, the half mark
    // and the end of the data, so everything else (hand-over, refill, errors)
    // is the out-of-line path. Both paths end in one store of the cursor,
    // which lets a loop of reads or writes keep it in a register.
    template <class T>
    EnableIfScalar<T> operator<<(T value) {
        static_assert((sizeof(T) & (sizeof(T) - 1)) == 0 && sizeof(T) <= 8, "scalars align to their size");
        quarn::u8* at = alignedCursor<sizeof(T)>();
        quarn::u8* next;
        if (__builtin_expect(at < m_writeLimit, 1)) {
            std::memcpy(at, &value, sizeof(T));
            next = at + sizeof(T);
        } else {
            quarn::u64 bits = 0;
            std::memcpy(&bits, &value, sizeof(T));
            next = writeScalarSlow(bits, sizeof(T));
        }
        m_cursor = next;
        return *this;
    }
    template <class T>
    EnableIfScalar<T> operator>>(T& value) {
        static_assert((sizeof(T) & (sizeof(T) - 1)) == 0 && sizeof(T) <= 8, "scalars align to their size");
        quarn::u8* at = alignedCursor<sizeof(T)>();
        quarn::u8* next;
        T read;
        if (__builtin_expect(m_readLimit - at >= long(sizeof(T)), 1)) {
            std::memcpy(&read, at, sizeof(T));
            next = at + sizeof(T);
        } else {
            const SSlowRead slow = readScalarSlow(sizeof(T));
            std::memcpy(&read, &slow.bits, sizeof(T));
            next = slow.cursor;
        }
        m_cursor = next;
        value = read;
        return *this;
    }

    // Vectors and quaternions, component by component as 4-byte floats.
    RTSStream& operator<<(const quarn::core::vector2d<float>& v) { return *this << v.X << v.Y; }
    RTSStream& operator<<(const quarn::core::vector3d<float>& v) { return *this << v.X << v.Y << v.Z; }
    RTSStream& operator>>(quarn::core::vector2d<float>& v) { return *this >> v.X >> v.Y; }
    RTSStream& operator>>(quarn::core::vector3d<float>& v) { return *this >> v.X >> v.Y >> v.Z; }
    template <class Q>
    typename std::enable_if<std::is_same<Q, quarn::core::quaternion>::value, RTSStream&>::type
    operator<<(const Q& q) {
        return *this << q.X << q.Y << q.Z << q.W;
    }
    template <class Q>
    typename std::enable_if<std::is_same<Q, quarn::core::quaternion>::value, RTSStream&>::type operator>>(Q& q) {
        return *this >> q.X >> q.Y >> q.Z >> q.W;
    }

    // Null and "" are both stored as the single byte 0.
    RTSStream& operator<<(const char* text);
    RTSStream& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    RTSStream& operator<<(const std::string& text);
    RTSStream& operator<<(const quarn::core::stringc& text);
    // Frees the array the pointer holds (delete[]), then reads a new one, or
    // null for an empty string.
    RTSStream& operator>>(char*& text);
    RTSStream& operator>>(const char*& text);
    RTSStream& operator>>(std::string& text);
    RTSStream& operator>>(quarn::core::stringc& text);

private:
    // The cursor moved up to a multiple of N. begin is 16-byte aligned, so
    // aligning the address aligns the file offset. In a saved layout most
    // scalars follow one of their size or larger and are aligned already:
    // that case is a branch, which the processor predicts per call site,
    // instead of arithmetic that every read of a run would wait for.
    template <unsigned int N>
    quarn::u8* alignedCursor() const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(m_cursor);
        if (N == 1 || __builtin_expect((address & (N - 1)) == 0, 1))
            return m_cursor;
        uintptr_t aligned = (address + (N - 1)) & ~uintptr_t(N - 1);
        // Keeps the branch: folded into a conditional move, the rounding
        // would sit on the chain of every read again.
        asm volatile("" : "+r"(aligned));
        return reinterpret_cast<quarn::u8*>(aligned);
    }

    // The full rules for a scalar: alignment, hand-over or refill past the
    // half mark, and the errors. The value travels as the low bytes of a
    // word (machine order), so that the caller's variable needs no address,
    // and the new cursor comes back too: the inline caller stores it itself,
    // so a loop of reads keeps the cursor in a register on every path.
    struct SSlowRead {
        quarn::u64 bits;
        quarn::u8* cursor;
    };
    quarn::u8* writeScalarSlow(quarn::u64 bits, unsigned int size);
    SSlowRead readScalarSlow(unsigned int size);
    // Recomputes m_readLimit after the data or the end of input changed.
    void updateReadLimit();
    // Read mode: moves the unread bytes down and fills the buffer behind them.
    void refill();
    // Zeros the value and records a read beyond the data.
    void readFailed(void* value, unsigned int size);
    void writeString(const char* text, size_t length);
    // Length of the next string and whether it could be read.
    unsigned int readStringLength();
    bool pastHalf() const { return m_cursor >= m_halfMark; }
    void finishWrite();
    // Hands bytes to the write file, keeping the running checksum.
    bool writeOut(const quarn::u8* data, size_t n);
    void initBuffer();
    // Read mode: the first buffer's worth of the file.
    void fillFirst();
    RTSStream(bool writing, quarn::io::IReadFile* readFile, quarn::io::IWriteFile* writeFile);

    quarn::u32 m_lockLength;
    quarn::u8* m_rawBuffer;
    quarn::u8* m_begin;
    quarn::u8* m_cursor;
    quarn::u8* m_halfMark;
    quarn::io::IReadFile* m_readFile;
    quarn::io::IWriteFile* m_writeFile;
    bool m_endOfInput;

    // Read mode: end of the bytes that came from the file.
    quarn::u8* m_validEnd;
    // A scalar read may take the fast path when it ends at or before this:
    // the end of the data in read mode, begin in write mode. A scalar write may when it starts below m_writeLimit:
    // the half mark in write mode, begin in read mode.
    const quarn::u8* m_readLimit;
    const quarn::u8* m_writeLimit;
    // Zeros handed out by Lock when a read asks for more than is left.
    std::vector<quarn::u8> m_scratch;
    bool m_lockedScratch;
    // Between a Lock and its Unlock.
    bool m_locked;
    bool m_writing;
    bool m_error;
    bool m_closed;
    quarn::core::stringc m_fileName;
    // Bytes handed to the file, to check what reached it.
    unsigned long long m_bytesWritten;
    // CRC-32 of the bytes handed to the file.
    quarn::u32 m_checksum;
    // A file the caller opened: nothing to commit on Close.
    bool m_external;
};
