#include "Quarn/Io/CCustomFileSystem.h"

#include "Application/Log/CGameLog.h"
#include "quarn/io/file/IReadFile.h"

#include <cstdio>
#include <cstring>

using quarn::io::IReadFile;

// Texture lookup. Artists' names (".tga", ".psd", ".dds") stay in the data;
// the game ships PVRTC ".pvr" files instead. A ".psd" name is only ever looked
// for under its ".pvr" name. A ".tga", ".TGA" or ".dds" name is first asked of
// the packages as it stands (a package may hold the original), then as ".pvr",
// and the engine's archives and the disk see only the ".pvr" name. The
// replacement starts at the first occurrence of the extension that matched
// and runs to the end of the name, so "a.tga.txt" becomes "a.pvr".

boost::intrusive_ptr<CCustomFileSystem> g_FileSystem(new CCustomFileSystem());

namespace {

// Replaces from the first occurrence of extension to the end by ".pvr";
// false when the name does not hold it.
bool replaceFromExtension(quarn::core::stringc& name, const char* extension) {
    size_t at = name.find(extension);
    if (at == quarn::core::stringc::npos)
        return false;
    name.replace(at, quarn::core::stringc::npos, ".pvr");
    return true;
}

} // namespace

CCustomFileSystem::CCustomFileSystem() {}

CCustomFileSystem::~CCustomFileSystem() {
    for (CCustomPakReader* reader : m_customPaks)
        reader->drop();
    m_customPaks.clear();
}

CCustomPakReader* CCustomFileSystem::getCustomPak(int index) const {
    if (index < 0 || index >= getCustomPakCount())
        return nullptr;
    return m_customPaks[size_t(index)];
}

bool CCustomFileSystem::addCustomPakArchive(const char* filename, bool ignoreCase, bool ignorePaths) {
    IReadFile* file = filename ? createAndOpenFile(filename) : nullptr;
    if (!file) {
        CGameLog::log("Could not open file. CustomPakArchive not added %s", filename ? filename : "(null)");
        return false;
    }
    m_customPaks.push_back(new CCustomPakReader(file, ignoreCase, ignorePaths));
    file->drop();
    return true;
}

IReadFile* CCustomFileSystem::openFromPackages(const char* filename) const {
    for (CCustomPakReader* reader : m_customPaks) {
        if (IReadFile* file = reader->openFile(filename))
            return file;
    }
    return nullptr;
}

IReadFile* CCustomFileSystem::createAndOpenFile(const char* filename) {
    if (!filename)
        return nullptr;
    quarn::core::stringc name(filename);
    const char* secondPass = nullptr;
    if (!replaceFromExtension(name, ".psd")) {
        static const char* const textureExtensions[] = {".tga", ".TGA", ".dds"};
        for (const char* extension : textureExtensions) {
            if (name.find(extension) != quarn::core::stringc::npos) {
                secondPass = extension;
                break;
            }
        }
    }
    if (IReadFile* file = openFromPackages(name.c_str()))
        return file;
    if (secondPass) {
        replaceFromExtension(name, secondPass);
        if (IReadFile* file = openFromPackages(name.c_str()))
            return file;
    }
    return quarn::io::CFileSystem::createAndOpenFile(name.c_str());
}

bool CCustomFileSystem::existFile(const char* filename) const {
    for (CCustomPakReader* reader : m_customPaks) {
        if (reader->findFile(filename) != -1)
            return true;
    }
    return quarn::io::CFileSystem::existFile(filename);
}

bool CCustomFileSystem::removeFileArchive(const char* filename) {
    if (filename) {
        for (size_t i = m_customPaks.size(); i-- > 0;) {
            IReadFile* archive = m_customPaks[i]->getArchiveFile();
            if (archive && std::strcmp(archive->getFileName(), filename) == 0) {
                m_customPaks[i]->drop();
                m_customPaks.erase(m_customPaks.begin() + long(i));
                return true;
            }
        }
    }
    return quarn::io::CFileSystem::removeFileArchive(filename);
}
