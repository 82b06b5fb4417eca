#pragma once

#include "Gameplay/Core/Entities/IAnimClipSource.h"

#include <string>

// The clip libraries of the units' animation files below a data folder,
// read with the engine's binary Collada database reader and no scene: what
// a headless match makes its animation descriptors from, the same clips a
// presented one's scene objects would play.
class CAnimClipFiles : public IAnimClipSource {
public:
    explicit CAnimClipFiles(std::string root) : m_root(std::move(root)) {}

    // A name from the data that is absolute or whose ".." climbs out of the
    // folder is refused, as is a file that is no valid database.
    bool ReadClips(const std::string& animationFile, std::vector<SAnimClip>& clips) override;

private:
    std::string m_root;
};
