#pragma once

#include "writers/ByteWriter.h"

#include <string>
#include <vector>

namespace kvwriters {

// The object library "gol.bin", big-endian: "GO", version 2, object count,
// one absolute offset per object, then the object records (id, component
// count, name, (type, shared) pairs, the component records).
class ObjectLibraryWriter {
public:
    struct SComponent {
        int type = 0;
        bool shared = true;
        // The record, in the type's layout (ComponentRecordWriter).
        std::vector<unsigned char> record;
    };
    struct SObject {
        int id = 0;
        std::string name;
        std::vector<SComponent> components;
    };

    void add(const SObject& object) { m_objects.push_back(object); }
    // reverseOffsets lists the offsets last object first.
    std::vector<unsigned char> build(bool reverseOffsets = false, int version = 2) const;

private:
    std::vector<SObject> m_objects;
};

} // namespace kvwriters
