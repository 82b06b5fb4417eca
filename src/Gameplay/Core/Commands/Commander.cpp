#include "Gameplay/Core/Commands/Commander.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Commands/PeerCommandCheck.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Seams/IRTSMpManager.h"
#include "Gameplay/Core/Seams/IRTSReplay.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Scheduling. A local command runs on the next tick (time T + 1, so that it
// is due on the tick whose T reaches it). In a multiplayer session the host
// stamps its own commands with the first tick of the turn D + 1 turns
// ahead and sends them; a client sends its own commands to the host and
// queues them only when they come back stamped, so every peer runs the same
// commands on the same tick. Commands received from the network or read
// from a replay keep their times. A command whose time is more than a tick
// behind is logged and, in a session, raises the late-command record; it
// still runs, on the next tick.
//
// Queued commands are players' input. What no state of the match can make
// valid is refused when a command arrives from another device (the sender,
// the kind, the ids; this device's own flag bits are cleared, so that none
// widens what the command may touch). Whose entities it lists is decided as
// it runs, not when it arrives, since peers receive it on different ticks
// and an id may name no entity yet when it arrives; the parameters of an
// ability that no player chooses are taken from its template then too.
//
// A host sends its own input to its clients, which check it as they check
// any other: the host passes it through the same check first, so that it
// runs on the host exactly as it runs on them.
//
// Due commands are the front of the run order (time <= T). They are taken
// out before any runs, so that a command an effect queues never joins the
// tick it was queued in. The run order is a sorted double-ended queue:
// commands arrive almost always in it (local input stamped with the next
// tick, a host's turns, a replay's records), so a new one is appended after
// one comparison with the last, the due ones leave from the front, and a
// command that arrives out of order is placed by a binary search.

namespace {

const int kGroupCount = Commander::LIST_SLOTS - 1;

} // namespace

bool Commander::Before::operator()(const Command* a, const Command* b) const {
    if (a->GetTime() != b->GetTime())
        return a->GetTime() < b->GetTime();
    if (a->GetPlayerId() != b->GetPlayerId())
        return a->GetPlayerId() < b->GetPlayerId();
    return a->GetSequence() < b->GetSequence();
}

Commander::Commander(Game& game, IRTSMpManager* multiplayer)
    : m_game(game), m_multiplayer(multiplayer), m_selection(nullptr), m_groups((size_t)kGroupCount) {}

Commander::~Commander() { ClearPending(); }

void Commander::ClearPending() {
    for (Command* command : m_pending)
        delete command;
    m_pending.clear();
}

bool Commander::IsLate(quarn::u32 time) const { return (int)time < (m_game.m_tickCount - 1) * TICK_MS; }

void Commander::Input(const Command& command, bool local) {
    if (!local) {
        // A host learns its clients' commands one by one, with the client
        // each came from; a client hears the host's relay of every player's
        // commands, whose senders the host checked.
        if (m_multiplayer && m_multiplayer->IsMultiplayerGame() && m_multiplayer->IsServer()) {
            CGameLog::error("Commander: %s of player %d reached the host without its sender: refused",
                            command.GetName(), command.GetPlayerId());
            return;
        }
        Receive(command, command.GetPlayerId());
        return;
    }
    Command* copy = command.Clone();
    if (!(copy->GetFlags() & (Command::FLAG_MULTIPLAYER | Command::FLAG_REPLAY)))
        copy->SetTime((quarn::u32)m_game.m_time + 1);
    Schedule(copy, true);
}

void Commander::InputFromPeer(const Command& command, int senderPlayerId) { Receive(command, senderPlayerId); }

void Commander::Receive(const Command& command, int senderPlayerId) {
    Command* copy = command.Clone();
    if (PeerCommandCheck::Check(*copy, senderPlayerId, m_prototypes) != PeerCommandCheck::PEER_ALLOWED) {
        delete copy;
        return;
    }
    Schedule(copy, false);
}

void Commander::Schedule(Command* copy, bool local) {
    char line[160];
    const int now = m_game.m_tickCount * TICK_MS;
    if (m_multiplayer && m_multiplayer->IsMultiplayerGame()) {
        if (local && m_multiplayer->IsStalled()) {
            delete copy;
            return;
        }
        if (local && m_multiplayer->IsServer()) {
            if (PeerCommandCheck::Check(*copy, copy->GetPlayerId(), m_prototypes) != PeerCommandCheck::PEER_ALLOWED) {
                delete copy;
                return;
            }
            const int turn = m_multiplayer->GetTurnDelay() + 1 + m_game.m_tickCount / TICKS_PER_TURN;
            copy->SetTime((quarn::u32)(turn * TURN_MS + TURN_FIRST_TICK_MS));
            std::snprintf(line, sizeof(line), "Commander: %s scheduled for %u, now %d", copy->GetName(),
                          copy->GetTime(), now);
            m_multiplayer->CommsLog(IRTSMpManager::LOG_INFO, line);
            if (IsLate(copy->GetTime())) {
                std::snprintf(line, sizeof(line), "Commander: %s scheduled late", copy->GetName());
                m_multiplayer->CommsLog(IRTSMpManager::LOG_ERROR, line);
                m_multiplayer->SetLateCommandFlag();
            }
            m_multiplayer->AddCommand(*copy);
        } else if (local) {
            // A client's own command comes back from the host with its time.
            if (copy->GetPlayerId() == m_multiplayer->GetLocalPlayerId()) {
                m_multiplayer->AddCommand(*copy);
                delete copy;
                return;
            }
        } else {
            std::snprintf(line, sizeof(line), "Commander: received %s for %u, now %d", copy->GetName(),
                          copy->GetTime(), now);
            m_multiplayer->CommsLog(IRTSMpManager::LOG_INFO, line);
            if (IsLate(copy->GetTime())) {
                std::snprintf(line, sizeof(line), "Commander: received %s late", copy->GetName());
                m_multiplayer->CommsLog(IRTSMpManager::LOG_ERROR, line);
                if (!m_multiplayer->HasLateCommand())
                    m_multiplayer->RecordLateCommand(copy->GetTime(), now, copy->GetName());
                m_multiplayer->SetLateCommandFlag();
            }
        }
    }
    if (m_game.m_replay)
        m_game.m_replay->Save(*copy);
    Enqueue(copy);
}

// A command out of order is usually one of the last tick's (another
// player's, or a peer's that came late): the search gallops back from the
// end, then bisects the last stride, so its cost follows the distance.
void Commander::Enqueue(Command* copy) {
    const Before before;
    const size_t count = m_pending.size();
    size_t after = count; // every command from here on runs after the copy
    size_t stride = 1;
    while (stride <= count && !before(m_pending[count - stride], copy)) {
        after = count - stride;
        stride *= 2;
    }
    const size_t from = stride <= count ? count - stride + 1 : 0;
    if (after == count)
        m_pending.push_back(copy);
    else
        m_pending.insert(std::upper_bound(m_pending.begin() + from, m_pending.begin() + after, copy, before), copy);
}

Command* Commander::New(int templateIndex, unsigned int flags) { return m_prototypes.New(templateIndex, flags); }

Command* Commander::GetStaticCommand(const char* name, quarn::u32 flags) {
    return m_prototypes.GetStaticCommand(name, flags);
}

Command* Commander::GetStaticCommand(int templateIndex, quarn::u32 flags) {
    return m_prototypes.GetStaticCommand(templateIndex, flags);
}

bool Commander::IsRemovedAsBusy(const Command& command, const Entity& entity, int holdIndex,
                                int cancelBuildStartIndex) {
    if (entity.m_actions.empty() || entity.m_actions.front()->IsInterruptible())
        return false;
    if (command.GetIndex() == cancelBuildStartIndex)
        return false;
    // Hold reaches a worker that is locked into raising a building.
    if (command.GetIndex() == holdIndex && entity.IsWorker() && entity.FindActionByType(ACTION_BUILD))
        return false;
    return true;
}

bool Commander::HasIndexParamsInRange(const Command& command) const {
    const CommandParamList& params = command.Params();
    const CGameDatabase* database = m_game.GetDatabase();
    const int templates = database ? database->GetTemplateCount() : 0;
    for (int position = 0; position < params.GetParamCount(); ++position) {
        const CommandParamList::Data* slot = params.GetSlot(position);
        if (!slot || slot->type != CommandParamType::TEMPLATE)
            continue;
        if (slot->intValue < 0 || slot->intValue >= templates) {
            CGameLog::error("Command %s of player %d refused: parameter %d names unit template %d of %d",
                            command.GetName(), command.GetPlayerId(), position, (int)slot->intValue, templates);
            return false;
        }
    }
    return true;
}

void Commander::KeepOwnEntities(Command& command) const {
    const int player = command.GetPlayerId();
    command.Entities().KeepIds([&](int id) {
        const ManagedPtr<Entity> entity = Command::FindEntityById(m_game, id);
        return entity && entity->m_playerId == player;
    });
}

void Commander::TakeFixedParamsFromTemplate(Command& command) const {
    const E_COMMAND_KIND kind = CommandCatalogue::FindKind(command.GetName());
    CommandParamList& params = command.Params();
    for (int position = 0; position < params.GetParamCount(); ++position)
        if (!CommandCatalogue::IsChosenByPlayer(kind, position))
            params.ResetParam(position);
}

void Commander::Execute(Command& command, int time) {
    // Commands come from peers and replays as well: a parameter that indexes
    // a table is checked against it here, where every peer has the same data.
    if (!HasIndexParamsInRange(command))
        return;
    EntityList& entities = command.Entities();
    const EntityManager* manager = m_game.m_entityManager;
    if (manager) {
        entities.Validate(*manager);
        const int hold = m_prototypes.GetRoleIndex(ROLE_HOLD);
        const int cancelBuildStart = m_prototypes.GetRoleIndex(ROLE_CANCEL_BUILD_START);
        entities.KeepIds([&](int id) {
            const ManagedPtr<Entity> entity = EntityList::FindEntityById(*manager, id);
            return entity && !IsRemovedAsBusy(command, *entity, hold, cancelBuildStart);
        });
    } else {
        entities.Clear();
    }
    if (!command.IsEnabled(m_game))
        return;
    entities.Validate(m_game, command.GetIndex(), command.GetFlags(), 0);
    command.ExecuteAt((quarn::u32)time);
}

void Commander::ExecuteStatic(const char* name, quarn::u32 flags, const EntityList& entities) {
    Command* command = GetStaticCommand(name, flags);
    if (!command) {
        CGameLog::error("Commander: no command %s to run", name ? name : "(no name)");
        return;
    }
    command->Entities() = entities;
    Execute(*command, m_game.m_time);
}

void Commander::SetSelectionList(int index, EntityList* list) {
    if (index == 0)
        m_selection = list;
    else if (index > 0 && index < LIST_SLOTS)
        m_groups[(size_t)(index - 1)] = list ? *list : EntityList();
}

EntityList* Commander::GetSelectionList(int index) const {
    if (index == 0)
        return m_selection;
    if (index > 0 && index < LIST_SLOTS)
        return const_cast<EntityList*>(&m_groups[(size_t)(index - 1)]);
    return nullptr;
}

void Commander::Update(quarn::u32 dt) {
    if (m_game.m_entityManager)
        m_game.m_entityManager->Update(dt);
    const quarn::u32 now = (quarn::u32)m_game.m_time;
    PendingSet::iterator end = m_pending.begin();
    while (end != m_pending.end() && (*end)->GetTime() <= now)
        ++end;
    const std::vector<Command*> due(m_pending.begin(), end);
    m_pending.erase(m_pending.begin(), end);
    for (Command* command : due) {
        KeepOwnEntities(*command);
        TakeFixedParamsFromTemplate(*command);
        Execute(*command, (int)command->GetTime());
        delete command;
    }
}

void Commander::InitMap(const CCommandTables& tables) { m_prototypes.InitMap(tables); }

Command* Commander::Deserialize(const void* buffer, unsigned int length, Command::E_RECORD& result,
                                unsigned int& size) {
    size = 0;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    if (!in || length < Command::SIZE_PEEK) {
        result = Command::RECORD_TOO_SHORT;
        CGameLog::error("Command record refused: %u bytes hold no size", in ? length : 0u);
        return nullptr;
    }
    Command* prototype = m_prototypes.GetStaticCommand(in[0], 0);
    if (!prototype) {
        size = Command::ReadRecordSize(in);
        result = Command::RECORD_UNKNOWN_TEMPLATE;
    } else {
        result = prototype->deserialize(m_game, in, length, size);
    }
    if (result == Command::RECORD_READ)
        return prototype;
    CGameLog::error("Command record refused (%s): template %u, size %u, %u bytes given",
                    Command::GetRecordName(result), in[0], size, length);
    return nullptr;
}

void Commander::Save(RTSStream& out) const {
    quarn::u32 count = 0;
    for (const Command* command : m_pending)
        count += command->IsRepresentable() ? 1 : 0;
    out << count;
    for (const Command* command : m_pending) {
        const unsigned int size = command->serialize(nullptr, 0, 0);
        if (size == 0)
            continue; // logged by serialize; the count left it out
        command->serialize(out.Lock(size), size, 0);
        out.Unlock();
    }
    for (const EntityList& group : m_groups)
        group.Write(out);
}

bool Commander::Load(RTSStream& in) {
    quarn::u32 count = 0;
    in >> count;
    std::vector<Command*> loaded;
    std::vector<unsigned char> record;
    bool good = !in.HasError();
    for (quarn::u32 n = 0; good && n < count; ++n) {
        unsigned char header[Command::SIZE_PEEK];
        std::memcpy(header, in.Lock(Command::SIZE_PEEK), Command::SIZE_PEEK);
        in.Unlock();
        const unsigned int size = Command::ReadRecordSize(header);
        if (in.HasError() || size < Command::SIZE_PEEK) {
            CGameLog::error("Saved commands refused: record %u of %u has size %u", n, count, size);
            good = false;
            break;
        }
        record.assign(header, header + Command::SIZE_PEEK);
        record.resize(size);
        if (size > Command::SIZE_PEEK) {
            std::memcpy(record.data() + Command::SIZE_PEEK, in.Lock(size - Command::SIZE_PEEK),
                        size - Command::SIZE_PEEK);
            in.Unlock();
        }
        if (in.HasError()) {
            CGameLog::error("Saved commands refused: record %u of %u runs past the end", n, count);
            good = false;
            break;
        }
        Command::E_RECORD result;
        unsigned int recordSize = 0;
        // A refused record (logged) is skipped: the stream is already past it.
        if (Command* prototype = Deserialize(record.data(), size, result, recordSize))
            loaded.push_back(prototype->Clone());
    }
    std::vector<EntityList> groups((size_t)kGroupCount);
    for (size_t i = 0; good && i < groups.size(); ++i)
        good = groups[i].Read(in);
    if (!good) {
        for (Command* command : loaded)
            delete command;
        return false;
    }
    ClearPending();
    for (Command* command : loaded)
        Enqueue(command);
    m_groups.swap(groups);
    return true;
}

RTSStream& operator<<(RTSStream& out, const Commander& commander) {
    commander.Save(out);
    return out;
}

RTSStream& operator>>(RTSStream& in, Commander& commander) {
    if (!commander.Load(in))
        in.SetError();
    return in;
}
