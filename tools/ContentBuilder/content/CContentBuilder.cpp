// The sample content set. Every file is built in memory from a format
// writer and written once, in a fixed order; nothing reads the clock, the
// environment or the file system's order, and tones are made with integer
// arithmetic, so two builds on any machine give the same bytes.
//
// Layout of the data root:
//   strings.gla         the string packs of every language (".bin", ".off")
//                       and their name maps
//   sprites*.gla        one package per screen width, the same file names
//                       in each: the interface sheets (".bsprite" and the
//                       ".tga" of the same name), the bitmap fonts and the
//                       Asian fonts (with ".pvr" textures), the splash
//                       sheets and "start_loading_bg.tga"
//   effects.gla         the built-in material effects and their shaders
//   sounds.gla          "sounds.xml", one WAV file per sound and the
//                       interactive-music tracks (".crn")
//   gamedb.gla          "gamedb.gamedb" and "GlobalStringTable.gst"
//   entities.gla        the object library "gol.bin", the models of the unit
//                       templates and of the library's objects (Collada
//                       databases with their textures, team-colour masks
//                       and shaders), "transparency_material.bdae" and
//                       the sky of the sample levels ("sky.bdae", "sky.pvr")
//                       and the selection markers' sheet and texture,
//                       the beams' textures ("laser_01", "lightning_effect")
//   levels.txt          the level catalogue, one package per level
//   <level>.gla         its description, level file, string pack and menu
//                       background; the menu level's also holds "menu"
//   KVLOGO.mp4, VIDEO.m4v  the start-up clips, without media
#include "content/CContentBuilder.h"
#include "content/MenuSheets.h"

#include "fontsheet/CFontSheetGenerator.h"
#include "writers/DefaultEffectsWriter.h"
#include "writers/EffectsLibraryWriter.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/GlaPacker.h"
#include "writers/HudAtlasWriter.h"
#include "writers/ImageFileWriters.h"
#include "writers/InterfaceFileWriter.h"
#include "writers/NativeMusicWriter.h"
#include "writers/OnlineConfigWriter.h"
#include "writers/LevelDescriptionWriter.h"
#include "writers/SampleGround.h"
#include "writers/SamplePostEffects.h"
#include "writers/SampleLevel.h"
#include "writers/SampleLevelScripts.h"
#include "writers/SampleModels.h"
#include "writers/SampleSky.h"
#include "writers/SampleStrings.h"
#include "writers/SelectionMarkers.h"
#include "writers/SoundPackWriter.h"
#include "writers/SpriteSheet.h"
#include "writers/StringPackCompiler.h"
#include "writers/WavWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace kvcontent {
namespace {

using kvwriters::GlaPacker;
using kvwriters::SSpriteSheet;

typedef std::vector<unsigned char> Bytes;

// Plain unit templates of the sample database; the levels place templates
// 2, 3 and 5 (unique ids 10000 + template), the skirmish maps' bases the
// skirmish's templates that follow them.
const int DatabaseTemplates = kvwriters::SKIRMISH_FIRST_TEMPLATE;

// Templates of the categories "Building" and "HQ" in the sample database,
// and the skirmish's buildings and mineral field after them.
bool isBuildingTemplate(int index) {
    return index < DatabaseTemplates ? index % 7 == 0 || index % 7 == 6 : kvwriters::SkirmishTemplateStands(index);
}

const uint8_t ModuleFill = 254;

// Panel colours (ARGB), one fill module each.
const uint32_t PanelColours[] = {0xFF2E4A62, 0xFF3D6B45, 0xFF6B3D3D, 0xFF5A5A2E,
                                 0xFF4A3D6B, 0xFF2E5A5A, 0xFF6B5A3D, 0xFF505050};
const int PanelColourCount = int(sizeof(PanelColours) / sizeof(PanelColours[0]));

class CFailure {
public:
    explicit CFailure(std::string& error) : m_error(error) {}
    bool operator()(const std::string& file, const std::string& why) {
        m_error = file + ": " + why;
        return false;
    }

private:
    std::string& m_error;
};

// ---- Strings -----------------------------------------------------------

// A pack's texts in one language (its suffix, "_EN" ...), named by index.
// A language's pack ends at its last translated text and leaves the rest
// empty; the game shows the English texts there. A pack always holds at
// least one string.
kvwriters::StringPackCompiler::Strings packStrings(const std::string& pack, const std::string& suffix) {
    std::vector<std::string> texts = kvwriters::sampleTexts(pack, suffix.substr(1));
    if (texts.empty())
        texts.emplace_back();
    kvwriters::StringPackCompiler::Strings strings;
    for (size_t i = 0; i < texts.size(); ++i)
        strings.emplace_back("STR_" + pack + "_" + std::to_string(i), texts[i]);
    return strings;
}

// Adds a member, refusing a name the package already holds.
bool put(GlaPacker& package, const std::string& name, const Bytes& data, CFailure& fail) {
    return package.add(name, data) || fail(name, "a package member of that name exists");
}

bool put(GlaPacker& package, const std::string& name, const std::string& text, CFailure& fail) {
    return put(package, name, Bytes(text.begin(), text.end()), fail);
}

// A pack's files in every language; one name map serves them all.
bool addStringPack(GlaPacker& package, const std::string& pack,
                   const std::function<kvwriters::StringPackCompiler::Strings(const std::string&)>& strings,
                   CFailure& fail) {
    for (const std::string& suffix : languageSuffixes()) {
        kvwriters::StringPackCompiler::SFiles files;
        std::string why;
        if (!kvwriters::StringPackCompiler::compile(strings(suffix), files, &why))
            return fail(pack + suffix + ".bin", why);
        if (!put(package, pack + suffix + ".bin", files.texts, fail) ||
            !put(package, pack + suffix + ".off", files.offsets, fail))
            return false;
        if (suffix == languageSuffixes().front() && !put(package, pack + "_map.bin", files.map, fail))
            return false;
    }
    return true;
}

// ---- Sprites -----------------------------------------------------------

struct SFonts {
    kvwriters::SFontSheet label;   // the Latin glyphs drawn into every sheet
    std::vector<uint16_t> digitModule; // module of '0' .. '9' in label
};

bool makeFont(const std::string& fontFile, int pixels, kvwriters::SFontSheet& out, CFailure& fail) {
    kvwriters::CFontSheetGenerator generator;
    kvwriters::E_FONT_SHEET_STATUS status = generator.Open(fontFile, pixels);
    if (status == kvwriters::EFS_OK)
        status = generator.Generate(kvwriters::EFM_LATIN, out);
    if (status != kvwriters::EFS_OK)
        return fail(fontFile, kvwriters::CFontSheetGenerator::GetStatusName(status));
    return true;
}

bool makeLabelFont(const std::string& fontFile, int pixels, SFonts& fonts, CFailure& fail) {
    if (!makeFont(fontFile, pixels, fonts.label, fail))
        return false;
    const std::vector<int32_t> codes = kvwriters::fontGlyphCodePoints(kvwriters::EFM_LATIN);
    fonts.digitModule.clear();
    for (int32_t digit = '0'; digit <= '9'; ++digit) {
        const auto it = std::find(codes.begin(), codes.end(), digit);
        if (it == codes.end())
            return fail(fontFile, "the Latin map has no digits");
        fonts.digitModule.push_back(uint16_t(it - codes.begin()));
    }
    return true;
}

int16_t moduleWidth(const SSpriteSheet& sheet, uint16_t module) { return sheet.modules[module].width; }

// An interface sheet: frame 0 is the label font (so that a sheet loaded as
// a font reads too), frames 1 on are panels at their screen place, each
// showing its number; animation a shows frame a + 1.
SSpriteSheet interfaceSheet(const SFonts& fonts, const SSpritePackage& size) {
    SSpriteSheet sheet = fonts.label.sheet;
    const uint16_t glyphModules = uint16_t(sheet.modules.size());
    const int columns = 16, rows = 12;
    const int16_t cellWidth = int16_t(size.width / columns), cellHeight = int16_t(size.height / rows);
    for (uint32_t colour : PanelColours)
        sheet.modules.push_back({ModuleFill, 0, colour, 0, 0, int16_t(cellWidth - 2), int16_t(cellHeight - 2)});
    for (int frame = 1; frame < SHEET_FRAMES; ++frame) {
        const int16_t x = int16_t((frame % columns) * cellWidth), y = int16_t(((frame / columns) % rows) * cellHeight);
        SSpriteSheet::SFrame record = {0, uint16_t(sheet.fmodules.size()), 0};
        sheet.fmodules.push_back({uint16_t(glyphModules + frame % PanelColourCount), 0, x, y});
        const std::string number = std::to_string(frame);
        int16_t pen = int16_t(x + 2);
        for (char c : number) {
            const uint16_t module = fonts.digitModule[size_t(c - '0')];
            sheet.fmodules.push_back({module, 0, pen, int16_t(y + 2)});
            pen = int16_t(pen + moduleWidth(sheet, module));
        }
        record.fmoduleCount = uint8_t(sheet.fmodules.size() - record.firstFModule);
        sheet.frames.push_back(record);
    }
    for (int a = 0; a < SHEET_ANIMATIONS; ++a) {
        sheet.anims.push_back({1, uint16_t(sheet.aframes.size())});
        sheet.aframes.push_back({uint16_t(a + 1), 4, 0, 0, 0});
    }
    sheet.imageCount = 1;
    return sheet;
}

// The text pixel size of a package's sheets and fonts.
int labelPixels(const SSpritePackage& size) { return size.width >= 960 ? 16 : size.width >= 800 ? 14 : 10; }

struct SFontFace {
    const char* name;
    int scale; // percent of the package's label size
    uint32_t ink;
    // A further palette image: the same glyphs in another ink (none: null).
    const char* secondTexture;
    uint32_t secondInk;
};

const SFontFace FontFaces[] = {
    {"menu_font_blue.bsprite", 125, 0x4080FF, nullptr, 0},
    {"menu_font_red.bsprite", 125, 0xFF4040, nullptr, 0},
    {"new_big_font.bsprite", 150, 0xFFFFFF, nullptr, 0},
    {"new_font_medium.bsprite", 100, 0xFFFFFF, "new_font_medium_red.tga", 0xFF4040},
    {"new_font_small.bsprite", 75, 0xFFFFFF, nullptr, 0},
    {"jap_font.bsprite", 100, 0xFFFFFF, nullptr, 0},
};

std::string textureOf(const std::string& sheet) { return sheet.substr(0, sheet.size() - 8) + ".tga"; }

// The Asian fonts: their glyph tables and sizes (percent of the package's
// label size). Their textures are PVR files, white with the coverage as
// alpha (luminance and alpha, 16 bits a texel).
struct SAsianFont {
    const char* name;
    kvwriters::E_FONT_MAP map;
    int scale;
};

const SAsianFont AsianFonts[] = {
    {"font_jp_medium.bsprite", kvwriters::EFM_JAPANESE, 62}, {"font_jp_large.bsprite", kvwriters::EFM_JAPANESE, 80},
    {"font_kr_medium.bsprite", kvwriters::EFM_KOREAN, 62},   {"font_kr_large.bsprite", kvwriters::EFM_KOREAN, 80},
    {"font_ch_medium.bsprite", kvwriters::EFM_CHINESE, 62},  {"font_ch_large.bsprite", kvwriters::EFM_CHINESE, 80},
};

const uint32_t PvrLuminanceAlpha = 23;

std::string pvrTextureOf(const std::string& sheet) { return sheet.substr(0, sheet.size() - 8) + ".pvr"; }

Bytes luminanceAlphaPvr(const kvwriters::SFontSheet& font) {
    kvwriters::PvrFileFields pvr;
    pvr.width = font.imageWidth;
    pvr.height = font.imageHeight;
    pvr.flags = PvrLuminanceAlpha;
    pvr.bitsPerPixel = 16;
    pvr.masks = {{0x00FF, 0x00FF, 0x00FF, 0xFF00}};
    pvr.data.reserve(font.coverage.size() * 2);
    for (uint8_t alpha : font.coverage) {
        pvr.data.push_back(0xFF);
        pvr.data.push_back(alpha);
    }
    return kvwriters::makePvr(pvr);
}

bool addAsianFonts(GlaPacker& package, const SContentOptions& o, const SSpritePackage& size, CFailure& fail) {
    for (const SAsianFont& asian : AsianFonts) {
        kvwriters::CFontSheetGenerator generator;
        kvwriters::E_FONT_SHEET_STATUS status =
            generator.Open(o.cjkFontFile, std::max(8, labelPixels(size) * asian.scale / 100));
        kvwriters::SFontSheet font;
        if (status == kvwriters::EFS_OK)
            status = generator.Generate(asian.map, font);
        if (status != kvwriters::EFS_OK)
            return fail(o.cjkFontFile, kvwriters::CFontSheetGenerator::GetStatusName(status));
        if (!put(package, asian.name, kvwriters::writeSpriteSheet(font.sheet), fail) ||
            !put(package, pvrTextureOf(asian.name), luminanceAlphaPvr(font), fail))
            return false;
    }
    return true;
}

bool addBackground(GlaPacker& package, const std::string& sheetName, uint32_t colour, CFailure& fail);

// A 4 x 4 opaque picture of one colour (0xAARRGGBB, alpha ignored).
Bytes plainTga(uint32_t colour) {
    kvwriters::TgaFileFields tga;
    tga.width = tga.height = 4;
    for (int i = 0; i < 16; ++i)
        for (int shift : {0, 8, 16, 24})
            tga.pixels.push_back(shift == 24 ? uint8_t(0xFF) : uint8_t(colour >> shift));
    return kvwriters::makeTga(tga);
}

bool buildSpritePackage(const SContentOptions& o, const SSpritePackage& size, CFailure& fail) {
    SFonts fonts;
    if (!makeLabelFont(o.fontFile, labelPixels(size), fonts, fail))
        return false;
    GlaPacker package;
    const SSpriteSheet sheet = interfaceSheet(fonts, size);
    const Bytes sheetBytes = kvwriters::writeSpriteSheet(sheet);
    const Bytes texture = kvwriters::CFontSheetGenerator::MakeTga(fonts.label, 0xFFFFFF);
    const SMenuSheetSize menuSize = {size.width, size.height};
    for (const std::string& name : interfaceSheets()) {
        if (std::find(interfaceFonts().begin(), interfaceFonts().end(), name) != interfaceFonts().end())
            continue;
        // The front end's sheets are laid out as their screens draw them.
        const Bytes bytes = name == "rts_menu.bsprite"
                                ? kvwriters::writeSpriteSheet(menuButtonsSheet(fonts.label, menuSize))
                            : name == "rts_menu_in_game.bsprite"
                                ? kvwriters::writeSpriteSheet(inGameMenuSheet(fonts.label, menuSize))
                            : name == "loading_objects.bsprite"
                                ? kvwriters::writeSpriteSheet(loadingSheet(fonts.label, menuSize))
                            : name == "flag.bsprite" ? kvwriters::writeSpriteSheet(flagSheet(fonts.label, menuSize))
                            : name == "rts_interface.bsprite"
                                ? kvwriters::writeSpriteSheet(interfaceSheetWithHudButtons(sheet, menuSize))
                                : sheetBytes;
        if (!put(package, name, bytes, fail))
            return false;
        if (!put(package, textureOf(name), texture, fail))
            return false;
    }
    // Each race's unit icons, on the sheets' texture.
    const struct {
        const char *name, *letter;
    } iconSheets[] = {{"icons_units_consortium.bsprite", "C"},
                      {"icons_units_myriad.bsprite", "M"},
                      {"icons_units_wardens.bsprite", "W"}};
    // The level message's dialogue box, on the sheets' texture.
    if (!put(package, "rts_dialog.bsprite", kvwriters::writeSpriteSheet(dialogSheet(fonts.label, menuSize)), fail) ||
        !put(package, textureOf("rts_dialog.bsprite"), texture, fail))
        return false;
    for (const auto& icons : iconSheets)
        if (!put(package, icons.name, kvwriters::writeSpriteSheet(unitIconSheet(fonts.label, menuSize, icons.letter)),
                 fail) ||
            !put(package, textureOf(icons.name), texture, fail))
            return false;
    // Each achievement's icon, coloured and grey, under the name its screen
    // asks for: the title's string name ("STR_Achievements_<index>")
    // without "STR_". The icons are plain fills: a tiny texture serves.
    const int firstAchievementText = 3075, achievementCount = 57;
    const int achievementSlot = kvwriters::sampleStringSlot("Achievements");
    for (int id = 0; id < achievementCount; ++id) {
        const std::string base =
            "Achievements_" + std::to_string(firstAchievementText - achievementSlot * 1024 + id);
        for (bool unlocked : {true, false}) {
            const std::string name = base + (unlocked ? ".bsprite" : "_grey.bsprite");
            if (!put(package, name,
                     kvwriters::writeSpriteSheet(achievementIconSheet(fonts.label, menuSize, id, unlocked)), fail) ||
                !put(package, textureOf(name), plainTga(0xFFFFFFFF), fail))
                return false;
        }
    }
    for (const SFontFace& face : FontFaces) {
        kvwriters::SFontSheet font;
        if (!makeFont(o.fontFile, std::max(6, labelPixels(size) * face.scale / 100), font, fail))
            return false;
        // The sheet counts its palette images.
        if (face.secondTexture)
            font.sheet.imageCount = 2;
        if (!put(package, face.name, kvwriters::writeSpriteSheet(font.sheet), fail))
            return false;
        if (!put(package, textureOf(face.name), kvwriters::CFontSheetGenerator::MakeTga(font, face.ink), fail))
            return false;
        if (face.secondTexture &&
            !put(package, face.secondTexture, kvwriters::CFontSheetGenerator::MakeTga(font, face.secondInk), fail))
            return false;
    }
    if (!addAsianFonts(package, o, size, fail))
        return false;
    // The title screen: its picture (one per language form and screen
    // class) over the start-up loading picture.
    for (const std::string& splash : splashSheets())
        if (!addBackground(package, splash, SplashColour, fail))
            return false;
    if (!put(package, StartLoadingPicture, plainTga(StartLoadingColour), fail))
        return false;
    // The generic pictures behind a level's loading, each with its hint.
    static const uint32_t loadingTints[] = {0xFF182028, 0xFF201818, 0xFF182018};
    for (int n = 1; n <= 3; ++n)
        if (!put(package, "load_0" + std::to_string(n) + ".tga", plainTga(loadingTints[n - 1]), fail))
            return false;
    for (const auto& atlas : kvwriters::HudAtlases())
        if (!put(package, atlas.first, atlas.second, fail))
            return false;
    if (!package.write(o.root + "/" + size.name))
        return fail(size.name, "cannot be written");
    return true;
}

// A plain picture: one fill frame over a small opaque texture.
bool addBackground(GlaPacker& package, const std::string& sheetName, uint32_t colour, CFailure& fail) {
    SSpriteSheet sheet;
    sheet.modules.push_back({0, 0, 0xFFFFFFFF, 0, 0, 4, 4});
    sheet.modules.push_back({ModuleFill, 0, colour, 0, 0, 1024, 600});
    sheet.fmodules.push_back({1, 0, 0, 0});
    sheet.frames.push_back({1, 0, 0});
    if (!put(package, sheetName, kvwriters::writeSpriteSheet(sheet), fail))
        return false;
    return put(package, textureOf(sheetName), plainTga(colour), fail);
}

// ---- Sounds ------------------------------------------------------------

// A 16-bit stereo triangle wave of the given period in frames.
std::vector<int16_t> triangle(int period, int frames) {
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames) * 2);
    const int amplitude = 8000;
    for (int i = 0; i < frames; ++i) {
        const int phase = i % period;
        const int half = period / 2;
        const int value = phase < half ? -amplitude + 2 * amplitude * phase / half
                                       : amplitude - 2 * amplitude * (phase - half) / (period - half);
        samples.push_back(int16_t(value));
        samples.push_back(int16_t(value));
    }
    return samples;
}

// A short tone at the mixer's own rate, fading out over its last quarter.
// Whole mixer fragments long, so the engine plays it through without
// resampling or an end-of-data fade, and a capture of it can be checked
// sample for sample.
Bytes tone(int period, int fragments) {
    const int frames = SOUND_FRAGMENT * fragments;
    std::vector<int16_t> samples = triangle(period, frames);
    const int fadeStart = frames * 3 / 4;
    for (int i = fadeStart + 1; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            samples[size_t(2 * i + c)] = int16_t(samples[size_t(2 * i + c)] * (frames - i) / (frames - fadeStart));
    kvwriters::WavWriter wav;
    return wav.format16(2, SOUND_RATE).data16(samples).build();
}

// An interactive-music track: one segment of whole periods per entry of
// `periods`, each state looping over its segments, and a change of state
// at the exit cue with a short fade. The title track is PCM, so that a
// capture of it can be checked sample for sample; the match track is IMA
// ADPCM.
Bytes musicTrack(const SMusicTrack& track, bool adpcm) {
    kvwriters::NativeMusicWriter writer;
    if (adpcm)
        writer.formatImaAdpcm(2, SOUND_RATE, 2048);
    else
        writer.formatPcm(2, SOUND_RATE);
    for (int period : track.periods)
        writer.segment(triangle(period, period * (MUSIC_SEGMENT_FRAMES / period)));
    std::vector<kvwriters::NativeMusicWriter::SLoopingState> states;
    for (size_t s = 0; s < track.states.size(); ++s)
        states.push_back({track.states[s], track.stateSegments[s]});
    kvwriters::NativeMusicWriter::SRule change;
    change.sync = 6;
    change.fadeIn = change.fadeInEnd = change.fadeOut = 0.25f;
    if (!writer.loopingStates(states, change))
        return Bytes();
    return writer.build();
}

bool buildSounds(const SContentOptions& o, CFailure& fail) {
    kvwriters::SSoundPack pack;
    // Groups: music 1 and 2, effects 3 to 10, the interface 3.
    const char* const groupNames[] = {"default", "music",  "music_ambient", "interface", "units",  "combat",
                                      "buildings", "alerts", "voices",        "ambient",   "effects"};
    for (int g = 0; g <= 10; ++g)
        pack.groups.push_back({g, groupNames[g], g <= 2 ? "music" : "sfx", g >= 4 ? 'y' : 'n'});
    pack.banks.push_back({0, "default", 16, "steal oldest"});
    pack.banks.push_back({1, "interface", 4, "steal lowest priority"});
    pack.groupMasks = {{"music", 0x6}, {"sfx", 0x7F8}, {"interface", 0x8}};
    GlaPacker package;
    const std::vector<std::string>& labels = soundLabels();
    for (size_t uid = 0; uid < labels.size(); ++uid) {
        kvwriters::SSoundPack::SSound sound;
        sound.uid = int(uid);
        sound.label = labels[uid];
        const bool menu = labels[uid].compare(0, 9, "sfx_menu_") == 0;
        sound.group = menu ? SOUND_INTERFACE_GROUP : 4;
        sound.bank = menu ? 1 : 0;
        sound.priority = menu ? 10 : 5;
        pack.sounds.push_back(sound);
        // A distinct pitch per label: periods from 100 samples down.
        if (!put(package, labels[uid] + ".wav", tone(100 - 4 * int(uid), SOUND_FRAGMENTS), fail))
            return false;
    }
    // The music follows the sounds. The pack's format code 3 ("mpc") is the
    // engine's interactive-music decoder slot.
    const std::vector<SMusicTrack>& tracks = musicTracks();
    for (size_t m = 0; m < tracks.size(); ++m) {
        kvwriters::SSoundPack::SSound music;
        music.uid = int(labels.size() + m);
        music.label = tracks[m].label;
        music.format = "mpc";
        music.fileName = music.label + ".crn";
        music.group = MUSIC_GROUP;
        music.priority = 20;
        music.loop = true;
        pack.sounds.push_back(music);
        const Bytes file = musicTrack(tracks[m], m > 0);
        if (file.empty())
            return fail(music.fileName, "names a segment it does not hold");
        if (!put(package, music.fileName, file, fail))
            return false;
    }
    // The races' alerts come last, so that the ids above stay as they were.
    const std::vector<std::string>& alerts = raceAlertLabels();
    for (size_t a = 0; a < alerts.size(); ++a) {
        kvwriters::SSoundPack::SSound sound;
        sound.uid = int(labels.size() + tracks.size() + a);
        sound.label = alerts[a];
        sound.group = SOUND_ALERTS_GROUP;
        sound.priority = 5;
        pack.sounds.push_back(sound);
        // Each its own pitch, in a range of its own: periods 60 to 39.
        if (!put(package, alerts[a] + ".wav", tone(60 - int(a % 22), SOUND_FRAGMENTS), fail))
            return false;
    }
    std::string xml, why;
    if (!kvwriters::writeSoundPack(pack, xml, &why))
        return fail("sounds.xml", why);
    if (!put(package, "sounds.xml", xml, fail))
        return false;
    if (!package.write(o.root + "/sounds.gla"))
        return fail("sounds.gla", "cannot be written");
    return true;
}

// ---- Levels ------------------------------------------------------------

bool buildLevels(const SContentOptions& o, CFailure& fail) {
    std::string list;
    const std::vector<std::string>& names = levelNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool menu = i == 0;
        list += name + "\r\n";
        // Terrain sides the grid holds whole: powers of two.
        static const int sides[] = {16, 32, 64};
        const int players = name == FourPlayerMapName ? 4 : 2;
        const int side = players > 2 ? int(FOUR_PLAYER_MAP_SIDE) : sides[i % 3];
        if (!kvwriters::TerrainSideFitsGrid(side))
            return fail(name + ".lvc", "a terrain side of " + std::to_string(side) + " tiles is not a power of two");
        // The campaign opens on a short level of its own: a squad against a
        // small outpost.
        // A skirmish map's first view shows the player's units.
        const bool skirmishMap = !menu && name.compare(0, 9, "skirmish_") == 0;
        const int entities = menu ? 4 : players > 2 ? players * FOUR_PLAYER_MAP_UNITS : 20 + 10 * int(i);
        const std::vector<int> kinds = {10002, 10003, 10005};
        const kvwriters::SampleLevel level =
            name == "campaign_1" ? kvwriters::BuildCampaignOpeningLevel()
            : skirmishMap ? kvwriters::BuildSampleSkirmishMap(side, entities, {kvwriters::SkirmishMapUnitKind},
                                                              players, players == 2)
                                 : kvwriters::BuildSampleLevel(side, entities, kinds);
        kvwriters::SLevelDescription d;
        d.levelNumber = int(i) + 1;
        d.environment = 1 + int(i) % 5;
        d.playerCount = players;
        // The campaign's levels after the skirmish maps: one short campaign.
        const bool campaign = name.compare(0, 9, "campaign_") == 0;
        d.skirmish = d.multiplayer = !menu && !campaign;
        d.skirmish = d.skirmish && players == 2;
        d.campaign = campaign;
        d.campaignKey = campaign ? "STR_CAMPAIGN_NAME" : "";
        d.menu = menu;
        // The campaign opens on its first level; the second waits for it.
        d.unlocked = name != "campaign_2";
        d.playerRace = 1;
        const std::string chunk = name == "campaign_1" ? kvwriters::CampaignOpeningChunkSource(d.levelNumber)
                                                       : kvwriters::SampleCampaignChunkSource(d.levelNumber);
        if (campaign && (d.script = kvwriters::CompileScriptChunk(chunk, name.c_str())).empty())
            return fail(name + ".info", "its mission script does not compile");
        // A skirmish map's match ends once a side is wiped out.
        if (skirmishMap && (d.script = kvwriters::CompileScriptChunk(kvwriters::SkirmishMapChunkSource(d.levelNumber),
                                                                      name.c_str()))
                               .empty())
            return fail(name + ".info", "its skirmish script does not compile");
        GlaPacker package;
        if (!put(package, name + ".info", kvwriters::WriteLevelDescription(d), fail))
            return false;
        if (!put(package, name + ".lvc", level.level, fail))
            return false;
        static const char* const titles[] = {"Harbour at dusk", "Twin Valleys", "Iron Pass", "Kessel Bay",
                                             "The Foundry Road"};
        const std::string title = players > 2 ? "Four Corners" : titles[i % 5];
        if (!addStringPack(package, name,
                           [&](const std::string& suffix) {
                               kvwriters::StringPackCompiler::Strings s = {{"STR_LEVEL_NAME", title},
                                                                          {"STR_LEVEL_LOAD", "Loading " + title}};
                               if (campaign)
                                   s.push_back({"STR_CAMPAIGN_NAME", "The Iron Coast"});
                               for (int t = 0; campaign && t < kvwriters::SAMPLE_CAMPAIGN_TEXT_COUNT; ++t)
                                   s.push_back({kvwriters::SAMPLE_CAMPAIGN_TEXTS[t][0], kvwriters::SAMPLE_CAMPAIGN_TEXTS[t][1]});
                               for (int t = 0; name == "campaign_1" && t < kvwriters::CAMPAIGN_OPENING_TEXT_COUNT; ++t)
                                   s.push_back({kvwriters::CAMPAIGN_OPENING_TEXTS[t][0], kvwriters::CAMPAIGN_OPENING_TEXTS[t][1]});
                               (void)suffix;
                               return s;
                           },
                           fail))
            return false;
        if (menu && !addStringPack(package, "menu",
                                   [](const std::string& suffix) { return packStrings("menu", suffix); },
                                   fail))
            return false;
        if (!addBackground(package, name + "_menu_bk.bsprite", 0xFF203040, fail) ||
            !addBackground(package, name + "_menu_bk_highres.bsprite", 0xFF203040, fail))
            return false;
        // The campaign's first level has a loading picture of its own (with
        // its framed caption); the second shows a generic one and a hint.
        if (name == "campaign_1" && !put(package, "loading_" + name + "_highres.tga", plainTga(0xFF283040), fail))
            return false;
        if (!package.write(o.root + "/" + name + ".gla"))
            return fail(name + ".gla", "cannot be written");
    }
    if (!kvwriters::writeFile(o.root + "/levels.txt", list))
        return fail("levels.txt", "cannot be written");
    return true;
}

// ---- Models ------------------------------------------------------------

// Texels of a model's texture: a checker of two greys with a light band
// across the middle, where the mask lets the team colour show.
const int TextureSide = 16;

bool inTeamBand(int y) { return y >= TextureSide * 3 / 8 && y < TextureSide * 5 / 8; }

uint32_t modelTexel(int x, int y, void*) {
    if (inTeamBand(y))
        return 0xFFC8C8C8;
    return ((x / 4 + y / 4) % 2) ? 0xFF606060 : 0xFF909090;
}

uint32_t maskTexel(int, int y, void*) { return inTeamBand(y) ? 0xFFFFFFFF : 0x00000000; }

std::string stemOf(const std::string& file) { return file.substr(0, file.rfind('.')); }

bool addModel(GlaPacker& package, const std::string& file, const float (&size)[3], bool teamColour, CFailure& fail) {
    kvwriters::SSampleModel model;
    // The units' bodies are skinned and carry their clips.
    model.animated = teamColour;
    model.id = stemOf(file);
    model.texture = model.id + ".tga";
    for (int a = 0; a < 3; ++a)
        model.size[a] = size[a];
    if (!put(package, file, kvwriters::buildSampleModel(model), fail))
        return false;
    // The artist's ".tga" name is shipped as ".pvr", the game's texture form.
    if (!put(package, model.id + ".pvr", kvwriters::makeMippedPvr(TextureSide, TextureSide, &modelTexel, nullptr), fail))
        return false;
    return !teamColour ||
           put(package, model.id + "_mask.pvr", kvwriters::makeMippedPvr(TextureSide, TextureSide, &maskTexel, nullptr),
               fail);
}

// The beams' textures, whose u runs along a beam and v across it: the
// laser's one frame a red glow round a white core; the lightning's four
// frames, one band each, a blue-white zigzag that differs from band to band.
const int BeamTextureSide = 32;
const int LightningFrames = 4;

uint32_t laserTexel(int, int y, void*) {
    const int fromAxis = std::abs(2 * y + 1 - BeamTextureSide);
    if (fromAxis < 8)
        return 0xFFFFF0F0;
    return fromAxis < 22 ? 0xC0FF3020 : 0x00000000;
}

uint32_t lightningTexel(int x, int y, void*) {
    const int band = BeamTextureSide / LightningFrames;
    const int frame = y / band, across = y % band;
    const int bolt = band / 2 + (x * 5 + frame * 3) % 5 - 2;
    return std::abs(across - bolt) <= 1 ? 0xFFD0E8FF : 0x00000000;
}

bool addBeamTextures(GlaPacker& package, CFailure& fail) {
    return put(package, "laser_01.pvr",
               kvwriters::makeMippedPvr(BeamTextureSide, BeamTextureSide, &laserTexel, nullptr), fail) &&
           put(package, "lightning_effect.pvr",
               kvwriters::makeMippedPvr(BeamTextureSide, BeamTextureSide, &lightningTexel, nullptr), fail);
}

bool buildEntities(const SContentOptions& o, CFailure& fail) {
    GlaPacker entities;
    if (!put(entities, "gol.bin", kvwriters::BuildSampleLevel(16, 0, {10002}).library, fail))
        return false;
    const std::vector<std::string>& units = unitModelFiles();
    for (size_t i = 0; i < units.size(); ++i) {
        const float unit[3] = {80, 80, 60}, building[3] = {300, 300, 200};
        if (!addModel(entities, units[i], isBuildingTemplate(int(i)) ? building : unit, true, fail))
            return false;
    }
    for (const std::string& file : libraryModelFiles()) {
        const float size[3] = {60, 60, 40};
        if (!addModel(entities, file, size, false, fail))
            return false;
    }
    if (!put(entities, TransparencyMaterialFile, kvwriters::buildTransparencyMaterial(), fail))
        return false;
    if (!addBeamTextures(entities, fail))
        return false;
    for (const auto& sky : kvwriters::sampleSkyFiles())
        if (!put(entities, sky.first, sky.second, fail))
            return false;
    for (const auto& marker : kvwriters::selectionMarkerFiles())
        if (!put(entities, marker.first, marker.second, fail))
            return false;
    for (const auto& shader : kvwriters::sampleModelShaders())
        if (!put(entities, shader.first, shader.second, fail))
            return false;
    if (!entities.write(o.root + "/entities.gla"))
        return fail("entities.gla", "cannot be written");
    return true;
}

// ---- Start-up clips ----------------------------------------------------

// A clip holding only its file-type box: the build on Linux has no video
// decoder, and the player needs only a file to open.
Bytes emptyClip(const char brand[4]) {
    const unsigned char box[24] = {0,   0,   0,   24,  'f', 't', 'y', 'p', uint8_t(brand[0]), uint8_t(brand[1]),
                                   uint8_t(brand[2]), uint8_t(brand[3]), 0, 0, 0, 0, 'i', 's', 'o', 'm',
                                   'm', 'p', '4', '1'};
    return Bytes(box, box + sizeof(box));
}

} // namespace

const std::vector<std::string>& interfaceSheets() {
    static const std::vector<std::string> names = {
        "rts_menu.bsprite",        "rts_menu_in_game.bsprite", "rts_interface.bsprite",   "loading_objects.bsprite",
        "korean_objects.bsprite",  "logo.bsprite",             "flag.bsprite",            "menu_font_blue.bsprite",
        "menu_font_red.bsprite",   "new_big_font.bsprite",     "new_font_medium.bsprite", "new_font_small.bsprite",
        "jap_font.bsprite"};
    return names;
}

const std::vector<std::string>& splashSheets() {
    static const std::vector<std::string> names = {"splash.bsprite", "splash_jp.bsprite", "splash_highres.bsprite",
                                                   "splash_jp_highres.bsprite"};
    return names;
}

const char* const StartLoadingPicture = "start_loading_bg.tga";

const std::vector<std::string>& interfaceFonts() {
    static const std::vector<std::string> names = {"menu_font_blue.bsprite", "menu_font_red.bsprite",
                                                   "new_big_font.bsprite", "new_font_medium.bsprite",
                                                   "new_font_small.bsprite", "jap_font.bsprite"};
    return names;
}

const std::vector<std::string>& asianFonts() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const SAsianFont& asian : AsianFonts)
            out.push_back(asian.name);
        return out;
    }();
    return names;
}

const std::vector<SSpritePackage>& spritePackages() {
    static const std::vector<SSpritePackage> packages = {{"sprites.gla", 480, 320},
                                                         {"sprites_800.gla", 800, 480},
                                                         {"sprites_854.gla", 854, 480},
                                                         {"sprites_high_res.gla", 960, 640},
                                                         {"sprites_1024.gla", 1024, 600}};
    return packages;
}

const std::vector<std::string>& soundLabels() {
    static const std::vector<std::string> labels = {
        "sfx_menu_open",  "sfx_menu_close",          "sfx_menu_back",            "sfx_menu_confirm",
        "sfx_menu_error", "sfx_menu_tab",            "sfx_menu_volume",          "sfx_menu_selection_open",
        "sfx_menu_selection_close", "sfx_build_add_unit", "sfx_under_attack_map_signal"};
    return labels;
}

const std::vector<std::string>& raceAlertLabels() {
    // The error sounds, then the alerts by alert type (2 to 10).
    static const char* const suffixes[] = {"no_resources",        "no_build",          "building_complete",
                                           "research_complete",   "forces_under_attack", "base_under_attack",
                                           "node_low",            "node_depleted",     "energy_low",
                                           "energy_depleted",     "idle"};
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (int race = 0; race < 4; ++race)
            for (const char* suffix : suffixes)
                out.push_back("sfx_race" + std::to_string(race) + "_alert_" + suffix);
        return out;
    }();
    return labels;
}

const std::vector<SMusicTrack>& musicTracks() {
    // The title track's states are the sound manager's first pair of music
    // state names, the match track's the other two pairs.
    static const std::vector<SMusicTrack> tracks = {
        {"m_menu_title_loop", {"idle", "action"}, {120, 80}, {{0}, {1}}},
        {"m_match_loop", {"quiet", "intense", "action"}, {150, 100, 75}, {{0}, {1, 2}, {2}}},
        {"cutscene_dramatic_loop01", {"idle", "action"}, {110, 70}, {{0}, {1}}},
    };
    return tracks;
}

const std::vector<std::string>& stringPacks() {
    static const std::vector<std::string> packs = {"MAIN", "Achievements", "Interface", "Help"};
    return packs;
}

const std::vector<std::string>& languageSuffixes() {
    static const std::vector<std::string> suffixes = {"_EN", "_FR", "_DE", "_SP", "_IT", "_JP", "_BR", "_KR", "_CH"};
    return suffixes;
}

const std::vector<std::string>& levelNames() {
    static const std::vector<std::string> names = {"menu_level", "skirmish_1", "skirmish_2", "campaign_1", "campaign_2",
                                                   FourPlayerMapName};
    return names;
}

const char* const FourPlayerMapName = "skirmish_3";

const char* const TransparencyMaterialFile = "transparency_material.bdae";

const std::vector<std::string>& unitModelFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (int i = 0; i <= kvwriters::SKIRMISH_LAST_TEMPLATE; ++i)
            out.push_back("unit" + std::to_string(i) + ".bdae");
        return out;
    }();
    return files;
}

const std::vector<std::string>& libraryModelFiles() {
    static const std::vector<std::string> files = {"rock.bdae", "flag.bdae", "marker.bdae"};
    return files;
}

const std::vector<std::string>& contentFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out = {"strings.gla"};
        for (const SSpritePackage& p : spritePackages())
            out.push_back(p.name);
        out.insert(out.end(), {"effects.gla", "sounds.gla", "gamedb.gla"});
        for (const std::string& level : levelNames())
            out.push_back(level + ".gla");
        out.insert(out.end(), {"levels.txt", "entities.gla", "KVLOGO.mp4", "VIDEO.m4v", "interface.dat"});
        out.push_back("oconf.bar");
        return out;
    }();
    return files;
}

bool buildContent(const SContentOptions& o, std::string& error) {
    CFailure fail(error);
    GlaPacker strings;
    for (const std::string& pack : stringPacks()) {
        if (!addStringPack(strings, pack,
                           [&](const std::string& suffix) { return packStrings(pack, suffix); },
                           fail))
            return false;
    }
    if (!strings.write(o.root + "/strings.gla"))
        return fail("strings.gla", "cannot be written");

    for (const SSpritePackage& size : spritePackages())
        if (!buildSpritePackage(o, size, fail))
            return false;

    const kvwriters::SDefaultEffects effects = kvwriters::buildDefaultEffects();
    GlaPacker effectPackage;
    if (!put(effectPackage, "DefaultEffects.bdae", effects.database, fail))
        return false;
    for (const auto& shader : effects.shaders)
        if (!put(effectPackage, shader.first, shader.second, fail))
            return false;
    for (const auto& file : kvwriters::SampleGroundFiles())
        if (!put(effectPackage, file.first, file.second, fail))
            return false;
    for (const auto& file : kvwriters::SamplePostEffectFiles())
        if (!put(effectPackage, file.first, file.second, fail))
            return false;
    if (!put(effectPackage, "effects.bin", kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects()), fail))
        return false;
    if (!effectPackage.write(o.root + "/effects.gla"))
        return fail("effects.gla", "cannot be written");

    if (!buildSounds(o, fail))
        return false;

    // Template 3, which the levels place, fires laser beams. The skirmish's
    // templates follow the plain ones: the skirmish maps' bases.
    const int laserTemplate = 3;
    const kvwriters::GameDbSample database =
        kvwriters::BuildGameDbSample(DatabaseTemplates, nullptr, &unitModelFiles(), true, laserTemplate, true);
    GlaPacker gamedb;
    if (!put(gamedb, "gamedb.gamedb", database.database, fail))
        return false;
    if (!put(gamedb, "GlobalStringTable.gst", database.strings, fail))
        return false;
    if (!gamedb.write(o.root + "/gamedb.gla"))
        return fail("gamedb.gla", "cannot be written");

    if (!buildLevels(o, fail))
        return false;
    if (!buildEntities(o, fail))
        return false;
    if (!kvwriters::writeFile(o.root + "/KVLOGO.mp4", emptyClip("mp42")))
        return fail("KVLOGO.mp4", "cannot be written");
    if (!kvwriters::writeFile(o.root + "/VIDEO.m4v", emptyClip("M4V ")))
        return fail("VIDEO.m4v", "cannot be written");
    if (!kvwriters::writeFile(o.root + "/interface.dat", kvwriters::WriteInterfaceLayout(kvwriters::DefaultInterfaceLayout(1024, 600, true))))
        return fail("interface.dat", "cannot be written");
    // The online service's game id: the test service's (its default --qti).
    kvwriters::SOnlineConfig online;
    online.crLf = true;
    std::string onlineText;
    if (kvwriters::writeOnlineConfig(online, onlineText) != kvwriters::ECS_OK ||
        !kvwriters::writeFile(o.root + "/" + kvwriters::ONLINE_CONFIG_FILE, onlineText))
        return fail("oconf.bar", "cannot be written");
    return true;
}

} // namespace kvcontent
