#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvcontent {

// What the program reads, written into one data root from the project's
// format writers: the string packages, the sprite packages for every
// screen width with the interface sheets and fonts, the built-in material
// effects and their shaders, the sound pack, the game database, the object
// library and a few skirmish levels with their catalogue. Placeholder art
// only: panels and labels drawn from a TrueType font (the Asian fonts from
// a second one). The same options give
// the same bytes on every run (no dates, fixed order, integer synthesis).
struct SContentOptions {
    std::string root;     // the folder written into (made when missing)
    std::string fontFile; // a TrueType font
    // A font with Japanese, Korean and Chinese glyphs, for the Asian fonts
    // (the install script's WenQuanYi Micro Hei by default).
    std::string cjkFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
};

// The fonts of the Japanese, Korean and Chinese interface, in every sprite
// package with their textures of the same name ending in ".pvr".
const std::vector<std::string>& asianFonts();

// The files of a data root, relative to it, in writing order.
const std::vector<std::string>& contentFiles();

// The sprite sheets every sprite package holds, and the fonts among them.
const std::vector<std::string>& interfaceSheets();
// The title screen's sheets (each with its ".tga") and the start-up
// loading picture, in every sprite package.
const std::vector<std::string>& splashSheets();
extern const char* const StartLoadingPicture;
const uint32_t SplashColour = 0xFF402818;
const uint32_t StartLoadingColour = 0xFF101820;
const std::vector<std::string>& interfaceFonts();
// The sprite packages by screen width, narrowest first, with their size.
struct SSpritePackage {
    const char* name;
    int width, height;
};
const std::vector<SSpritePackage>& spritePackages();
// The sound labels of the pack, in uid order. Each sound is a stereo tone
// at SOUND_RATE, SOUND_FRAGMENTS mixer fragments of SOUND_FRAGMENT frames
// long; the menu sounds ("sfx_menu_...") are in the interface group 3.
enum { SOUND_RATE = 48000, SOUND_FRAGMENT = 1024, SOUND_FRAGMENTS = 6, SOUND_INTERFACE_GROUP = 3 };
const std::vector<std::string>& soundLabels();
// The interactive-music tracks of the pack, after the sounds in uid order:
// "<label>.crn" in the music group, looping. Each holds one segment of
// about MUSIC_SEGMENT_FRAMES frames (whole periods of a stereo triangle
// wave) per period given, and its states loop over their segments; the
// first state plays from the start. The title track is 16-bit PCM at
// SOUND_RATE, the others IMA ADPCM.
enum { MUSIC_GROUP = 1, MUSIC_SEGMENT_FRAMES = 8 * SOUND_FRAGMENT };
struct SMusicTrack {
    std::string label;
    std::vector<std::string> states;
    std::vector<int> periods;
    std::vector<std::vector<int>> stateSegments;
};
const std::vector<SMusicTrack>& musicTracks();
// The races' alert and error sounds ("sfx_<race>_alert_<suffix>" for the
// sample database's races "race0" to "race3"), after the music in uid
// order, so that the earlier ids stay: tones in the alerts group.
enum { SOUND_ALERTS_GROUP = 7 };
const std::vector<std::string>& raceAlertLabels();
// The string packs of "strings.gla" and the suffixes of the languages.
const std::vector<std::string>& stringPacks();
const std::vector<std::string>& languageSuffixes();
// The levels of "levels.txt", in catalogue order; the first is the menu
// background level. The last is the multiplayer map for four players, one
// in each corner (not offered to the skirmish against the computer).
const std::vector<std::string>& levelNames();
extern const char* const FourPlayerMapName;
enum { FOUR_PLAYER_MAP_SIDE = 32, FOUR_PLAYER_MAP_UNITS = 8 };
// The models of "entities.gla": one per unit template of the sample
// database, in template order (the template's model name), and those the
// sample object library names. Each has its texture "<stem>.tga" (shipped
// as "<stem>.pvr"); the unit templates' also a team-colour mask
// "<stem>_mask.pvr".
const std::vector<std::string>& unitModelFiles();
const std::vector<std::string>& libraryModelFiles();
// The material the game fades objects with, "transparent" in it.
extern const char* const TransparencyMaterialFile;
// Frames and animations of every interface sheet.
enum { SHEET_FRAMES = 448, SHEET_ANIMATIONS = 32 };

// False, with the reason naming the file, when a file cannot be made or
// written; what was written before stays.
bool buildContent(const SContentOptions& options, std::string& error);

} // namespace kvcontent
