#pragma once

// The "key: value" lines of the online configuration file "oconf.bar" (in
// the data folder), as the lobby's readers see them: line by line up to the
// first empty line, a trailing carriage return removed, the key before the
// first ':' and the value after it, both without leading blanks, keys cut
// to 31 and values to 255 characters. The file is read up to 64 KiB.

#include <functional>
#include <string>

namespace OnlineConfigLines {
constexpr const char* FILE_NAME = "oconf.bar";
constexpr size_t KEY_LIMIT = 31;
constexpr size_t VALUE_LIMIT = 255;
constexpr size_t FILE_LIMIT = 64 * 1024;

// Calls the visitor for each line with a ':'; false when the file is missing.
bool Read(const std::function<void(const std::string& key, const std::string& value)>& visit);
// Splits on the given lines' rules (the file's text, for tests and Read).
void Split(const std::string& text,
           const std::function<void(const std::string& key, const std::string& value)>& visit);
} // namespace OnlineConfigLines
