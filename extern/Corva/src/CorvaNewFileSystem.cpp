// Until a host brings a file system of its own, the library opens plain
// files through stdio. A host's definition replaces this weak one.
#include "corva/FileSystemStdio.h"

namespace corva {

__attribute__((weak)) FileSystemInterface* CorvaNewFileSystem() { return CorvaNew<FileSystemStdio>(); }

} // namespace corva
