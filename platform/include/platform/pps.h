#pragma once

// Persistent publish/subscribe objects: small named texts below "/pps/".
// Every read returns the whole current text of the object from its start,
// every write replaces it. Objects live in this process.

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// flags as for open(2): O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT to make a
// missing object. A descriptor (0 or more) or -1 with errno set.
int pps_open(const char* path, int flags);
ssize_t pps_read(int fd, void* buffer, size_t size);
ssize_t pps_write(int fd, const void* buffer, size_t size);
int pps_close(int fd);

#ifdef __cplusplus
}
#endif
