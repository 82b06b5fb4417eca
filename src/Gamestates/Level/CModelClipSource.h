#pragma once

#include "Gameplay/Core/Entities/IAnimClipSource.h"

// The clip libraries of the units' animation files as the program reads
// them: through the resource file manager from the mounted packages, the
// same databases the game objects' animation players play, so the match's
// animation descriptors name the clips drawn.
class CModelClipSource : public IAnimClipSource {
public:
    bool ReadClips(const std::string& animationFile, std::vector<SAnimClip>& clips) override;
};
