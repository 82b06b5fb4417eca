#include "CReadFile.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/core/Printer.h"
#include "quarn/core/quarnAssert.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace quarn {
namespace io {

CReadFile::CReadFile(const char* fileName, bool restoreStartBytes)
    : m_size(0), m_name(fileName ? fileName : ""), m_restoreStartBytes(restoreStartBytes), m_mapBase(0), m_mapLength(0),
      m_mapTried(false) {
    openFile();
    if (m_restoreStartBytes && m_size < 4)
        m_restoreStartBytes = false;
}

CReadFile::CReadFile(const char* fileName, const char* resolvedPath, bool restoreStartBytes)
    : m_size(0), m_name(fileName ? fileName : ""), m_restoreStartBytes(restoreStartBytes), m_mapBase(0), m_mapLength(0),
      m_mapTried(false) {
    adoptHandle(CFileSystem::openResolved(resolvedPath, "rb", restoreStartBytes));
    if (m_restoreStartBytes && m_size < 4)
        m_restoreStartBytes = false;
}

void CReadFile::openFile() {
    if (m_name.empty()) {
        m_handle.reset();
        return;
    }
    adoptHandle(CFileSystem::open(m_name.c_str(), "rb"));
    if (m_handle)
        m_restoreStartBytes = m_handle->isMarked();
}

void CReadFile::adoptHandle(const CFilePtr& handle) {
    m_handle = handle;
    m_size = 0;
    if (!m_handle)
        return;
    std::FILE* stream = m_handle->getStream();
    std::fseek(stream, 0, SEEK_END);
    m_size = std::ftell(stream);
    if (m_size < 0)
        m_size = 0;
    std::fseek(stream, 0, SEEK_SET);
}

u8 CReadFile::restoreStartByte(u8 value, long position) {
    return static_cast<u8>(value ^ static_cast<u8>(0xA5 + 0x3B * position));
}

int CReadFile::read(void* buffer, unsigned int count) {
    if (!m_handle || !buffer)
        return 0;
    const long position = getPos();
    const size_t got = std::fread(buffer, 1, count, m_handle->getStream());
    if (m_restoreStartBytes && position >= 0 && position <= 3) {
        u8* bytes = static_cast<u8*>(buffer);
        for (long i = 0; position + i < 4 && i < static_cast<long>(got); ++i)
            bytes[i] = restoreStartByte(bytes[i], position + i);
    }
    return static_cast<int>(got);
}

CReadFile::~CReadFile() {
    if (m_mapBase)
        munmap(m_mapBase, m_mapLength);
}

const u8* CReadFile::mappedBytes(long offset, size_t count) const {
    if (!m_handle || offset < 0 || count == 0)
        return 0;
    if (m_restoreStartBytes && offset < 4)
        return 0;
    // The size now, not at open or at mapping: pages past the end of a file
    // fault when touched.
    const int descriptor = fileno(m_handle->getStream());
    struct stat status;
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return 0;
    const unsigned long long size = static_cast<unsigned long long>(status.st_size);
    const unsigned long long start = static_cast<unsigned long long>(offset);
    if (start > size || count > size - start)
        return 0;
    // A file above a sixteenth of the address space (256 MiB in 32 bits)
    // is not mapped, so that its mapping never starves the heap.
    if (!m_mapTried && size <= static_cast<unsigned long long>(SIZE_MAX / 16)) {
        m_mapTried = true;
        void* base = mmap(0, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, descriptor, 0);
        if (base != MAP_FAILED) {
            m_mapBase = base;
            m_mapLength = static_cast<size_t>(size);
        }
    }
    // A file grown since it was mapped is read past the mapping.
    if (!m_mapBase || start > m_mapLength || count > m_mapLength - start)
        return 0;
    return static_cast<const u8*>(m_mapBase) + offset;
}

namespace {

// The mapped range a thread is reading under useMappedBytes. Plain data with
// no constructor, so that the signal handler can read it at any moment.
struct SMappedFaultGuard {
    const char* volatile begin;
    const char* volatile end;
    volatile bool active;
    sigjmp_buf jump;
};

thread_local SMappedFaultGuard t_mappedGuard;
struct sigaction s_previousBusAction;

// A bus error inside the guarded range jumps back to useMappedBytes. Any
// other is not ours: the handler before ours is put back, and returning runs
// the faulting access again under it. SA_NODEFER leaves the signal unblocked
// in the handler, so the jump needs no signal mask restored.
void onBusError(int, siginfo_t* info, void*) {
    SMappedFaultGuard& guard = t_mappedGuard;
    const char* address = static_cast<const char*>(info->si_addr);
    if (guard.active && address >= guard.begin && address < guard.end) {
        guard.active = false;
        siglongjmp(guard.jump, 1);
    }
    sigaction(SIGBUS, &s_previousBusAction, 0);
}

void installBusErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &s_previousBusAction);
    });
}

// Kept apart from its caller, so that nothing of the caller's lives across
// the jump.
__attribute__((noinline)) CReadFile::E_MAPPED_USE runGuarded(const u8* bytes, size_t count, CReadFile::MappedUse use,
                                                            void* context) {
    SMappedFaultGuard& guard = t_mappedGuard;
    QUARN_ASSERT(!guard.active);
    guard.begin = reinterpret_cast<const char*>(bytes);
    guard.end = reinterpret_cast<const char*>(bytes) + count;
    if (sigsetjmp(guard.jump, 0) != 0)
        return CReadFile::EMU_FAULTED;
    guard.active = true;
    const bool done = use(bytes, count, context);
    guard.active = false;
    return done ? CReadFile::EMU_DONE : CReadFile::EMU_REFUSED;
}

} // namespace

CReadFile::E_MAPPED_USE CReadFile::useMappedBytes(long offset, size_t count, MappedUse use, void* context) const {
    const u8* bytes = mappedBytes(offset, count);
    if (!bytes || !use)
        return EMU_UNMAPPED;
    installBusErrorHandler();
    const E_MAPPED_USE result = runGuarded(bytes, count, use, context);
    if (result == EMU_FAULTED)
        os::Printer::log("File changed or failed on disk while it was read", m_name.c_str(), ELL_ERROR);
    return result;
}

bool CReadFile::readAsync(void* buffer, unsigned int count, ReadAsyncCallback callback, void* userData) {
    return readAsync(buffer, count, getPos(), callback, userData);
}

// Reads at once and reports through the callback, as the memory files do:
// the callers wait for the callback before they use the bytes.
bool CReadFile::readAsync(void* buffer, unsigned int count, long offset, ReadAsyncCallback callback, void* userData) {
    if (!m_handle)
        return false;
    int got = 0;
    if (seek(offset, false))
        got = read(buffer, count);
    if (callback)
        callback(got, got == 0 ? 1 : 0, this, userData);
    return true;
}

bool CReadFile::seek(long offset, bool relative) {
    if (!m_handle)
        return false;
    return std::fseek(m_handle->getStream(), offset, relative ? SEEK_CUR : SEEK_SET) == 0;
}

long CReadFile::getPos() const {
    if (!m_handle)
        return 0;
    return std::ftell(m_handle->getStream());
}

const char* CReadFile::getFullPath() const {
    return m_handle ? m_handle->getPath().c_str() : "";
}

IReadFile* CReadFile::clone(bool keepPosition) {
    if (!m_handle)
        return 0;
    CReadFile* copy = new CReadFile(m_name.c_str(), m_handle->getPath().c_str(), m_restoreStartBytes);
    if (!copy->isOpen()) {
        copy->drop();
        return 0;
    }
    if (keepPosition)
        copy->seek(getPos(), false);
    return copy;
}

IReadFile* createReadFile(const char* fileName) {
    CReadFile* file = new CReadFile(fileName, false);
    if (file->isOpen())
        return file;
    file->drop();
    return 0;
}

} // namespace io
} // namespace quarn
