#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvwriters {

typedef std::vector<std::pair<std::string, std::vector<unsigned char> > > ZipEntries;

// A zip archive of stored members in the given order: local headers and
// data, then the central directory and the end record (version 2.0, no
// extra fields, CRC-32 from zlib).
std::vector<unsigned char> writeStoredZip(const ZipEntries& entries);

} // namespace kvwriters
