/*
 * Stands in for box, plane and cylinder nodes so a test can check what was asked of them without
 * drawing anything. A shared template implements the common node calls over whichever interface it
 * is given, and the three concrete classes add their own shape calls. Text goes through one
 * formatter into a single list per node, so common and shape calls keep their relative order.
 * Rotation, visibility, render layer and reference changes leave no text and show only in fields.
 */
#pragma once

#include "Gameplay/Core/Components/IGeometryNodes.h"

#include <cstdio>
#include <string>
#include <vector>

// Procedural nodes for tests: each call is written down as text, in order
// ("size 1 2 3", "face 0 type 4", "colour 0 ff102030", "id 7", ...). The
// references a game object takes are counted, not freed.
template <class TNode> class RecordingGeometryNode : public TNode {
public:
    void Grab() override { ++references; }
    void Drop() override { --references; }
    void SetID(int id) override { Note("id %d", id); }
    void SetPosition(const quarn::core::vector3df& p) override {
        position = p;
        Note("position %g %g %g", p.X, p.Y, p.Z);
    }
    quarn::core::vector3df GetPosition() const override { return position; }
    void SetRotation(const quarn::core::quaternion& q) override { rotation = q; }
    quarn::core::quaternion GetRotation() const override { return rotation; }
    void SetScale(const quarn::core::vector3df& s) override { Note("scale %g %g %g", s.X, s.Y, s.Z); }
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    // The box stays empty at the origin whatever size was set, so code that depends on a node's
    // extent sees zero here.
    quarn::core::aabbox3df GetBoundingBox() const override { return quarn::core::aabbox3df(0, 0, 0, 0, 0, 0); }
    const char* GetName() const override { return ""; }
    int GetChildCount() const override { return 0; }
    IGameObjectNode* GetChild(int) const override { return nullptr; }
    IGameObjectNode* FindNode(const char*) override { return nullptr; }
    void SetRenderLayer(int layer) override { renderLayer = layer; }
    bool IsCulled() const override { return false; }

    // Formats one call and appends it to the list. The arguments pass through C varargs, so
    // callers hand over plain numbers such as p.X or c.color, never whole vectors or colours, and
    // each must match its format specifier. Text beyond 95 characters is cut off.
    template <class... TArgs> void Note(const char* format, TArgs... args) {
        char text[96];
        std::snprintf(text, sizeof(text), format, args...);
        calls.push_back(text);
    }

    std::vector<std::string> calls;
    int references = 0;
    int renderLayer = 0;
    bool visible = true;
    quarn::core::quaternion rotation;
    quarn::core::vector3df position;
};

class RecordingBoxNode : public RecordingGeometryNode<IBoxNode> {
public:
    void Init() override { Note("init"); }
    void ChangeSize(const quarn::core::vector3df& s) override { Note("size %g %g %g", s.X, s.Y, s.Z); }
    void SetFaceType(int face, int type) override { Note("face %d type %d", face, type); }
    void ChangeFaceColor(int face, quarn::video::SColor c) override { Note("face %d colour %08x", face, c.color); }
};

class RecordingPlaneNode : public RecordingGeometryNode<IPlaneNode> {
public:
    void Init() override { Note("init"); }
    void ChangeSize(const quarn::core::vector2df& s) override { Note("size %g %g", s.X, s.Y); }
    void ChangeColor(quarn::video::SColor c) override { Note("colour %08x", c.color); }
    void SetFaceType(int type) override { Note("type %d", type); }
};

class RecordingCylinderNode : public RecordingGeometryNode<ICylinderNode> {
public:
    void Init() override { Note("init"); }
    void ChangeTopColor(quarn::video::SColor c) override { Note("top %08x", c.color); }
    void ChangeBottomColor(quarn::video::SColor c) override { Note("bottom %08x", c.color); }
    void ChangeEvenFacesColor(quarn::video::SColor c) override { Note("even %08x", c.color); }
    void ChangeOddFacesColor(quarn::video::SColor c) override { Note("odd %08x", c.color); }
    void SetTopFaceType(int type) override { Note("top type %d", type); }
    void SetBottomFaceType(int type) override { Note("bottom type %d", type); }
    void SetSectorsFaceType(int type) override { Note("sectors type %d", type); }
    void EnableClosed(bool closed) override { Note("closed %d", int(closed)); }
    void ChangeNoSectors(int sectors) override {
        sectorCount = sectors;
        // Lowering the count also pulls the drawn number down: with 10 drawn, changing to 6
        // sectors leaves 6 drawn. Raising the count again does not restore it.
        drawn = drawn > sectors ? sectors : drawn;
        Note("sectors %d", sectors);
    }
    void SetNoSectorsEnabled(int sectors) override {
        // Clamps the request to 0..sectorCount, and the text shows the clamped value: with 8
        // sectors, 10 gives "drawn 8" and -3 gives "drawn 0". Until a sector count is set, every
        // request ends at 0.
        drawn = sectors < 0 ? 0 : (sectors > sectorCount ? sectorCount : sectors);
        Note("drawn %d", drawn);
    }
    void ChangeRadius(float radius) override { Note("radius %g", radius); }
    void ChangeHeight(float height) override { Note("height %g", height); }

    int sectorCount = 0;
    int drawn = 0;
};
