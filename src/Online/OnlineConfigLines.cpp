/*
 * Loads the configuration file and hands its "key: value" lines to the caller's visitor. Read only
 * fetches the bytes; Split applies the line rules and can be used on any text.
 */
#include "Online/OnlineConfigLines.h"

#include "Online/KestrelApi.h"

#include <vector>

namespace {
std::string withoutLeadingBlanks(const std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start);
}
} // namespace

void OnlineConfigLines::Split(const std::string& text,
                              const std::function<void(const std::string&, const std::string&)>& visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The carriage return goes before the empty test, so a blank line ending in "\r\n" also
        // stops the reading.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            return;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Blanks are removed before the cut and so do not use up the limit; blanks before the ':'
        // stay in the key.
        const std::string key = withoutLeadingBlanks(line.substr(0, colon)).substr(0, KEY_LIMIT);
        // Only the first ':' separates: "a: b:c" gives the value "b:c".
        const std::string value = withoutLeadingBlanks(line.substr(colon + 1)).substr(0, VALUE_LIMIT);
        visit(key, value);
    }
}

bool OnlineConfigLines::Read(const std::function<void(const std::string&, const std::string&)>& visit) {
    const int handle = KS_API_FILE_OPEN(FILE_NAME, "rb");
    if (!handle)
        return false;
    std::vector<char> bytes(FILE_LIMIT);
    const size_t count = KS_API_FILE_READ(bytes.data(), 1, bytes.size(), handle);
    KS_API_FILE_CLOSE(handle);
    Split(std::string(bytes.data(), count), visit);
    return true;
}
