#pragma once

namespace quarn {
namespace video {

// The display name of one value of an engine enumeration that has a name
// table (getStringsInternal). Values outside the table, the "no value" marker
// 255 among them, are named "unknown", so a value read from outside data can
// be printed without indexing past the table.
template <class E>
const char* getEnumName(E value) {
    const char* const* names = getStringsInternal(static_cast<const E*>(0));
    const long index = static_cast<long>(value);
    if (index < 0)
        return "unknown";
    for (long i = 0; names[i]; ++i)
        if (i == index)
            return names[i];
    return "unknown";
}

// The number of names in a table, found by walking to its closing null.
template <class E>
unsigned getEnumNameCount() {
    const char* const* names = getStringsInternal(static_cast<const E*>(0));
    unsigned count = 0;
    while (names[count])
        ++count;
    return count;
}

} // namespace video
} // namespace quarn
