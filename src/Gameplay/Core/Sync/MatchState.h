#pragma once

#include "Gameplay/Core/Sync/IStateSink.h"

#include <cstdint>
#include <string>

class Action;
class Command;
class Commander;
class Entity;
class EntityManager;
class Game;
class GamePlayer;
class Terrain;

// The walk over the synced state of a match: the match's own fields and
// random state, laser fences and the tick's ground-unit snapshot, every
// player, every entity (live, then dead) with its orders and their inner
// state, the entity manager's lists, the projectiles with their flights,
// the terrain grid with its fog and path finder, the level's own state
// (IMatchHost::VisitState) and the commander's pending commands. Each
// value goes to the sink under its name, in an order that depends only on
// the state (list and id order, never addresses), so equal states give
// equal hashes and equal dumps on every build.
//
// Left out on purpose: sound handles, blink timers and scene objects
// (presentation), and command sequence numbers (process-wide; only the
// order they give counts, and the pending set's order is walked). The peer
// view (IStateSink) also leaves out what is this device's own: the fog and
// the minimap, m_visible and m_highlighted, the on-screen count, the local
// player's id, the players' vision slots (serial 0 is the local player's),
// observing, and the remembered images.
void VisitMatch(IStateSink& sink, const Game& game);
void VisitPlayer(IStateSink& sink, const GamePlayer& player);
void VisitEntity(IStateSink& sink, const Entity& entity);
void VisitOrder(IStateSink& sink, const Action& order);
void VisitEntityManager(IStateSink& sink, const EntityManager& manager);
void VisitTerrain(IStateSink& sink, const Terrain& terrain);
void VisitCommand(IStateSink& sink, const Command& command);
void VisitCommander(IStateSink& sink, const Commander& commander);

// The digest and the text dump of the whole match, or of its peer view.
uint64_t HashMatch(const Game& game, IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE);
std::string DumpMatch(const Game& game, IStateSink::E_VIEW view = IStateSink::VIEW_WHOLE);
