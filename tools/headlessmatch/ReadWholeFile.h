#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a file; false, with a log line naming the file, when it
// cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
