// The saved form of the remembered enemy buildings. Each record keeps the
// tile, the owner and the footprint radius around its image, which is
// written in the game object's saved form: id, template index, enabled,
// then tagged blocks ended by tag 0. An image always carries the freeze
// block (tag 6: the four freeze bytes, position, rotation and the animation
// record), since it is frozen and bound to no entity: the general rule that
// writes nothing for an object without flags would leave the record's
// radius to be read as the next object's id.
#include "Gameplay/Core/Level/CLevel.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CTemplateNONE.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Gameplay/Core/Terrain/Terrain.h"

void CLevel::WriteFrozenImage(RTSStream& stream, const CGameObject& object) {
    WriteObjectRecord(stream, object, OBJECT_PART_FREEZE);
}

void CLevel::WriteFrozenObjects(RTSStream& stream) const {
    stream << (quarn::u32)m_frozenObjects.size();
    for (const SFrozenObject* frozen : m_frozenObjects) {
        stream << (quarn::s32)frozen->tile << (quarn::s32)frozen->owner;
        WriteFrozenImage(stream, *frozen->object);
        stream << (quarn::s32)frozen->radius;
    }
}

bool CLevel::ReadFrozenImage(RTSStream& stream, int owner, CGameObject*& object) {
    object = nullptr;
    quarn::s32 id = 0;
    quarn::s32 templateIndex = 0;
    quarn::u8 enabled = 0;
    stream >> id >> templateIndex >> enabled;
    if (stream.HasError())
        return true;
    if (id < 0) {
        CGameLog::error("saved game: remembered building without an image");
        return false;
    }
    object = id > 0 ? FindObject(id) : nullptr;
    if (!object) {
        const Game* game = Game::s_game;
        const CGameDatabase* database = game ? game->GetDatabase() : nullptr;
        const UnitProps* props = database ? database->FindTemplate(templateIndex) : nullptr;
        if (!props) {
            CGameLog::error("saved game: remembered building of template %d, which the database does not hold",
                            templateIndex);
            return false;
        }
        CTemplateNONE objectTemplate = CTemplateNONE::ForEntity(id, quarn::core::vector3df(0.f, 0.f, 0.f), owner,
                                                                props->uniqueId);
        object = SpawnGfxObject(objectTemplate, false);
        if (!object) {
            CGameLog::error("saved game: remembered building of template %d has no model", templateIndex);
            return false;
        }
    }
    // Out of the cache at once, so that the next record of the template
    // gets an object of its own.
    UseGfxIndependent(object, owner);
    object->Enable(enabled != 0);
    return ReadObjectParts(stream, *object, "the remembered buildings");
}

bool CLevel::ReadFrozenObjects(RTSStream& stream) {
    quarn::u32 count = 0;
    stream >> count;
    const Game* game = Game::s_game;
    const int tiles = game && game->m_terrain ? game->m_terrain->GetWidth() * game->m_terrain->GetHeight() : 0;
    // Records are made as they are read, so a damaged count costs no more
    // than what the stream really holds.
    std::vector<SFrozenObject*> read;
    bool refused = false;
    for (quarn::u32 i = 0; i < count && !stream.HasError() && !refused; ++i) {
        quarn::s32 tile = 0;
        quarn::s32 owner = 0;
        stream >> tile >> owner;
        if (stream.HasError())
            break;
        if (!game || !game->GetPlayerById(owner, true)) {
            CGameLog::error("saved game: remembered building %u of %u belongs to no player (%d)", i, count, owner);
            refused = true;
            break;
        }
        if (tile < -1 || tile >= tiles) {
            CGameLog::error("saved game: remembered building %u of %u on tile %d, outside the grid", i, count, tile);
            refused = true;
            break;
        }
        CGameObject* object = nullptr;
        refused = !ReadFrozenImage(stream, owner, object);
        if (!object)
            break;
        SFrozenObject* frozen = new SFrozenObject();
        frozen->object = object;
        frozen->tile = tile;
        frozen->owner = owner;
        read.push_back(frozen);
        if (refused)
            break;
        quarn::s32 radius = 0;
        stream >> radius;
        frozen->radius = radius;
        if (!stream.HasError() && radius < 0) {
            CGameLog::error("saved game: remembered building %u of %u has the radius %d", i, count, radius);
            refused = true;
        }
    }
    if (!refused && !stream.HasError()) {
        // Images the level remembered before go back to the cache.
        for (SFrozenObject* frozen : m_frozenObjects) {
            frozen->object->SetFrozen(false);
            FreeGfx(frozen->object, true, true);
            delete frozen;
        }
        m_frozenObjects.swap(read);
        return true;
    }
    if (!refused)
        CGameLog::error("saved game: remembered buildings cut short (%u announced, %u read)", count,
                        (unsigned)read.size());
    // The images taken for this section go back to the cache.
    for (SFrozenObject* frozen : read) {
        frozen->object->SetFrozen(false);
        FreeGfx(frozen->object, true, true);
        delete frozen;
    }
    stream.SetError();
    return false;
}
