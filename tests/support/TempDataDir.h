#pragma once

#include <gtest/gtest.h>

#include "writers/FileOutput.h"

#include <string>
#include <vector>

namespace kvtest {

// A fresh folder holding the two data roots of the game ("app/native/data/"
// for read-only content, "data/" for saves), made the working directory for
// the life of the object and removed afterwards.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previousDir;
};

// GoogleTest fixture form of TempDataDir.
class TempDataDirTest : public ::testing::Test {
protected:
    TempDataDir m_dir;
};

// Whole-file helpers for fixtures; paths are relative to the working directory.
using kvwriters::writeFile;
std::vector<unsigned char> readFile(const std::string& path);
bool fileExists(const std::string& path);

} // namespace kvtest
