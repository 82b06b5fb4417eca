#pragma once

// What the ground's node tests share: terrain blocks read through the level
// loader's reader from what the level writer writes, a match terrain grid
// over them, and the sample ground's effects and textures in the test's
// data folder.

#include "Gameplay/Core/Level/CTerrainMesh.h"
#include "Gameplay/Core/Terrain/Grid/TerrainGrid.h"
#include "Quarn/Io/CMemoryStream.h"
#include "Quarn/SceneNodes/SGroundView.h"
#include "support/TempDataDir.h"
#include "writers/ByteWriter.h"
#include "writers/DefaultEffectsWriter.h"
#include "writers/LevelFileWriter.h"
#include "writers/SampleGround.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kvtest {

// The block as the loader reads it; false in ok when it was refused.
inline std::unique_ptr<CTerrainMesh> readTerrainBlock(const kvwriters::STerrainBlock& block, bool* ok = nullptr) {
    kvwriters::ByteWriter w;
    kvwriters::LevelFileWriter::terrainBlock(w, block);
    CMemoryStream stream(w.bytes.data(), unsigned(w.bytes.size()), false);
    std::unique_ptr<CTerrainMesh> mesh(new CTerrainMesh());
    const bool read = mesh->Read(stream, block.tilesX, block.tilesY, 200.f);
    if (ok)
        *ok = read;
    return mesh;
}

// The match's grid for a read block, as the loader builds it.
inline std::unique_ptr<TerrainGrid> gridOf(const CTerrainMesh& mesh) {
    std::vector<int> flags = mesh.GetTileFlags();
    std::vector<float> heights = mesh.GetCornerHeights();
    return std::unique_ptr<TerrainGrid>(new TerrainGrid(short(mesh.GetWidth()), short(mesh.GetHeight()), flags.data(),
                                                        heights.data(), mesh.GetBounds()));
}

// The sample ground's look, and the built-in effects, under the read-only root.
inline void writeGroundContent() {
    for (const auto& file : kvwriters::SampleGroundFiles())
        ASSERT_TRUE(writeFile("app/native/data/" + file.first, file.second)) << file.first;
    const kvwriters::SDefaultEffects effects = kvwriters::buildDefaultEffects();
    ASSERT_TRUE(writeFile("app/native/data/DefaultEffects.bdae", effects.database));
    for (const auto& shader : effects.shaders)
        ASSERT_TRUE(writeFile("app/native/data/" + shader.first, shader.second));
}

// A view of the whole grid with the block's render grid.
inline SGroundView wholeView(const TerrainGrid* grid, int tilesX, int tilesY, int playX, int playY) {
    SGroundView view;
    view.terrain = grid;
    const int sizes[4] = {tilesX, tilesY, playX, playY};
    std::copy(sizes, sizes + 4, view.terrainSizes);
    view.view[2] = grid ? grid->GetWidth() : tilesX;
    view.view[3] = grid ? grid->GetHeight() : tilesY;
    return view;
}

} // namespace kvtest
