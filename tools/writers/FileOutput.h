#pragma once

#include <string>
#include <vector>

namespace kvwriters {

// Writes a whole file, making the folders above it; false on any error.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes);
bool writeFile(const std::string& path, const std::string& text);

} // namespace kvwriters
