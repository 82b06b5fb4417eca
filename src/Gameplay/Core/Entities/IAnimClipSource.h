#pragma once

#include <string>
#include <vector>

// One clip of an animation file's clip library: its name and its length in ms.
struct SAnimClip {
    std::string name;
    int duration = 0;
};

// Reads the clip library of a unit's animation file. The match's animation
// descriptors are made from it when the level's templates load, headless or
// presented alike; the scene's animation components are never asked, so
// the clips an entity draws do not depend on whether anything is drawn.
class IAnimClipSource {
public:
    virtual ~IAnimClipSource() {}
    // The clips in library order (a clip's id is its index); false, with a
    // log line, when the file cannot be read or is refused.
    virtual bool ReadClips(const std::string& animationFile, std::vector<SAnimClip>& clips) = 0;
};
