/*
 * Keeps the "/pps/" objects in memory and serves them through calls shaped like POSIX file access.
 * The platform side publishes texts by path, while the program opens a path, gets a descriptor and
 * reads or writes the whole text through it. Objects and open descriptors live in one store under
 * one mutex. A descriptor refers to its object by path, so either can go away without the other.
 */
#include "platform/pps.h"

#include <fcntl.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "PlatformInternal.h"

namespace kvplatform {
namespace detail {
namespace {

struct SObject {
    std::string text;
    std::function<void()> readHook;
};

struct SOpenFile {
    std::string path;
    int accessMode = O_RDONLY;
};

struct SStore {
    std::recursive_mutex mutex;
    std::map<std::string, SObject> objects;
    std::map<int, SOpenFile> files;
    // Starts above the standard streams' 0 to 2 and is not set back by resetPps, so a descriptor
    // from before a reset fails with EBADF instead of meaning a newer file.
    int nextFd = 3;
};

// Built on first use, so the order in which static objects of different files are constructed does
// not matter.
SStore& store() {
    static SStore s_store;
    return s_store;
}

} // namespace

void ppsPublish(const std::string& path, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    // Creates the object when it is new; an existing one keeps its read hook.
    store().objects[path].text = text;
}

void ppsRemove(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    store().objects.erase(path);
}

// The object must exist already: a hook for an unknown path is dropped.
void ppsSetReadHook(const std::string& path, std::function<void()> hook) {
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    auto found = store().objects.find(path);
    if (found != store().objects.end())
        found->second.readHook = std::move(hook);
}

void resetPps() {
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    store().objects.clear();
    store().files.clear();
}

} // namespace detail
} // namespace kvplatform

using kvplatform::detail::store;

extern "C" {

int pps_open(const char* path, int flags) {
    if (!path || std::strncmp(path, "/pps/", 5) != 0) {
        errno = ENOENT;
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    if (store().objects.count(path) == 0) {
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        store().objects[path];
    }
    int fd = store().nextFd++;
    // Masking leaves the bare access mode that read and write compare with: O_RDWR | O_CREAT is
    // stored as O_RDWR.
    store().files[fd] = {path, flags & O_ACCMODE};
    return fd;
}

ssize_t pps_read(int fd, void* buffer, size_t size) {
    std::string path;
    std::function<void()> hook;
    {
        std::lock_guard<std::recursive_mutex> lock(store().mutex);
        auto file = store().files.find(fd);
        if (file == store().files.end() || file->second.accessMode == O_WRONLY || !buffer) {
            errno = EBADF;
            return -1;
        }
        path = file->second.path;
        auto object = store().objects.find(path);
        if (object != store().objects.end())
            hook = object->second.readHook;
    }
    // The publisher brings the object up to date; it takes its own locks.
    if (hook)
        hook();
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    // Looked up again, because the hook ran without the lock and may have changed or removed the
    // object.
    auto object = store().objects.find(path);
    if (object == store().objects.end())
        return 0; // the object went away: nothing to read
    // No read position is kept, so a read starts at the first byte: with a text of 10 bytes, a
    // size of 4 returns the first 4.
    size_t length = std::min(size, object->second.text.size());
    std::memcpy(buffer, object->second.text.data(), length);
    return static_cast<ssize_t>(length);
}

ssize_t pps_write(int fd, const void* buffer, size_t size) {
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    auto file = store().files.find(fd);
    if (file == store().files.end() || file->second.accessMode == O_RDONLY || (!buffer && size)) {
        errno = EBADF;
        return -1;
    }
    // Replaces the text instead of appending, and creates the object anew, without a hook, if it
    // was removed while open.
    store().objects[file->second.path].text.assign(static_cast<const char*>(buffer), size);
    return static_cast<ssize_t>(size);
}

int pps_close(int fd) {
    std::lock_guard<std::recursive_mutex> lock(store().mutex);
    if (store().files.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

} // extern "C"
