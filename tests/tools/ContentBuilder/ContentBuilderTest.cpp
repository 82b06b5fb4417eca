// The sample content set: two builds give the same bytes, and the program
// started on it (headless, on llvmpipe) reads every file through its own
// readers, logs no missing file or material, and its 2D layer draws.

#include "content/CContentBuilder.h"
#include "fontsheet/FontGlyphMaps.h"
#include "headlessmatch/CMatchRunner.h"
#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"
#include "writers/DefaultEffectsWriter.h"
#include "writers/GameDbSample.h"
#include "writers/SampleStrings.h"

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/Data/CStrings.h"
#include "Application/EventHandler.h"
#include "Application/Input/TouchScreenBase.h"
#include "Application/KVGame.h"
#include "Interface/CFont.h"
#include "Interface/CSprite.h"
#include "Interface/CSpriteManager.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "writers/SampleLevel.h"
#include "writers/SelectionMarkers.h"
#include "Interface/FontHelper.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/SCategoryTemplate.h"
#include "Gameplay/Core/Database/SCommandEventTemplate.h"
#include "Gameplay/Core/Database/CTechTables.h"
#include "Gameplay/Core/Database/TrainingBuildProps.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Players/GamePlayer.h"
#include "Quarn/CCustomColladaFactory.h"
#include "Quarn/CCustomResFactory.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "platform/control.h"
#include "quarn/core/IDevice.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/image/CImage.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/texture/CTextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const Font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const DataRoot = "app/native/data";

bool build(const std::string& root, std::string& error) {
    kvcontent::SContentOptions options;
    options.root = root;
    options.fontFile = Font;
    return kvcontent::buildContent(options, error);
}

std::vector<std::string> listing(const std::string& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> readMember(const char* name) {
    quarn::io::IReadFile* file = g_FileSystem->createAndOpenFile(name);
    std::vector<unsigned char> bytes;
    if (!file)
        return bytes;
    bytes.resize(size_t(file->getSize()));
    if (file->read(bytes.data(), unsigned(bytes.size())) != int(bytes.size()))
        bytes.clear();
    file->drop();
    return bytes;
}

TEST(ContentBuilder, TwoBuildsGiveTheSameBytesAndOnlyTheListedFiles) {
    kvtest::TempDataDir dir;
    std::string error;
    ASSERT_TRUE(build("first", error)) << error;
    ASSERT_TRUE(build("second", error)) << error;
    std::vector<std::string> expected = kvcontent::contentFiles();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listing("first"));
    for (const std::string& name : kvcontent::contentFiles()) {
        const std::vector<unsigned char> first = kvtest::readFile("first/" + name);
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_TRUE(first == kvtest::readFile("second/" + name)) << name << " differs between two builds";
    }
}

TEST(ContentBuilder, AFontItCannotReadIsRefusedByName) {
    kvtest::TempDataDir dir;
    for (const bool cjk : {false, true}) {
        kvcontent::SContentOptions options;
        options.root = "out";
        options.fontFile = cjk ? Font : "no-such-font.ttf";
        options.cjkFontFile = cjk ? "no-such-cjk-font.ttc" : options.cjkFontFile;
        std::string error;
        EXPECT_FALSE(kvcontent::buildContent(options, error));
        EXPECT_NE(std::string::npos, error.find(cjk ? "no-such-cjk-font.ttc" : "no-such-font.ttf")) << error;
    }
}

// The program on the built content, headless on the platform layer's
// surfaceless EGL, with the game's own application calls.
class ContentOnTheProgramTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(build(DataRoot, error)) << error;
        kvplatform::resetForTest();
        kvplatform::setWindowSystem(kvplatform::EWS_HEADLESS);
        AppPlaybook::instance().setApplicationCalls(AppPlaybook::applicationCalls());
        TouchScreenBase::DropPendingTouches();
    }
    void TearDown() override {
        kvplatform::setEventPollHook(nullptr);
        TouchScreenBase::DropPendingTouches();
        kvplatform::resetForTest();
        // The packages stay mounted in the process's file system otherwise.
        for (const std::string& name : kvcontent::contentFiles())
            g_FileSystem->removeFileArchive(name.c_str());
    }

    // Every sheet and font of the mounted sprite package, with its texture,
    // through the sprite manager on the program's driver.
    void loadSheets() {
        CSpriteManager sprites(g_device->getVideoDriver(), g_FileSystem.get());
        const std::vector<std::string>& fonts = kvcontent::interfaceFonts();
        for (const std::string& sheet : kvcontent::interfaceSheets()) {
            const bool font = std::find(fonts.begin(), fonts.end(), sheet) != fonts.end();
            EXPECT_EQ(CSpriteManager::ER_LOADED, sprites.LoadSprite(sheet.c_str(), font)) << sheet;
        }
        // A sheet is also a font: frame 0 holds the label glyphs.
        EXPECT_EQ(CSpriteManager::ER_LOADED, sprites.LoadSprite("rts_interface.bsprite", true));
        EXPECT_TRUE(sprites.GetFont("menu_font_blue.bsprite"));
    }

    // A leaderboard row's flag, drawn on the program's driver where the row
    // puts it: every pixel it changes lies inside its frame at that place
    // (a flag drawn at its grid cell of the generic sheet would not).
    void paintsAFlagAtItsPlace() {
        quarn::video::IVideoDriver* driver = g_device->getVideoDriver();
        CSpriteManager sprites(driver, g_FileSystem.get());
        ASSERT_EQ(CSpriteManager::ER_LOADED, sprites.LoadSprite("flag.bsprite", false));
        const CSprite* flags = sprites.GetSprite("flag.bsprite");
        ASSERT_TRUE(flags);
        const int frame = 19, x = 300, y = 200; // "FR"
        const int w = flags->GetFrameWidth(frame), h = flags->GetFrameHeight(frame);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        const boost::intrusive_ptr<quarn::video::CImage> before = driver->createScreenShot();
        driver->beginScene2D();
        flags->PaintFrame(frame, x, y, 0, 0, 0, 255);
        driver->endScene2D();
        const boost::intrusive_ptr<quarn::video::CImage> after = driver->createScreenShot();
        ASSERT_TRUE(before && after);
        int changed = 0, outside = 0;
        const auto size = after->getDimension();
        for (int py = 0; py < size.Height; py += 2)
            for (int px = 0; px < size.Width; px += 2) {
                if (before->getPixel(px, py) == after->getPixel(px, py))
                    continue;
                ++changed;
                const bool inside = px >= x && px < x + w && py >= y && py < y + h;
                outside += inside ? 0 : 1;
            }
        EXPECT_GT(changed, 0) << "the flag was drawn";
        EXPECT_EQ(0, outside) << "pixels changed away from the flag's place";
    }

    // The Asian fonts with their ".pvr" textures, as the language screens
    // load them: each holds every glyph of its table, and a text of the
    // language measures wider than the same number of unknown characters.
    void loadAsianFonts() {
        CSpriteManager sprites(g_device->getVideoDriver(), g_FileSystem.get());
        const struct {
            const char* text;   // two characters of the font's table
            const char* absent; // two the table lacks
        } samples[] = {
            {"\xE3\x81\x8B\xE3\x81\xAA", "\xE6\x97\xA5\xE6\x97\xA5"}, // kana; U+65E5
            {"\xE3\x81\x8B\xE3\x81\xAA", "\xE6\x97\xA5\xE6\x97\xA5"},
            {"\xEA\xB0\x80\xEB\x82\x98", "\xED\x95\x9C\xED\x95\x9C"}, // U+AC00 U+B098; U+D55C
            {"\xEA\xB0\x80\xEB\x82\x98", "\xED\x95\x9C\xED\x95\x9C"},
            {"\xE4\xB8\x80\xE4\xB8\x81", "\xE6\x97\xA5\xE6\x97\xA5"}, // U+4E00 U+4E01; U+65E5
            {"\xE4\xB8\x80\xE4\xB8\x81", "\xE6\x97\xA5\xE6\x97\xA5"},
        };
        // Two fonts per language, medium and large.
        const kvwriters::E_FONT_MAP asianMaps[] = {kvwriters::EFM_JAPANESE, kvwriters::EFM_KOREAN,
                                                   kvwriters::EFM_CHINESE};
        const std::vector<std::string>& fonts = kvcontent::asianFonts();
        ASSERT_EQ(sizeof(samples) / sizeof(samples[0]), fonts.size());
        for (size_t f = 0; f < fonts.size(); ++f) {
            const std::string& name = fonts[f];
            const std::string texture = name.substr(0, name.size() - 8) + ".pvr";
            ASSERT_EQ(CSpriteManager::ER_LOADED, sprites.LoadSprite(name.c_str(), std::vector<std::string>{texture}, true)) << name;
            CFont* font = sprites.GetFont(name.c_str());
            ASSERT_TRUE(font) << name;
            EXPECT_EQ(quarn::s32(kvwriters::fontGlyphCodePoints(asianMaps[f / 2]).size()), font->GetModuleCount())
                << name;
            quarn::s32 width = 0, height = 0, absentWidth = 0;
            font->GetStringSize(samples[f].text, &width, &height);
            font->GetStringSize(samples[f].absent, &absentWidth, &height);
            EXPECT_GT(width, absentWidth) << name;
            EXPECT_GT(height, 0) << name;
        }
    }

    // The font helper's four fonts with every palette image, in a manager
    // of their own: the medium font's second palette is its red one.
    void loadHelperFonts() {
        CSpriteManager sprites(g_device->getVideoDriver(), g_FileSystem.get());
        EXPECT_EQ(CSpriteManager::ER_LOADED, FontHelper::Load());
        CFont* red = FontHelper::GetFont(0x1000001, false);
        ASSERT_TRUE(red);
        EXPECT_EQ(1, red->GetPalette());
        EXPECT_TRUE(FontHelper::GetFont(0x3000000, false));
    }

    // Every string pack of every language, with its name map.
    void loadStrings() {
        for (const std::string& pack : kvcontent::stringPacks()) {
            for (const std::string& suffix : kvcontent::languageSuffixes()) {
                CStrings strings;
                quarn::io::IReadFile* texts = g_FileSystem->createAndOpenFile((pack + suffix + ".bin").c_str());
                quarn::io::IReadFile* offsets = g_FileSystem->createAndOpenFile((pack + suffix + ".off").c_str());
                quarn::io::IReadFile* map = g_FileSystem->createAndOpenFile((pack + "_map.bin").c_str());
                EXPECT_EQ(0, strings.LoadStringPack(texts, offsets)) << pack << suffix;
                EXPECT_EQ(0, strings.LoadStringMap(map)) << pack;
                // English holds every text; a language ends at its last
                // translated one.
                const size_t written = kvwriters::sampleTexts(pack, suffix.substr(1)).size();
                EXPECT_EQ(strings.GetStringCount(), int(std::max<size_t>(1, written))) << pack << suffix;
                if (suffix == "_EN") {
                    EXPECT_GT(strings.GetStringCount(), 16) << pack;
                }
                EXPECT_EQ(1, strings.GetStringIdFromName(("STR_" + pack + "_1").c_str())) << pack;
                for (quarn::io::IReadFile* file : {texts, offsets, map})
                    if (file)
                        file->drop();
            }
        }
    }

    // The built-in material types the 2D layer and the fonts use.
    void buildMaterials() {
        quarn::video::CMaterialRendererManager* manager = g_device->getVideoDriver()->getMaterialRendererManager();
        using namespace quarn::video;
        for (E_MATERIAL_TYPE type : {EMT_UNLIT_NON_TEXTURED_NO_DEPTH, EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
                                     EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH, EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING,
                                     EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
                                     EMT_UNLIT_TEXTURED_NO_DEPTH})
            EXPECT_NE(0xFFFF, manager->createMaterialRenderer(type)) << type;
        // The driver commits a texture by setting the parameter whose id is
        // the texture's type (a 2D texture: 0) on this one.
        const quarn::u16 force = manager->createMaterialRenderer(EMT_FORCE_COMMIT_TEXTURE);
        ASSERT_NE(0xFFFF, force);
        EXPECT_EQ(ETT_2D, manager->getMaterialInstance(force)->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0));
    }

    // The sound pack names a WAV file in its package for every sound label,
    // then an interactive-music file for every music track.
    void readSounds() {
        ASSERT_TRUE(g_FileSystem->addCustomPakArchive("sounds.gla", true, true));
        quarn::io::IQuarnXMLReaderUTF8* xml = g_FileSystem->createXMLReaderUTF8("sounds.xml");
        ASSERT_TRUE(xml);
        std::vector<std::string> labels;
        while (xml->read()) {
            if (xml->getNodeType() != quarn::io::EXNT_ELEMENT || std::string(xml->getNodeName()) != "sound")
                continue;
            const char* label = xml->getAttributeValue("label");
            ASSERT_TRUE(label);
            labels.push_back(label);
            const char* file = xml->getAttributeValue("filename");
            if (file) {
                const std::vector<unsigned char> music = readMember(file);
                ASSERT_GT(music.size(), 8u) << label;
                EXPECT_EQ(0, std::string(music.begin(), music.begin() + 4).compare("CrvN")) << label;
                continue;
            }
            const std::vector<unsigned char> wav = readMember((std::string(label) + ".wav").c_str());
            ASSERT_GT(wav.size(), 44u) << label;
            EXPECT_EQ(0, std::string(wav.begin() + 8, wav.begin() + 12).compare("WAVE")) << label;
        }
        xml->drop();
        std::vector<std::string> expected = kvcontent::soundLabels();
        for (const kvcontent::SMusicTrack& track : kvcontent::musicTracks())
            expected.push_back(track.label);
        for (const std::string& alert : kvcontent::raceAlertLabels())
            expected.push_back(alert);
        EXPECT_EQ(expected, labels);
    }

    // The selection markers' sheet over its texture (from entities.gla,
    // which matchSetup mounts): a ring module for each marker size.
    void loadSelectionMarkers() {
        CSpriteManager sprites(g_device->getVideoDriver(), g_FileSystem.get());
        ASSERT_EQ(CSpriteManager::ER_LOADED,
                  sprites.LoadSprite(kvwriters::SELECTION_MARKER_SHEET, kvwriters::SELECTION_MARKER_TEXTURE, false));
        const CSprite* sheet = sprites.GetSprite(kvwriters::SELECTION_MARKER_SHEET);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(kvwriters::SELECTION_MARKER_MODULES, sheet->GetModuleCount());
        EXPECT_EQ(384, sheet->GetModuleU1(7));
        EXPECT_EQ(128, sheet->GetModuleV1(7));
    }

    // The game database and the object library, as a match reads them.
    CMatchRunner::SSetup matchSetup() {
        CMatchRunner::SSetup setup;
        EXPECT_TRUE(g_FileSystem->addCustomPakArchive("gamedb.gla", true, true));
        EXPECT_TRUE(g_FileSystem->addCustomPakArchive("entities.gla", true, true));
        setup.database = readMember("gamedb.gamedb");
        setup.strings = readMember("GlobalStringTable.gst");
        EXPECT_TRUE(kvtest::writeFile("level/gol.bin", readMember("gol.bin")));
        setup.libraryFile = "level/gol.bin";
        return setup;
    }

    // A skirmish map's base: player 1's worker offers the construction
    // (Build through the building chooser, cursor mode 5) in the command
    // panel's first slot (key 1), its factory the training (Training through
    // the unit chooser, mode 4), and both have products to choose; a mineral
    // field stands beside them.
    static void checkSkirmishBase(const CMatchRunner& runner, const std::string& level) {
        const Game* game = runner.GetGame();
        ASSERT_TRUE(game && game->m_entityManager && game->GetDatabase()) << level;
        const CCommandTables& tables = game->GetDatabase()->Commands();
        const struct {
            int id, command, cursorMode;
        } base[] = {{kvwriters::SkirmishMapWorkerId, 14, 5}, {kvwriters::SkirmishMapFactoryId, 9, 4}};
        for (const auto& entry : base) {
            const ManagedPtr<Entity> e = game->m_entityManager->FindEntity(entry.id);
            ASSERT_TRUE(e && e->m_props) << level << ": no entity " << entry.id;
            EXPECT_EQ(1, e->m_playerId) << level << ": " << entry.id;
            const SCommandEventTemplate* first = nullptr;
            for (int c = 0; c < tables.GetCategoryCount(); ++c) {
                const SCategoryTemplate* category = tables.GetCategory(c);
                if (category && category->number >= 0 && category->number < 32 &&
                    (e->m_props->categoryMask >> category->number & 1u))
                    for (const CEventsByKey::Entry& event : category->events)
                        if (event.second && event.second->key == 1u)
                            first = event.second;
            }
            ASSERT_TRUE(first) << level << ": entity " << entry.id << " has nothing in the first slot";
            EXPECT_EQ(entry.command, first->commandIndex) << level << ": " << entry.id;
            EXPECT_EQ(entry.cursorMode, first->kept) << level << ": " << entry.id;
            const CTableRow<TrainingBuildProps*> products = game->GetDatabase()->Tech().GetTrainingBuildVector(e->m_props->typeId);
            EXPECT_FALSE(products.empty()) << level << ": " << entry.id;
            // The chooser captions its products with their names.
            for (const TrainingBuildProps* product : products) {
                const UnitProps* made = product ? game->GetDatabase()->FindTemplate(product->product) : nullptr;
                ASSERT_TRUE(made) << level << ": " << entry.id;
                EXPECT_EQ(kvwriters::FirstSkirmishNameText + made->typeId - kvwriters::SKIRMISH_FIRST_TEMPLATE,
                          made->nameText)
                    << level << ": template " << made->typeId;
            }
        }
        // Beside the block, the base's mineral field, where the worker builds
        // its refinery.
        const ManagedPtr<Entity> field = game->m_entityManager->FindEntity(kvwriters::SkirmishMapFieldId);
        ASSERT_TRUE(field && field->m_props) << level << ": no mineral field";
        EXPECT_TRUE(field->IsResource()) << level;
        EXPECT_GT(field->m_health, 0.f) << level;
    }

    // The game database and every level load into a headless match.
    void playLevels(CMatchRunner::SSetup setup) {
        for (const std::string& level : kvcontent::levelNames()) {
            ASSERT_TRUE(g_FileSystem->addCustomPakArchive((level + ".gla").c_str(), true, true)) << level;
            ASSERT_FALSE(readMember((level + ".info").c_str()).empty()) << level;
            ASSERT_TRUE(kvtest::writeFile("level/" + level + ".lvc", readMember((level + ".lvc").c_str())));
            setup.levelFile = "level/" + level + ".lvc";
            // The map for four seats every corner's player.
            setup.players.resize(2);
            if (level == kvcontent::FourPlayerMapName)
                setup.players.insert(setup.players.end(), {{3, 3, 2}, {4, 1, 3}});
            CMatchRunner runner;
            EXPECT_TRUE(runner.Load(setup)) << level;
            runner.Tick();
            if (level.compare(0, 9, "skirmish_") == 0 && level != kvcontent::FourPlayerMapName)
                checkSkirmishBase(runner, level);
            g_FileSystem->removeFileArchive((level + ".gla").c_str());
        }
    }

    // The command panel's slots show each command's own icon: every event
    // names drawn frames of the interface sheet, and no two commands share
    // an icon.
    void checkCommandIcons(CMatchRunner::SSetup setup) {
        setup.levelFile = "level/" + kvcontent::levelNames()[1] + ".lvc";
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        CSpriteManager sprites(g_device->getVideoDriver(), g_FileSystem.get());
        ASSERT_EQ(CSpriteManager::ER_LOADED, sprites.LoadSprite("rts_interface.bsprite", false));
        const CSprite* sheet = sprites.GetSprite("rts_interface.bsprite");
        ASSERT_TRUE(sheet);
        const CCommandTables& tables = runner.GetGame()->GetDatabase()->Commands();
        ASSERT_GT(tables.GetEventCount(), 0);
        std::map<int, int> commandOfIcon;
        for (int i = 0; i < tables.GetEventCount(); ++i) {
            const SCommandEventTemplate* event = tables.GetCommandEvent(i);
            ASSERT_TRUE(event);
            for (int frame : {int(event->readyFrames[0]), int(event->readyFrames[1]), int(event->waitingFrame)})
                EXPECT_GT(sheet->GetFrameFModuleCount(frame), 0) << "event " << i << " frame " << frame;
            const auto icon = commandOfIcon.emplace(event->readyFrames[0], event->commandIndex).first;
            EXPECT_EQ(icon->second, event->commandIndex) << "event " << i << " shows another command's icon";
        }
    }

    // Every model the game database's templates and the object library
    // name, through the program's resource file manager with the game's
    // factories on the program's driver: each loads, every image has its
    // texture, every material its effect, and the scene builds with a
    // renderer for every material. With a player set, a unit's texture
    // comes in the player's colour.
    void loadModels(CMatchRunner::SSetup setup) {
        setup.levelFile = "level/" + kvcontent::levelNames()[1] + ".lvc";
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        const CGameDatabase* database = runner.GetGame()->GetDatabase();
        std::vector<std::string> models;
        for (const UnitProps* unit : database->GetTemplates()) {
            const char* model = database->GetGlobalString(unit->modelName);
            ASSERT_TRUE(model && model[0]) << "template " << unit->typeId << " has no model";
            models.push_back(model);
        }
        EXPECT_EQ(kvcontent::unitModelFiles(), models);
        models.insert(models.end(), kvcontent::libraryModelFiles().begin(), kvcontent::libraryModelFiles().end());
        // The sky the level's sky record names.
        ASSERT_FALSE(runner.GetLevel()->GetLayout().skyBoxScene.empty());
        models.push_back(runner.GetLevel()->GetLayout().skyBoxScene);

        quarn::collada::CResFileManager* files = quarn::collada::CResFileManager::Inst;
        ASSERT_TRUE(files);
        ASSERT_TRUE(g_customResFactory);
        EXPECT_EQ(g_customResFactory, files->getResFactory());
        quarn::video::IVideoDriver* driver = g_device->getVideoDriver();
        for (const std::string& model : models) {
            quarn::collada::CColladaDatabase db(model.c_str(), &g_customColladaFactory);
            ASSERT_TRUE(db.isValid()) << model;
            ASSERT_TRUE(db.getImage(0u)) << model;
            for (quarn::u32 i = 0; db.getImage(i); ++i)
                EXPECT_TRUE(db.getTexture(i)) << model << " image " << i;
            for (quarn::u32 m = 0; db.getMaterial(m); ++m)
                EXPECT_TRUE(db.getMaterialEffect(m)) << model << " material " << m;
            quarn::collada::CRootSceneNode* root = db.constructScene(driver);
            ASSERT_TRUE(root) << model;
            EXPECT_LE(1u, countMaterials(root)) << model;
            root->drop();
        }
        quarn::collada::CColladaDatabase fade(kvcontent::TransparencyMaterialFile, &g_customColladaFactory);
        ASSERT_TRUE(fade.isValid());
        EXPECT_TRUE(fade.constructMaterial(driver, "transparent", nullptr));

        // Player 2 (colour 1): the first unit's texture is made again in its colour.
        const GamePlayer* player = runner.GetGame()->GetPlayerById(2, true);
        ASSERT_TRUE(player);
        // A handle keeps the file loaded (the manager unloads files no handle holds).
        const quarn::collada::CColladaDatabase handle(models[0].c_str(), &g_customColladaFactory);
        quarn::collada::CResFile* unit = handle.getResFile();
        ASSERT_TRUE(unit);
        g_customResFactory->SetPlayerId(2);
        files->updateExternalResources(*unit, nullptr);
        g_customResFactory->SetPlayerId(CCustomResFactory::NO_PLAYER);
        ASSERT_TRUE(unit->getTexture(0));
        const std::string key = std::string(handle.getImage(0u).fileName()) +
                                char('0' + player->colour);
        EXPECT_EQ(key, g_device->getVideoDriver()->getTextureManager()->getTextureName(unit->getTexture(0)).c_str());
        EXPECT_EQ(-1.0f, unit->getTexture(0)->getLODBias());
    }

    // Materials of the tree's nodes, each with its renderer.
    static quarn::u32 countMaterials(const quarn::scene::ISceneNode* node) {
        quarn::u32 count = 0;
        for (quarn::u32 m = 0; m < node->getMaterialCount(); ++m) {
            const boost::intrusive_ptr<quarn::video::CMaterial> material = node->getMaterial(m);
            EXPECT_TRUE(material && material->getMaterialRenderer());
            ++count;
        }
        for (const quarn::scene::ISceneNode* child : node->getChildren())
            count += countMaterials(child);
        return count;
    }
};

TEST_F(ContentOnTheProgramTest, ReadsEveryFileLogsNothingMissingAndDrawsTheGreyFill) {
    bool inMainLoop = false;
    int polls = 0;
    boost::intrusive_ptr<quarn::video::CImage> shot;
    testing::internal::CaptureStdout();
    kvplatform::setEventPollHook([&] {
        if (EventHandler::instance().listener() != &KVGame::instance())
            return;
        inMainLoop = true;
        const int call = polls++;
        if (call == 3) {
            kvplatform::keepGraphicsDriverLoaded();
            shot = Application::GetInstance()->GetVideoDriver()->createScreenShot();
            loadSheets();
            paintsAFlagAtItsPlace();
            loadHelperFonts();
            loadAsianFonts();
            loadStrings();
            buildMaterials();
            readSounds();
            const CMatchRunner::SSetup setup = matchSetup();
            playLevels(setup);
            loadModels(setup);
            checkCommandIcons(setup);
            loadSelectionMarkers();
            kvplatform::injectExit();
        } else if (call > 20) {
            ADD_FAILURE() << "the exit request did not end the main loop";
            kvplatform::injectExit();
        }
    });
    const int status = KVGame::instance().start();
    kvplatform::setEventPollHook(nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    // Failures inside the run were written into the capture.
    if (HasFailure())
        std::cerr << output;

    EXPECT_EQ(0, status);
    ASSERT_TRUE(inMainLoop);
    // The levels played whole, on terrains the grid holds, every pool with
    // its library entry: not a warning.
    for (const char* complaint : {"not found", "could not", "cannot", "Could not", "missing", "not registered", "No material",
                                  "WARNING", "ERROR"})
        EXPECT_EQ(std::string::npos, output.find(complaint)) << complaint << " in:\n" << output;
    // The frame's translucent grey over the cleared black: equal channels,
    // above black.
    ASSERT_TRUE(shot);
    const quarn::video::SColor pixel = shot->getPixel(512, 300);
    EXPECT_GT(pixel.getRed(), 0u);
    EXPECT_EQ(pixel.getRed(), pixel.getGreen());
    EXPECT_EQ(pixel.getRed(), pixel.getBlue());
}

} // namespace
