#pragma once

#include "Gameplay/Core/Sync/IStateSink.h"

#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

#include <cstdint>

class Entity;
class PathPoint;
template <class T>
class ManagedPtr;

// The shapes of value the state walk shares with the classes that list
// their own fields (orders, projectiles, the level): each goes to the sink
// the same way wherever it stands, so that a dump reads alike throughout.

// A vector as a group of its components.
void VisitVector(IStateSink& sink, const char* name, const quarn::core::vector2df& value);
void VisitVector(IStateSink& sink, const char* name, const quarn::core::vector3df& value);
// The id of the entity a handle reaches, 0 for none.
void VisitHandle(IStateSink& sink, const char* name, const ManagedPtr<Entity>& handle);
// The way points of a path, the next first, with their count.
void VisitPath(IStateSink& sink, const char* name, const PathPoint& path);

// Opens a group of the sink and closes it when it goes out of scope.
class CStateGroup {
public:
    CStateGroup(IStateSink& sink, const char* name, int64_t index = IStateSink::NO_INDEX) : m_sink(sink) {
        m_sink.Begin(name, index);
    }
    ~CStateGroup() { m_sink.End(); }
    CStateGroup(const CStateGroup&) = delete;
    CStateGroup& operator=(const CStateGroup&) = delete;

private:
    IStateSink& m_sink;
};
