#pragma once

#include "Interface/Hud/ILevelInterface.h"

#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

#include <functional>
#include <string>
#include <vector>

class CSprite;
class Game;

namespace quarn {
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The resources panel (minerals, energy and supply of the local player;
// supply at its limit in red) and the selection panel (the selected units'
// icons grouped by type, most important first, with a count after each
// group; for one object its name and health). Each Draw rebuilds its texts
// and icons from the match. Positions come from the frames of
// "rts_interface.bsprite": frame 34's last modules place the three values;
// a sheet without that frame gets the values in a row at the top right.
class CLevelInterfaceNormal : public ILevelInterface {
public:
    enum {
        FRAME_RESOURCES = 34,
        FRAME_RESOURCES_OVERLAY = 35,
        FRAME_SELECTION = 372,
        SELECTION_SHIFT = 113,
    };
    static constexpr quarn::u32 SUPPLY_FULL_FONT = 0x08FF4444;
    static constexpr const char* INTERFACE_SPRITE = "rts_interface.bsprite";

    // One selected entity as the icon row sorts it.
    struct SIconUnit {
        int importance = 0;
        int templateId = 0;
        int entityId = 0;
        int iconFrame = 0; // the template's; the row shows frame + 2
    };
    struct SIconRun {
        int frame = 0;
        int count = 0;
    };
    // a before b: greater importance, then greater template id, then
    // greater entity id.
    static bool MoreImportantP(const SIconUnit& a, const SIconUnit& b);
    // Sorted by importance, runs of one icon frame.
    static std::vector<SIconRun> GroupIcons(std::vector<SIconUnit> units);
    // The supply's font: the normal one, or red once used reaches the limit.
    static quarn::u32 SupplyFont(int used, int limit, quarn::u32 normal);

    // The texts the panel shows for the local player; false without a
    // match, an initialised match or a local player.
    struct SResources {
        std::string minerals, energy, supply;
        bool supplyFull = false;
    };
    static bool GetResources(const Game* game, SResources& out);

    // The progress bar under a single building's front job: left of the
    // job's icon (w x h, scaled), 2 pixels high per 480 pixels of screen
    // width, its width the completion.
    static quarn::core::rect<int> JobBar(int panelRight, int iconWidth, int iconHeight, int cy, int screenWidth,
                                         int percent);
    // The health text's font by the unit bars' last health row.
    static quarn::u32 HealthFont(int row);
    // The bar's colour (a packed SColor: red in the lowest byte), the one
    // the command cursor's clock shows on its buttons.
    static constexpr quarn::u32 JOB_BAR_COLOUR = 0xFF30D0FF;

    explicit CLevelInterfaceNormal() {}

    void Update(float frameMs, bool runningGame) override;
    void Draw(int alpha) override;
    void EnableControls(bool enable) override { SetEnabled(enable); }
    void EnableCustomizeMode(bool) override {}
    void ResetCustomization() override {}
    bool SaveCustomization(quarn::io::IWriteFile*) override { return true; }
    bool LoadCustomization(quarn::io::IReadFile*) override { return true; }

    // Where the last Draw put the minerals, energy and supply (x, y each);
    // the icon runs it drew.
    const int* GetValuePositions() const { return m_positions; }
    const std::vector<SIconRun>& GetDrawnRuns() const { return m_runs; }

    void SetScreenWidth(int width) { m_screenWidth = width; }
    void SetDriver(quarn::video::IVideoDriver* driver) { m_driver = driver; }
    // The template names' texts.
    void SetTexts(std::function<std::string(int)> texts) { m_texts = std::move(texts); }
    // The unit bars' last health row, for the health text's colour.
    void SetHealthRow(int row) { m_healthRow = row; }
    // The job bar the last Draw filled (empty: none).
    const quarn::core::rect<int>& GetDrawnJobBar() const { return m_jobBar; }

private:
    void drawResources(int alpha);
    void drawSelection(int alpha);
    bool valuePositions(CSprite* sheet, int (&positions)[6]) const;

    void drawJob(Game& game, class Entity& entity, CSprite* icons, int panelRight, int cy);

    int m_positions[6] = {-1, -1, -1, -1, -1, -1};
    std::vector<SIconRun> m_runs;
    quarn::core::rect<int> m_jobBar = quarn::core::rect<int>(0, 0, 0, 0);
    int m_screenWidth = 1024;
    int m_healthRow = 3;
    quarn::video::IVideoDriver* m_driver = nullptr;
    std::function<std::string(int)> m_texts;
};
