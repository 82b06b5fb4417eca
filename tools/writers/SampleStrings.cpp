// The sample wording. Texts are short and plain, written for this set;
// control bytes: '|' marks where a long line may break. Format texts keep
// the one "%s" or "%d" their screen fills in.
#include "writers/SampleStrings.h"

#include <cstring>

namespace kvwriters {
namespace {

// One English text with its number, which holds both the pack and the place in it: slot times 1024
// plus index. So 1051, "OPTIONS", is slot 1, index 27, and 4780, "Refinery", is slot 4, index 684.
// Rows may stand in any order, as 1139 before 1135 shows, because sampleEnglishTexts puts each one
// in its place by number.
struct SSampleText {
    // Must stay within its pack's 1024 numbers: 2047 is the last of the menu pack, and 2048
    // already belongs to the main pack. If two rows carried the same number, the later one would
    // replace the earlier without any error. A number below 1024 would give slot 0, which no pack
    // has, so its row would not come out.
    int id;
    // Points at a string literal, which lives as long as the program and is not freed. It must not
    // be null, since place assigns it to a std::string, which reads up to the terminating zero.
    const char* text;
};

// ---- English -----------------------------------------------------------

const SSampleText EnglishTexts[] = {
    // The menu pack (slot 1): the front end, the pause menu and the
    // end-of-level screens.
    {1024, "KVGame"},
    {1025, "ONLINE"},
    {1026, "Touch the screen to start"},
    {1029, "MAIN MENU"},
    {1030, "SURRENDER"},
    {1032, "CONTINUE"},
    {1049, "RESTART"},
    {1051, "OPTIONS"},
    {1052, "RESUME"},
    {1053, "LOAD GAME"},
    {1054, "CAMPAIGN"},
    {1055, "SKIRMISH"},
    {1058, "SINGLE PLAYER"},
    {1063, "GUNNERS"},
    {1064, "MANGLERS"},
    {1065, "CHRONOMANCERS"},
    {1066, "RANDOM"},
    {1072, "AUDIO"},
    {1073, "CONTROLS"},
    {1074, "HUD"},
    {1075, "HUD SETTINGS"},
    {1076, "Interface transparency"},
    {1078, "LANGUAGE"},
    {1079, "INFORMATION"},
    {1080, "ABOUT"},
    {1081, "HELP"},
    {1082, "YES"},
    {1083, "NO"},
    {1084, "AUDIO"},
    {1085, "Master volume"},
    {1086, "Sound effects"},
    {1087, "Music"},
    {1090, "CHEATS"},
    {1093, "Quit to the main menu? Progress in this level will be lost."},
    {1094, "Surrender this match?"},
    {1095, "Restart this level from the beginning?"},
    {1096, "Go back to the last checkpoint?"},
    {1097, "Control scheme"},
    {1098, "CLASSIC"},
    {1099, "DIRECT"},
    {1100, "DEBUG"},
    {1103, "God mode: on"},
    {1104, "God mode: off"},
    {1105, "Fog of war: on"},
    {1106, "Fog of war: off"},
    {1107, "Add resources"},
    {1108, "Debug info: on"},
    {1109, "Debug info: off"},
    {1114, "Attack move: tap"},
    {1115, "Attack move: hold"},
    {1119, "OBJECTIVES"},
    {1121, "TOOLS"},
    {1126, "Camera scroll speed"},
    {1127, "CHOOSE A LEVEL"},
    {1134, "RETRY"},
    {1139, "OK"},
    {1135, "Your forces have been defeated."},
    {1136, "MISSION ACCOMPLISHED"},
    {1140, "Level complete"},
    {1146, "No network connection. Connect to a wireless network to play online."},
    {1173, "CHOOSE A MAP"},
    {1185, "The connection to the game was lost."},
    {1200, "ALL PLAYERS"},
    {1213, "A friend request was sent to %s."},
    {1225, "ADD FRIEND"},
    {1227, "The server is busy. Please try again later."},
    // The local multiplayer menus, the host search and the game rooms.
    {1141, "LOCAL NETWORK"},
    {1142, "ONLINE"},
    {1150, "HOST A GAME"},
    {1151, "JOIN A GAME"},
    {1166, "HOST"},
    {1167, "Joining the game. Waiting for the host..."},
    {1168, "JOINING"},
    {1170, "This game is full. Back to the search..."},
    {1174, "REFRESH"},
    {1175, "Searching for games..."},
    {1211, "Invite a friend"},
    {1212, "Invitation sent"},
    {1215, "INVITE"},
    {1224, "KICK"},
    {1226, "CANCEL"},
    {1343, "MULTIPLAYER"},
    {1374, "GAME ROOM"},
    {1375, "TEAM %d"},
    {1382, "Players"},
    {1383, "Mode"},
    {1398, "NO TEAM"},
    {1406, "Remove %s from the game?"},
    {1409, "Cancel the invitation?"},
    // The credits, one block per id.
    {1231, "KVGAME"},
    {1232, "Version"},
    {1233, "A real-time strategy game for touch screens"},
    {1234, "Design"},
    {1235, "The KVGame team"},
    {1236, "Programming"},
    {1237, "The KVGame team"},
    {1238, "Art"},
    {1239, "The KVGame team"},
    {1240, "Sound and music"},
    {1241, "The KVGame team"},
    {1242, "Testing"},
    {1243, "Everyone who played it first"},
    {1244, "Thanks for playing!"},
    {1313, "Made with our own engine and audio library"},
    {1314, "All rights reserved"},
    {1325, "www.kvgame.example"},
    {1328, "SAVED GAMES"},
    {1329, "LOAD"},
    {1330, "REPLAYS"},
    {1331, "SAVE GAME"},
    {1333, "Player"},
    {1334, "Computer"},
    {1335, "EASY"},
    {1336, "NORMAL"},
    {1337, "HARD"},
    {1338, "BEGINNER"},
    {1339, "DEBUG PRINT"},
    {1340, "LAST CHECKPOINT"},
    {1347, "_"},
    {1359, "DEFEAT"},
    {1360, "VICTORY"},
    {1361, "NEXT LEVEL"},
    {1362, "MISSION COMPLETE"},
    {1363, "Unlock all levels"},
    {1368, "CONTINUE"},
    {1370, "TOTAL"},
    {1371, "RESOURCES"},
    {1372, "BUILDINGS"},
    {1373, "UNITS"},
    {1376, "QUICK MATCH"},
    {1377, "RANKED 1 VS 1"},
    {1378, "RANKED 2 VS 2"},
    {1379, "LEADERBOARDS"},
    {1380, "CREATE GAME"},
    {1381, "JOIN GAME"},
    {1384, "Win this level"},
    {1385, "Alerts: off"},
    {1386, "Alerts: on"},
    {1387, "Computer players: on"},
    {1388, "Computer players: off"},
    {1389, "Reset achievements"},
    {1390, "SCORE"},
    {1391, "LOST"},
    {1392, "BUILT"},
    {1393, "GATHERED"},
    {1394, "SPENT"},
    {1397, "TIME"},
    {1399, "Save the game here? An older save in this slot is replaced."},
    {1400, "Keep the replay of this match?"},
    {1402, "BACK"},
    {1405, "OPTIONS"},
    {1407, "Send a friend request to %s?"},
    {1410, "DELETE"},
    {1411, "Delete this entry?"},
    {1412, "CLOSE"},
    {1418, "CHOOSE THE DIFFICULTY"},
    // The online login, the online menu, the leaderboards, the statistics
    // and the friends list.
    {1056, "CUSTOM GAME"},
    {1153, "ACCOUNT HELP"},
    {1154, "NEW ACCOUNT"},
    {1155, "REMEMBER PASSWORD"},
    {1156, "LOG IN"},
    {1157, "NAME"},
    {1158, "PASSWORD"},
    {1159, "Connecting..."},
    {1160, "Connected."},
    {1162, "This account cannot play online at the moment."},
    {1163, "The name or the password is not right."},
    {1164, "The online service cannot be reached. Please try again later."},
    {1165, "Online play is not set up for this game."},
    {1181, "PLAYER"},
    {1189, "TOP"},
    {1190, "AROUND ME"},
    {1192, "SCORE"},
    {1193, "#"},
    {1194, "NAME"},
    {1195, "STATE"},
    {1196, "INVITE"},
    {1197, "Offline"},
    {1198, "Online"},
    {1199, "Playing"},
    {1201, "AUTOMATIC MATCH"},
    {1202, "TWO AGAINST TWO"},
    {1203, "RANKED QUEUE"},
    {1204, "MANGLERS"},
    {1205, "GUNNERS"},
    {1206, "CHRONOMANCERS"},
    {1207, "LEADERBOARDS"},
    {1209, "RANKED GAME"},
    {1228, "Please type your password."},
    {1229, "Please type your account name."},
    {1346, "STATISTICS"},
    {1353, "RANK"},
    {1355, "WINS / GAMES"},
    // The custom online rooms and the way to the match server.
    {1152, "CANCEL"},
    {1169, "Receiving the game data..."},
    {1179, "This room is full."},
    {1180, "This room is gone."},
    {1214, "This room is closed."},
    {1216, "ALL GAMES"},
    {1217, "GAMES ON A MAP"},
    {1219, "FRIENDS' GAMES"},
    {1220, "You are no longer in the room."},
    {1408, "Your invitation is sent."},

    // The main pack (slot 2): the loading hints.
    {2048, "KVGame"},
    {2182, "HINT"},
    {2183, "The menu button at the top left pauses the match."},
    {2184, "Drag across the map to scroll the camera."},
    {2185, "Tap a unit to select it, then tap the ground to move it there."},
    {2186, "Workers gather minerals. Build a refinery close to a mineral field."},
    {2187, "Hold a unit group button to fill it with the selected units."},
    {2188, "Keep an eye on the minimap: a red flash marks an attack on your base."},
    // The alerts of a match, by alert type from 2193.
    {2193, "Alert"},
    {2194, "Unit ready"},
    {2195, "Construction complete"},
    {2196, "Research complete"},
    {2197, "Our forces are under attack!"},
    {2198, "Our base is under attack!"},
    {2199, "A mineral field is running low"},
    {2200, "A mineral field is used up"},
    {2201, "Energy is running low"},
    {2202, "We are out of energy"},
    {2203, "Workers are idle"},
    // The command panel: its page tabs, the information tab's stats and the
    // pointing modes' hint.
    {2163, "PAGE 1"},
    {2164, "PAGE 2"},
    {2191, "Hit points: %d"},
    {2192, "Damage: %d"},
    {2204, "Tap where the order should go."},

    // The achievements pack (slot 3): the screen, then each achievement's
    // name and description.
    {3072, "ACHIEVEMENTS"},
    {3073, "ACHIEVEMENTS"},
    {3074, "Achievement unlocked"},

    // The interface pack (slot 4): the words of the match's panels.
    {4096, "Minerals"},
    {4097, "Energy"},
    {4098, "Supply"},
    {4099, "Not enough minerals"},
    {4100, "Not enough energy"},
    {4101, "Build"},
    {4102, "Train"},
    {4103, "Research"},
    {4104, "Cancel"},
    {4105, "Attack"},
    {4106, "Move"},
    {4107, "Stop"},
    {4108, "Patrol"},
    {4109, "Your base is under attack!"},
    {4110, "Construction complete"},
    {4111, "Research complete"},
    {4112, "Unit ready"},
    {4113, "Objective complete"},
    {4114, "New objective"},
    {4115, "Game paused"},
    // The speakers of the level messages, by portrait (147 onwards).
    {4756, "Info"},
    {4757, "Gunner"},
    {4758, "Vega"},
    {4759, "Clavis"},
    {4760, "Ecks"},
    {4761, "Guardian"},
    {4762, "Chronomancer"},
    {4763, "Chronomancer"},
    {4764, "Miranda"},
    {4765, "Myriad"},
    {4766, "Tutor"},
    {4767, "Lancer"},
    {4768, "Metacortex"},
    {4769, "Squadron"},
    {4770, "Squadron leader"},
    // Why a chooser item cannot be had, and the requirements' header.
    {4771, "Needs %s"},
    {4772, "Limit of %d reached"},
    {4773, "Not available"},
    {4774, "In progress"},
    {4775, "Blocked by another upgrade"},
    {4776, "All %d levels done"},
    {4777, "Requires:"},
    // The skirmish's units and buildings, by template.
    {4778, "Command Center"},
    {4779, "Packbot"},
    {4780, "Refinery"},
    {4781, "Factory"},
    {4782, "Gunner"},
    {4783, "Nexus"},
    {4784, "Drone"},
    {4785, "Extractor"},
    {4786, "Foundry"},
    {4787, "Stinger"},
    {4788, "Mineral Field"},
    {4789, "Garrison"},
    {4790, "Barracks"},
    {4791, "Trooper"},
    {4792, "Warrior"},
    {4793, "Earthshaker"},
    {4794, "Ripper"},
    {4795, "Prowler"},
    {4796, "Banekite"},
    {4797, "Battlemite"},
    // The plain sample's templates, by kind.
    {4798, "Outpost"},
    {4799, "Crystal Field"},
    {4800, "Rifleman"},
    {4801, "Turret"},
    {4802, "Gunship"},
    {4803, "Tank"},
    {4804, "Headquarters"},

    // The help pack (slot 5): 17 pages, a title and a body each.
    {5120, "WELCOME"},
    {5121, "Build a base, gather resources and defeat every enemy base on the map."},
    {5122, "THE CAMERA"},
    {5123, "Drag a finger across the map to scroll. Pinch to zoom in and out."},
    {5124, "SELECTING"},
    {5125, "Tap a unit to select it. Drag a box around units to select several."},
    {5126, "MOVING"},
    {5127, "With units selected, tap the ground to send them there."},
    {5128, "ATTACKING"},
    {5129, "With units selected, tap an enemy to attack it."},
    {5130, "RESOURCES"},
    {5131, "Workers gather minerals and energy. Every unit and building costs both."},
    {5132, "BUILDING"},
    {5133, "Select a worker and choose a building from the command panel, then tap where it goes."},
    {5134, "TRAINING"},
    {5135, "Select a building and tap a unit in the command panel to train it."},
    {5136, "RESEARCH"},
    {5137, "Buildings research upgrades that make your units stronger."},
    {5138, "GROUPS"},
    {5139, "Hold a group button to store the selected units; tap it to select them again."},
    {5140, "THE MINIMAP"},
    {5141, "Tap the minimap to move the camera. Red dots are enemies."},
    {5142, "ALERTS"},
    {5143, "A red flash on the minimap shows where you are under attack."},
    {5144, "OBJECTIVES"},
    {5145, "Open the pause menu to read the objectives of the level."},
    {5146, "SKIRMISH"},
    {5147, "Play any unlocked map against computer players of the difficulty you choose."},
    {5148, "ONLINE"},
    {5149, "Play ranked and custom matches against other players over the network."},
    {5150, "SAVING"},
    {5151, "Save from the pause menu. Checkpoints are saved for you."},
    {5152, "GOOD LUCK"},
    {5153, "That is all. Have fun, commander!"},
    // The pause menu's objectives tab: its group and completed headings.
    {1128, "PRIMARY OBJECTIVES"},
    {1129, "SECONDARY OBJECTIVES"},
    {1130, "FURTHER OBJECTIVES"},
    {1131, "COMPLETED"},
};

// Achievement names and descriptions, "name\ndescription", from 3075 on,
// in the order of the achievements' numbers (the game unlocks them by
// number: 18 is the quick victory, 5 to 7 and 56 the skirmish
// difficulties).
const char* const AchievementTexts[] = {
    "Collector\nPick up every crate of the campaign",             // 0
    "Recruit\nFinish the first campaign",                          // 1
    "Officer\nFinish the second campaign",                         // 2
    "Veteran\nFinish the third campaign",                          // 3
    "Commander\nFinish every campaign",                            // 4
    "Rookie\nWin a skirmish on beginner",                          // 5
    "Regular\nWin a skirmish on easy",                             // 6
    "Professional\nWin a skirmish on normal",                      // 7
    "Skirmisher\nWin your first skirmish",                         // 8
    "Versatile\nWin a skirmish with every race",                   // 9
    "Conqueror\nBeat every race in skirmishes",                    // 10
    "Skirmish veteran\nWin 10 skirmishes",                         // 11
    "Warlord\nWin 50 skirmishes",                                  // 12
    "Online\nWin your first online match",                         // 13
    "Online conqueror\nBeat every race in online matches",         // 14
    "Online all-rounder\nWin an online match with every race",     // 15
    "Online veteran\nWin 10 online matches",                       // 16
    "Champion\nWin 50 online matches",                             // 17
    "Swift\nWin a level in under ten minutes",                     // 18
    "Builder\nBuild 10 buildings in one level",                    // 19
    "Army\nTrain 50 units in one level",                           // 20
    "Untouchable\nWin a level without losing a unit",              // 21
    "Scholar\nComplete every research",                            // 22
    "Arsenal\nTrain every megaunit",                               // 23
    "Master\nUnlock every other achievement",                      // 24
    "Disciplined\nMeet every step of a restricted level",          // 25
    "Miner\nGather 10000 minerals",                                // 26
    "Power plant\nGather 10000 energy",                            // 27
    "Defender\nHold your base against three attacks",              // 28
    "Raider\nDestroy an enemy refinery",                           // 29
    "Hero\nDefeat an enemy hero",                                  // 30
    "Teamwork\nWin a 2 vs 2 match",                                // 31
    "Comeback\nWin after losing your headquarters",                // 32
    "Pacifist\nWin a level with fewer than 10 kills",              // 33
    "Engineer\nRepair 5000 hit points",                            // 34
    "Scout\nExplore a whole map",                                  // 35
    "Sniper\nDestroy a unit from maximum range",                   // 36
    "Hoarder\nHold 5000 minerals at once",                         // 37
    "Spender\nSpend 20000 minerals",                               // 38
    "Tactician\nUse every unit group button in one level",         // 39
    "Survivor\nWin with one unit left",                            // 40
    "Demolisher\nDestroy 100 buildings",                           // 41
    "Crate hunter\nPick up three crates",                          // 42
    "Exterminator\nDestroy 1000 units",                            // 43
    "Rush\nDestroy an enemy base in under five minutes",           // 44
    "Fortress\nBuild 20 defences in one level",                    // 45
    "Economist\nBuild 5 refineries in one level",                  // 46
    "Researcher\nComplete 50 researches",                          // 47
    "Marathon\nPlay one match for an hour",                        // 48
    "Collector of maps\nPlay every skirmish map",                  // 49
    "Replay\nWatch a replay to the end",                           // 50
    "Saver\nSave a game",                                          // 51
    "Loyal\nPlay on 7 different days",                             // 52
    "Friendly\nAdd a friend",                                      // 53
    "Social\nPlay with a friend",                                  // 54
    "Outnumbered\nWin against three computer players",             // 55
    "Expert\nWin a skirmish on hard",                              // 56
};
// Taken from the array itself, so the loop in sampleEnglishTexts follows the table when it grows.
// The cast matches that loop's int counter.
const int AchievementCount = int(sizeof(AchievementTexts) / sizeof(AchievementTexts[0]));
// Stops the build when a text is added or dropped without changing the 57 here. It also catches a
// forgotten comma, which would join two neighbouring texts into one. It checks the number only:
// two swapped texts still pass, though each would then show under the other's achievement, so the
// order has to be kept by hand.
static_assert(sizeof(AchievementTexts) / sizeof(AchievementTexts[0]) == 57, "one text per achievement");
// This is 3 * 1024 + 3, so slot 3, index 3. Indices 0 to 2 are the screen's own texts, 3072 to
// 3074 in EnglishTexts, and the achievements follow them without overlap. Achievement 18 gets the
// number 3093 and the last one, 56, gets 3131, well below 4096, where the next pack begins.
const int FirstAchievementText = 3075;

// ---- Translations --------------------------------------------------------

struct STranslation {
    // Codes of two capital letters, with Spanish as SP and Portuguese as BR. sampleTexts compares
    // them exactly, so "fr" would find nothing. A row marked EN would not be read, as English is
    // answered before this table is searched. The rows of a language need not stand together; the
    // Japanese ones are in two groups.
    const char* language;
    // Uses the numbers of the English tables, so that a translation lands at the index of its
    // English text: 1082 is index 58 of the menu pack for "YES", "OUI" and "JA" alike. A number
    // without an English text would still be placed, so copy it from there.
    int id;
    // Accented letters, kana and Hangul are typed straight into the literals. No step here
    // converts them, so the bytes handed out depend on the encoding this source is saved and built
    // in.
    const char* text;
};

// The main menu, the prompt, the language screen, the hint title, the
// confirmations' answers and the first hints.
const STranslation Translations[] = {
    {"FR", 1025, "EN LIGNE"},    {"FR", 1026, "Touchez l'écran pour commencer"},
    {"FR", 1051, "OPTIONS"},     {"FR", 1058, "UN JOUEUR"},
    {"FR", 1078, "LANGUE"},      {"FR", 1079, "INFORMATIONS"},
    {"FR", 1082, "OUI"},         {"FR", 1083, "NON"},
    {"FR", 1139, "OK"},          {"FR", 1330, "REPLAYS"},
    {"FR", 2182, "ASTUCE"},      {"FR", 2184, "Faites glisser le doigt sur la carte pour déplacer la caméra."},
    {"FR", 3073, "SUCCÈS"},

    {"DE", 1025, "ONLINE"},      {"DE", 1026, "Zum Starten den Bildschirm berühren"},
    {"DE", 1051, "OPTIONEN"},    {"DE", 1058, "EINZELSPIELER"},
    {"DE", 1078, "SPRACHE"},     {"DE", 1079, "INFORMATIONEN"},
    {"DE", 1082, "JA"},          {"DE", 1083, "NEIN"},
    {"DE", 1139, "OK"},          {"DE", 1330, "WIEDERHOLUNGEN"},
    {"DE", 2182, "TIPP"},        {"DE", 2184, "Zieh den Finger über die Karte, um die Kamera zu bewegen."},
    {"DE", 3073, "ERFOLGE"},

    {"SP", 1025, "EN LÍNEA"},    {"SP", 1026, "Toca la pantalla para empezar"},
    {"SP", 1051, "OPCIONES"},    {"SP", 1058, "UN JUGADOR"},
    {"SP", 1078, "IDIOMA"},      {"SP", 1079, "INFORMACIÓN"},
    {"SP", 1082, "SÍ"},          {"SP", 1083, "NO"},
    {"SP", 1139, "ACEPTAR"},     {"SP", 1330, "REPETICIONES"},
    {"SP", 2182, "CONSEJO"},     {"SP", 2184, "Desliza el dedo por el mapa para mover la cámara."},
    {"SP", 3073, "LOGROS"},

    {"IT", 1025, "ONLINE"},      {"IT", 1026, "Tocca lo schermo per iniziare"},
    {"IT", 1051, "OPZIONI"},     {"IT", 1058, "GIOCATORE SINGOLO"},
    {"IT", 1078, "LINGUA"},      {"IT", 1079, "INFORMAZIONI"},
    {"IT", 1082, "SÌ"},          {"IT", 1083, "NO"},
    {"IT", 1139, "OK"},          {"IT", 1330, "REPLAY"},
    {"IT", 2182, "SUGGERIMENTO"}, {"IT", 2184, "Trascina il dito sulla mappa per spostare la visuale."},
    {"IT", 3073, "OBIETTIVI"},

    {"BR", 1025, "ONLINE"},      {"BR", 1026, "Toque na tela para começar"},
    {"BR", 1051, "OPÇÕES"},      {"BR", 1058, "UM JOGADOR"},
    {"BR", 1078, "IDIOMA"},      {"BR", 1079, "INFORMAÇÕES"},
    {"BR", 1082, "SIM"},         {"BR", 1083, "NÃO"},
    {"BR", 1139, "OK"},          {"BR", 1330, "REPLAYS"},
    {"BR", 2182, "DICA"},        {"BR", 2184, "Arraste o dedo pelo mapa para mover a câmera."},
    {"BR", 3073, "CONQUISTAS"},

    {"JP", 1025, "オンライン"},   {"JP", 1026, "タッチしてください"},
    {"JP", 1051, "オプション"},   {"JP", 1058, "シングルプレイ"},
    {"JP", 1082, "はい"},
    {"JP", 1083, "いいえ"},       {"JP", 1139, "OK"},
    {"JP", 2182, "ヒント"},

    // The sample Korean and Chinese fonts hold too few glyphs for the
    // other words (syllables with a final consonant, most hanzi), which
    // therefore show in English.
    {"KR", 1082, "예"},           {"KR", 1083, "아니요"},

    // The settings and information screens in Japanese, in kana (the
    // sample Japanese font holds few kanji).
    {"JP", 1072, "オーディオ"},   {"JP", 1073, "コントロール"},
    {"JP", 1075, "HUD せってい"}, {"JP", 1078, "げんご"},
    {"JP", 1079, "インフォメーション"}, {"JP", 1080, "クレジット"},
    {"JP", 1081, "ヘルプ"},       {"JP", 3073, "アチーブメント"},

    // The skirmish's units and buildings. The names of their own (Packbot,
    // Nexus, Stinger, the special units) and the words a language shares
    // with English show in English, as all of them do in Japanese, Korean
    // and Chinese, whose sample fonts hold too few glyphs for them.
    {"FR", 4778, "Centre de commandement"},
    {"FR", 4780, "Raffinerie"},
    {"FR", 4781, "Usine"},
    {"FR", 4782, "Mitrailleur"},
    {"FR", 4785, "Extracteur"},
    {"FR", 4786, "Fonderie"},
    {"FR", 4788, "Champ de minerai"},
    {"FR", 4789, "Garnison"},
    {"FR", 4790, "Caserne"},
    {"FR", 4791, "Soldat"},
    {"FR", 4792, "Guerrier"},
    {"DE", 4778, "Kommandozentrale"},
    {"DE", 4780, "Raffinerie"},
    {"DE", 4781, "Fabrik"},
    {"DE", 4782, "Schütze"},
    {"DE", 4784, "Drohne"},
    {"DE", 4785, "Extraktor"},
    {"DE", 4786, "Gießerei"},
    {"DE", 4788, "Mineralfeld"},
    {"DE", 4789, "Garnison"},
    {"DE", 4790, "Kaserne"},
    {"DE", 4791, "Soldat"},
    {"DE", 4792, "Krieger"},
    {"SP", 4778, "Centro de mando"},
    {"SP", 4780, "Refinería"},
    {"SP", 4781, "Fábrica"},
    {"SP", 4782, "Artillero"},
    {"SP", 4784, "Dron"},
    {"SP", 4786, "Fundición"},
    {"SP", 4788, "Campo de minerales"},
    {"SP", 4789, "Guarnición"},
    {"SP", 4790, "Cuartel"},
    {"SP", 4791, "Soldado"},
    {"SP", 4792, "Guerrero"},
    {"IT", 4778, "Centro di comando"},
    {"IT", 4780, "Raffineria"},
    {"IT", 4781, "Fabbrica"},
    {"IT", 4782, "Artigliere"},
    {"IT", 4785, "Estrattore"},
    {"IT", 4786, "Fonderia"},
    {"IT", 4788, "Campo di minerali"},
    {"IT", 4789, "Guarnigione"},
    {"IT", 4790, "Caserma"},
    {"IT", 4791, "Soldato"},
    {"IT", 4792, "Guerriero"},
    {"BR", 4778, "Centro de comando"},
    {"BR", 4780, "Refinaria"},
    {"BR", 4781, "Fábrica"},
    {"BR", 4782, "Artilheiro"},
    {"BR", 4785, "Extrator"},
    {"BR", 4786, "Fundição"},
    {"BR", 4788, "Campo de minério"},
    {"BR", 4789, "Guarnição"},
    {"BR", 4790, "Quartel"},
    {"BR", 4791, "Soldado"},
    {"BR", 4792, "Guerreiro"},
};

// Writes one text at its index and grows the list when needed, so the rows can come in any order.
// Places that no row fills stay empty strings, which keeps each index equal to number % 1024. With
// three texts in the list, index 5 grows it to six and leaves 3 and 4 empty; a later row for index
// 3 just fills its gap.
void place(std::vector<std::string>& texts, int index, const char* text) {
    // Has to come before the conversions to size_t below. They would turn -1 into the largest
    // size_t, adding 1 would wrap to 0, and the list would be emptied before a write far outside
    // it. The tables' numbers are positive, so they arrive here as 0 to 1023.
    if (index < 0)
        return;
    // Equal sizes must grow too, since a list of three ends at index 2 and index 3 needs a fourth
    // place. The size is never reduced: a low index after a high one leaves it alone.
    if (texts.size() <= size_t(index))
        texts.resize(size_t(index) + 1);
    // The assignment copies the characters, so the caller gets strings of its own and can change
    // them without touching the tables. The subscript is not checked and relies on the resize
    // above.
    texts[size_t(index)] = text;
}

} // namespace

// Turns a pack's name into the slot its texts are numbered by, which both text functions below use
// to pick their rows. The result is 1 to 5, or -1 for an unknown name. Slots start at 1 because
// the numbers start at 1024.
int sampleStringSlot(const std::string& pack) {
    // The order is the numbering: a name's position plus one must equal number / 1024 of its
    // texts, as "Interface" at position 3 is slot 4 with the numbers from 4096. New names
    // therefore go at the end, since one put in between would shift the packs after it to the
    // wrong texts. Upper and lower case count in the comparison.
    static const char* const packs[] = {"menu", "MAIN", "Achievements", "Interface", "Help"};
    // The bound is the length of the array above and has to be changed by hand along with it; a
    // larger one would read past the end. With a std::string on the left, == compares characters
    // and not pointers.
    for (int i = 0; i < 5; ++i)
        if (pack == packs[i])
            return i + 1;
    // No row can match -1, as the tables' numbers are positive, so an unknown name is not mistaken
    // for a pack.
    return -1;
}

// Builds a pack's full English list, where a text's position is its number % 1024. EnglishTexts
// supplies the rows of the pack's slot, and AchievementTexts adds to the achievements pack. The
// table is searched anew on each call. The list ends at the pack's highest number: the help pack
// has 34 places, for 5120 to 5153, and the menu pack 395, up to 1418.
std::vector<std::string> sampleEnglishTexts(const std::string& pack) {
    std::vector<std::string> texts;
    const int slot = sampleStringSlot(pack);
    // An unknown pack gives an empty list and no error, so a misspelt name shows up as missing
    // texts.
    if (slot < 0)
        return texts;
    // The division picks the pack and the remainder the place in it. For "MAIN", slot 2, the row
    // 2182 passes and goes to index 134, while 3072 gives 3 and is left out. Numbers without a row
    // leave gaps: in this pack indices 1 to 114 are empty, between 2048 and 2163.
    for (const SSampleText& entry : EnglishTexts)
        if (entry.id / 1024 == slot)
            place(texts, entry.id % 1024, entry.text);
    // AchievementTexts carries no numbers, so its texts get theirs by counting up from index 3,
    // which makes a list of 60 places. Without the test they would overwrite indices 3 to 59 of
    // the other packs too, such as "MAIN MENU" at index 5 of the menu pack. Name and description
    // stay in one string, with the line break between them.
    if (slot == FirstAchievementText / 1024)
        for (int i = 0; i < AchievementCount; ++i)
            place(texts, FirstAchievementText % 1024 + i, AchievementTexts[i]);
    return texts;
}

// Gives a pack's texts in one language. English comes as the full list, another language with just
// the rows it has, at the same indices. Where a translation is missing, the string is empty or the
// list ends before that index; the English text is not filled in here. French "Achievements" has
// two places, an empty one and "SUCCÈS", against 60 in English.
std::vector<std::string> sampleTexts(const std::string& pack, const std::string& language) {
    // Translations has no English rows, so without this branch English would come back empty.
    // Another spelling, such as "en", goes on to the search and finds nothing.
    if (language == "EN")
        return sampleEnglishTexts(pack);
    std::vector<std::string> texts;
    // Can be -1 here; the test in the loop takes care of that, in place of an early return.
    const int slot = sampleStringSlot(pack);
    // An unknown pack fails the first test for each row, so the list stays empty. The language
    // comes last, so strings are compared just for rows of the right pack. Korean "menu" keeps
    // 1082 and 1083 at indices 58 and 59, which makes 60 places with 58 empty ones in front. A
    // later row with the same language and number replaces the earlier.
    for (const STranslation& entry : Translations)
        if (slot > 0 && entry.id / 1024 == slot && language == entry.language)
            place(texts, entry.id % 1024, entry.text);
    // Empty for an unknown pack, for a language without rows, and for one with no rows in this
    // pack, as Korean in "MAIN"; the caller cannot tell these cases apart. Lengths differ by
    // language: the menu list has 307 places in French and 116 in Japanese, so check an index
    // against the size before using it.
    return texts;
}

} // namespace kvwriters
