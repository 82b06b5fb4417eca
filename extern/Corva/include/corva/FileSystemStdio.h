#pragma once

#include "corva/FileSystemInterface.h"

namespace corva {

// The file system over C stdio: installs the stdio I/O table.
class FileSystemStdio : public FileSystemInterface {
public:
    FileSystemStdio();
};

} // namespace corva
