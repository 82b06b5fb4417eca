#pragma once

#include "corva/FileSystemInterface.h"

namespace corva {

// The file system over C stdio: installs the stdio I/O table.
class FileSystemStdio : public FileSystemInterface {
public:
    FileSystemStdio();

    // The stdio mode text of an access mode; empty for any other value.
    static const char* GetModeText(CorvaFileAccessMode mode);
};

} // namespace corva
