#pragma once

#include "Gameplay/Core/Entities/IAnimClipSource.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The clip libraries of the units' animation files below a data folder,
// read with the engine's binary Collada database reader and no scene: what
// a headless match makes its animation descriptors from, the same clips a
// presented one's scene objects would play.
class CAnimClipFiles : public IAnimClipSource {
public:
    explicit CAnimClipFiles(std::string root) : m_root(std::move(root)) {}
    // The files' bytes from a reader of their own (a file system with
    // packages mounted) instead of a folder.
    using Reader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;
    explicit CAnimClipFiles(Reader reader) : m_reader(std::move(reader)) {}

    // A name from the data that is absolute or whose ".." climbs out of the
    // folder is refused, as is a file that is no valid database.
    bool ReadClips(const std::string& animationFile, std::vector<SAnimClip>& clips) override;

private:
    std::string m_root;
    Reader m_reader;
};
