#pragma once

#include "writers/ByteWriter.h"

#include <string>

namespace kvwriters {

// Component records, big-endian, written from their published layouts.
struct SBaseRecord {
    int id = 0;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    unsigned char visible = 1;
};

struct STriggerRecord {
    int id = 0;
    float position[3] = {0, 0, 0};
    float size[3] = {1, 1, 1};
    int kind = 0;
    bool active = true;
    std::string script;
    std::string watched;
    int perEntity = 0;
    bool once = false;
    int delay = -1;
};

// A face of a procedural body: its type and its colour, red green blue alpha.
struct SFace {
    int type = 0;
    unsigned char rgba[4] = {0, 0, 0, 255};
};

// Type 18.
struct SCylinderRecord {
    float radius = 1, height = 1;
    bool closed = true;
    SFace top, bottom;
    int sectors = 8, sectorsDrawn = 8;
    int sectorsType = 0;
    unsigned char even[4] = {0, 0, 0, 255}, odd[4] = {0, 0, 0, 255};
};

class ComponentRecordWriter {
public:
    // A string: 16-bit big-endian byte count, then the bytes.
    static void text(ByteWriter& w, const std::string& s);
    // Type 0, 41 bytes.
    static void base(ByteWriter& w, const SBaseRecord& r);
    // Types 1, 11, 12, 15, 19: one string.
    static void string(ByteWriter& w, const std::string& s) { text(w, s); }
    // Type 2, 10 bytes.
    static void visibility(ByteWriter& w, bool exempt, int device, int layer);
    // Type 3.
    static void trigger(ByteWriter& w, const STriggerRecord& r);
    // Type 4, 25 bytes.
    static void wayPoint(ByteWriter& w, int id, float x, float y, float z, int next, bool base, int team);
    // Type 5.
    static void cameraWayPoint(ByteWriter& w, int id, float x, float y, float z, int next, int target,
                               const std::string& name, int duration, int value);
    // Type 6.
    static void animated(ByteWriter& w, const std::string& file, const std::string& animation, float speed, bool loop);
    // Type 9, 8 bytes.
    static void entityProps(ByteWriter& w, float health, int player);
    // Type 16, 60 bytes: sizes, then six faces of (type, colour r g b a).
    static void box(ByteWriter& w, float sx, float sy, float sz, int faceType, const unsigned char rgba[4]);
    // Type 16 with a type and colour of its own for each face, face 0 first.
    static void box(ByteWriter& w, float sx, float sy, float sz, const SFace faces[6]);
    // Type 17, 16 bytes.
    static void plane(ByteWriter& w, float sx, float sy, const SFace& face);
    // Type 18, 45 bytes.
    static void cylinder(ByteWriter& w, const SCylinderRecord& r);
    // Type 23: the effect's name, the id of the object it links to (0 for
    // none) and whether it shows at start.
    static void effect(ByteWriter& w, const std::string& name, int value = 0, bool flag = false);
    // Type 22.
    static void terrainHeader(ByteWriter& w, int width, int height, int playWidth, int playHeight, float tile,
                              const std::string& name);
    // Type 28: the count, then count points of six floats and two flags
    // (a negative count writes no points).
    static void cover(ByteWriter& w, int count);
};

} // namespace kvwriters
