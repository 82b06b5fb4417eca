#pragma once

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"

// The engine's file objects for code outside the file system: each returns a
// new object the caller drops, or null when it cannot be made.
namespace quarn {
namespace io {

// A disk file below the data or save roots, resolved by CFileSystem::open.
IReadFile* createReadFile(const char* fileName);
// A disk write file (appending, or emptied first).
IWriteFile* createWriteFile(const char* fileName, bool append);
// A read file over a memory block (a null block gives an empty file); with
// deleteWhenDropped the file owns the block, which came from operator new.
IReadFile* createMemoryReadFile(const void* memory, long size, const char* fileName, bool deleteWhenDropped);
// A window of the given size onto the file's current position, reading through its own clone.
IReadFile* createLimitReadFile(const char* name, IReadFile* underlying, long size);
// The member of that name (case and folders ignored) of the zip archive the
// file holds, from the archive's start; null when it is not an archive or
// has no such member.
IReadFile* createZipMemberReadFile(IReadFile* archive, const char* memberName);

} // namespace io
} // namespace quarn
