/*
 * Serialises a level description as untagged fields in a fixed order, so adding or moving one
 * shifts everything after it. ComponentRecordWriter supplies the encoding of the base record and
 * the strings.
 */
#include "writers/LevelDescriptionWriter.h"

#include "writers/ComponentRecordWriter.h"

namespace kvwriters {

std::vector<unsigned char> WriteLevelDescription(const SLevelDescription& d) {
    ByteWriter w;
    w.u32be(0);
    // Only the id is set; the other base fields keep their defaults.
    SBaseRecord base;
    base.id = d.levelNumber;
    ComponentRecordWriter::base(w, base);
    w.u32be(0);
    ComponentRecordWriter::text(w, d.script);
    w.u32be(uint32_t(d.environment));
    ComponentRecordWriter::text(w, d.customEnvironment);
    ComponentRecordWriter::text(w, d.music);
    w.u32be(uint32_t(d.playerCount)).u32be(uint32_t(d.minPlayerCount));
    w.u8(d.skirmish).u8(d.multiplayer).u8(d.campaign).u8(d.menu).u8(d.unlocked);
    w.u32be(uint32_t(d.playerRace));
    ComponentRecordWriter::text(w, d.campaignKey);
    return w.bytes;
}

} // namespace kvwriters
