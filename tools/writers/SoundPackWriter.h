#pragma once

#include <string>
#include <vector>

namespace kvwriters {

// A sound-pack description ("sounds.xml"): the sound, group, bank and event
// sections with their sizes, and the named group masks. Every attribute the
// pack knows is written only when it is set (an empty text or a negative
// number leaves it out), so the reader's defaults apply to the rest. Slots
// are written in the order they were added; the section sizes are the
// highest uid plus one (groups and banks: the highest uid, as their
// sections hold one slot more than their size).
struct SSoundPack {
    struct SSound {
        int uid = 0;
        std::string label;
        std::string format = "pcm"; // pcm, adpcm, ogg, mpc, mpc8, crn
        std::string fileName;       // empty: the label and the format's extension
        std::string loadingFlags;   // none, load to ram, load and decode
        int group = 0, bank = 0, priority = 0;
        bool loop = false;
        float refDistance = 1.0f, maxDistance = -1.0f; // negative: left out
        float baseGain = 1.0f;
    };
    struct SGroup {
        int uid = 0;
        std::string name, bus;
        char pos3d = 'n'; // y, r or n
    };
    struct SBank {
        int uid = 0;
        std::string name;
        int maxPlaybacks = 8;
        std::string behaviour = "steal oldest";
    };
    struct SEvent {
        int uid = 0;
        std::string label;
        std::string type = "random"; // random or playlist
        std::vector<int> pool;
        int withheld = 0, probability = 100;
    };
    struct SGroupMask {
        std::string label;
        int mask = 0;
    };
    std::vector<SSound> sounds;
    std::vector<SGroup> groups;
    std::vector<SBank> banks;
    std::vector<SEvent> events;
    std::vector<SGroupMask> groupMasks;
};

// The document, UTF-8, one element per line. Refuses (false, with the
// reason) a negative or repeated uid and a text holding a character XML
// attributes cannot carry unescaped ('"' is escaped; control bytes are not
// allowed).
bool writeSoundPack(const SSoundPack& pack, std::string& xml, std::string* error = nullptr);

} // namespace kvwriters
