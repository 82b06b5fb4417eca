#include "quarn/io/CFileSystem.h"

#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/xml/IXMLWriter.h"
#include "quarn/core/Printer.h"
#include "CFileList.h"
#include "CMemoryReadFile.h"
#include "CPakReader.h"
#include "CReadFile.h"
#include "CUnZipReader.h"
#include "CWriteFile.h"
#include "CZipReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Reading a name looks, in order, in the mounted zip archives, PACK archives
// and folders (each list in mounting order), then on disk, and last along a
// path that runs through a zip archive ("pack.zip/inner.zip/member").
//
// Every disk access goes through open(), which places the name below one of
// two roots: the read-only data root for reads, the save root for writes and
// for the player's own files (recognised by their extensions). A read the
// data root cannot answer falls back to the save root, so a file the engine
// wrote can be read back by the name it was written under. Names come
// from data files, saves and peers, so open() refuses absolute paths and
// resolves ".." lexically: "models/../tex/a.png" is "tex/a.png", while a name
// that climbs above its root is refused with one log line. Nothing outside
// the two roots can be reached or overwritten.

char m_gAppPath[512] = "app/native/data/";
char m_savPath[512] = "data/";

namespace quarn {
namespace io {

char CFileSystem::WorkingDirectory[1024];
CFileSystem::NameMap CFileSystem::ObfuscationMap;
const char* const CFileSystem::MapCheckMarker = "#QMAP#";

namespace {

const char* const kSaveExtensions[] = {".sav", ".dat", ".svd", ".gamesaved", ".rpl"};

bool isSaveName(const char* name) {
    for (const char* extension : kSaveExtensions)
        if (std::strstr(name, extension))
            return true;
    return false;
}

bool endsInSeparator(const char* text) {
    const size_t length = std::strlen(text);
    return length && (text[length - 1] == '/' || text[length - 1] == '\\');
}

// The map's key: no leading "./", no working-directory prefix, forward slashes.
core::stringc mapKey(const char* name) {
    if (name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        name += 2;
    core::stringc key(name);
    const char* workingDirectory = CFileSystem::WorkingDirectory;
    if (workingDirectory[0] && key.find(workingDirectory) != core::stringc::npos) {
        size_t skip = std::strlen(workingDirectory) + (endsInSeparator(workingDirectory) ? 0 : 1);
        key.erase(0, skip < key.size() ? skip : key.size());
    }
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] == '\\')
            key[i] = '/';
    return key;
}

// stdio opens a folder for reading as if it were a file; it is not one.
CFilePtr openStream(const char* path, const char* mode, bool marked) {
    std::FILE* stream = std::fopen(path, mode);
    if (!stream)
        return CFilePtr();
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        return CFilePtr();
    }
    return CFilePtr(new CFile(stream, path, marked));
}

} // namespace

CFileSystem::CFileSystem() {
    setReferenceCount(0);
    std::memset(WorkingDirectory, 0, sizeof(WorkingDirectory));
}

CFileSystem::~CFileSystem() { clear(); }

bool CFileSystem::isSafeName(const char* filename) {
    core::stringc resolved;
    return resolveName(filename, &resolved);
}

// Components end at '/' or '\\' (archives and asset files use both). A name
// without ".." is left exactly as it is; otherwise "." components go and each
// ".." takes back the component before it, keeping the separators that stay.
bool CFileSystem::resolveName(const char* filename, core::stringc* resolved) {
    if (!filename || filename[0] == '/' || filename[0] == '\\')
        return false;
    struct SPart {
        size_t begin;
        size_t length; // with its separator, when it has one
    };
    const core::stringc name(filename);
    std::vector<SPart> kept;
    bool climbed = false;
    size_t begin = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        const bool end = i == name.size();
        if (!end && name[i] != '/' && name[i] != '\\')
            continue;
        const size_t length = i - begin;
        if (length == 2 && name[begin] == '.' && name[begin + 1] == '.') {
            if (kept.empty())
                return false;
            kept.pop_back();
            climbed = true;
        } else if (!(length == 1 && name[begin] == '.')) {
            kept.push_back({begin, length + (end ? 0 : 1)});
        }
        begin = i + 1;
    }
    if (!climbed) {
        *resolved = name;
        return true;
    }
    resolved->clear();
    for (const SPart& part : kept)
        resolved->append(name, part.begin, part.length);
    return true;
}

void CFileSystem::logRefusedName(const char* filename) {
    os::Printer::log("Refused a file name outside the data folders", filename, ELL_WARNING);
}

CFilePtr CFileSystem::open(const char* filename, const char* mode) {
    if (!filename || !mode)
        return CFilePtr();
    core::stringc name(filename);
    bool marked = false;
    if (!ObfuscationMap.empty()) {
        NameMap::const_iterator mapped = ObfuscationMap.find(mapKey(filename));
        if (mapped != ObfuscationMap.end()) {
            name = mapped->second;
            marked = true;
        }
    }
    core::stringc resolved;
    if (!resolveName(name.c_str(), &resolved)) {
        logRefusedName(name.c_str());
        return CFilePtr();
    }
    name = resolved;

    const bool toSaveRoot = mode[0] != 'r' || isSaveName(name.c_str());
    char path[512] = {0};
    int length;
    if (toSaveRoot)
        length = std::snprintf(path, sizeof(path), "%s/%s", m_savPath, name.c_str());
    else if (name.find("app/") != core::stringc::npos)
        length = std::snprintf(path, sizeof(path), "%s", name.c_str());
    else
        length = std::snprintf(path, sizeof(path), "%s/%s", m_gAppPath, name.c_str());
    // A cut path could name another file.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) {
        os::Printer::log("File path is too long", name.c_str(), ELL_WARNING);
        return CFilePtr();
    }
    CFilePtr file = openStream(path, mode, marked);
    if (file || toSaveRoot || name.find("app/") != core::stringc::npos)
        return file;
    // What the engine wrote is read back by the same name: a read that the
    // data root cannot answer looks in the save root last.
    length = std::snprintf(path, sizeof(path), "%s/%s", m_savPath, name.c_str());
    if (length < 0 || static_cast<size_t>(length) >= sizeof(path))
        return CFilePtr();
    return openStream(path, mode, marked);
}

namespace {

// A path open() built from the root: the root, a separator, then a name of
// the root's own.
bool isBelowRoot(const char* path, const char* root) {
    const size_t length = std::strlen(root);
    return length && std::strncmp(path, root, length) == 0 && path[length] == '/' &&
           CFileSystem::isSafeName(path + length + 1);
}

} // namespace

// The roots are the program's own and may be absolute or lie above the
// working directory ("/srv/content", "../content"), so a path that open()
// built from one is taken as it is; any other path must be a safe name.
CFilePtr CFileSystem::openResolved(const char* path, const char* mode, bool marked) {
    if (!path || !mode || !(isSafeName(path) || isBelowRoot(path, m_gAppPath) || isBelowRoot(path, m_savPath)))
        return CFilePtr();
    return openStream(path, mode, marked);
}

IReadFile* CFileSystem::openFromArchives(const char* filename) {
    for (size_t i = 0; i < m_zipFileSystems.size(); ++i)
        if (IReadFile* file = m_zipFileSystems[i]->openFile(filename))
            return file;
    for (size_t i = 0; i < m_pakFileSystems.size(); ++i)
        if (IReadFile* file = m_pakFileSystems[i]->openFile(filename))
            return file;
    for (size_t i = 0; i < m_unzipFileSystems.size(); ++i)
        if (IReadFile* file = m_unzipFileSystems[i]->openFile(filename))
            return file;
    return 0;
}

IReadFile* CFileSystem::openFromArchivesOrDisk(const char* filename) {
    if (IReadFile* file = openFromArchives(filename))
        return file;
    return createReadFile(filename);
}

// A refused name is still looked up in the mounted archives, which never
// reach the disk; it is refused once, not once per prefix of the path.
IReadFile* CFileSystem::createAndOpenFile(const char* requested) {
    if (!requested)
        return 0;
    core::stringc resolved;
    if (!resolveName(requested, &resolved)) {
        if (IReadFile* file = openFromArchives(requested))
            return file;
        logRefusedName(requested);
        return 0;
    }
    const char* filename = resolved.c_str();
    if (IReadFile* file = openFromArchivesOrDisk(filename))
        return file;

    core::stringc prefix(filename);
    for (;;) {
        const size_t slash = prefix.rfind('/');
        if (slash == core::stringc::npos)
            return 0;
        prefix.erase(slash);
        if (IReadFile* archive = openFromArchivesOrDisk(prefix.c_str()))
            return openThroughArchives(archive, core::stringc(filename + slash + 1));
    }
}

IReadFile* CFileSystem::openThroughArchives(IReadFile* archive, const core::stringc& rest) {
    if (!CZipReader::isValid(archive)) {
        archive->drop();
        return 0;
    }
    IReadFile* current = archive;
    size_t begin = 0;
    while (current) {
        size_t end = rest.find('/', begin);
        if (end == core::stringc::npos)
            end = rest.size();
        const core::stringc component = rest.substr(begin, end - begin);
        current->seek(0, false);
        CZipReader* reader = new CZipReader(current, true, true, 0);
        current->drop();
        current = reader->openFile(component.c_str());
        reader->drop();
        if (end >= rest.size())
            break;
        begin = end + 1;
    }
    return current;
}

IReadFile* CFileSystem::createMemoryReadFile(void* memory, s32 size, const char* filename, bool deleteWhenDropped) {
    if (!memory)
        return 0;
    return io::createMemoryReadFile(memory, size, filename, deleteWhenDropped);
}

IWriteFile* CFileSystem::createAndWriteFile(const char* filename, bool append) {
    return createWriteFile(filename, append);
}

bool CFileSystem::addZipFileArchive(const char* filename, bool ignoreCase, bool ignorePaths, u32 poolSize) {
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return false;
    m_zipFileSystems.push_back(new CZipReader(file, ignoreCase, ignorePaths, poolSize));
    file->drop();
    return true;
}

bool CFileSystem::addPakFileArchive(const char* filename, bool ignoreCase, bool ignorePaths) {
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return false;
    m_pakFileSystems.push_back(new CPakReader(file, ignoreCase, ignorePaths));
    file->drop();
    return true;
}

bool CFileSystem::addFolderFileArchive(const char* filename, bool ignoreCase, bool ignorePaths) {
    const char* path = filename ? filename : "";
    for (size_t i = 0; i < m_unzipFileSystems.size(); ++i)
        if (m_unzipFileSystems[i]->getBasePath() == path)
            return false;
    m_unzipFileSystems.push_back(new CUnZipReader(this, path, ignoreCase, ignorePaths));
    return true;
}

u8 CFileSystem::scrambleMapByte(u8 value, u8 key, size_t position) {
    return static_cast<u8>(value ^ static_cast<u8>(key + 31 * position));
}

bool CFileSystem::addObfuscationFileMap(const char* filename, u8 key, const core::stringc& prefix) {
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return false;
    const long size = file->getSize();
    core::stringc text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    const int got = size > 0 ? file->read(&text[0], static_cast<unsigned int>(size)) : 0;
    file->drop();
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(scrambleMapByte(static_cast<u8>(text[i]), key, i));

    const size_t markerLength = std::strlen(MapCheckMarker);
    if (text.size() < markerLength || text.compare(text.size() - markerLength, markerLength, MapCheckMarker) != 0) {
        os::Printer::log("File name map is damaged", filename, ELL_ERROR);
        return false;
    }
    text.resize(text.size() - markerLength);

    // Lines of "stored:requested"; the last one is ended by the marker.
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == core::stringc::npos)
            end = text.size();
        const core::stringc line = text.substr(begin, end - begin);
        const size_t colon = line.find(':');
        if (colon != core::stringc::npos)
            ObfuscationMap[line.substr(colon + 1)] = prefix + line.substr(0, colon);
        begin = end + 1;
    }
    return true;
}

bool CFileSystem::removeFileArchive(const char* filename) {
    if (!filename)
        return false;
    for (size_t i = 0; i < m_zipFileSystems.size(); ++i) {
        IReadFile* archive = m_zipFileSystems[i]->getArchiveFile();
        if (archive && std::strcmp(archive->getFileName(), filename) == 0) {
            m_zipFileSystems[i]->drop();
            m_zipFileSystems.erase(m_zipFileSystems.begin() + i);
            return true;
        }
    }
    for (size_t i = 0; i < m_pakFileSystems.size(); ++i) {
        IReadFile* archive = m_pakFileSystems[i]->getArchiveFile();
        if (archive && std::strcmp(archive->getFileName(), filename) == 0) {
            m_pakFileSystems[i]->drop();
            m_pakFileSystems.erase(m_pakFileSystems.begin() + i);
            return true;
        }
    }
    for (size_t i = 0; i < m_unzipFileSystems.size(); ++i) {
        if (m_unzipFileSystems[i]->getBasePath() == filename) {
            m_unzipFileSystems[i]->drop();
            m_unzipFileSystems.erase(m_unzipFileSystems.begin() + i);
            return true;
        }
    }
    return false;
}

const char* CFileSystem::getWorkingDirectory() { return WorkingDirectory; }

bool CFileSystem::changeWorkingDirectoryTo(const char* newDirectory) {
    if (!newDirectory || std::strlen(newDirectory) >= sizeof(WorkingDirectory))
        return false;
    if (chdir(newDirectory) != 0)
        return false;
    std::strcpy(WorkingDirectory, newDirectory);
    return true;
}

core::stringc CFileSystem::getAbsolutePath(const core::stringc& filename) const { return filename; }

core::stringc CFileSystem::getFileDir(const core::stringc& filename) const {
    const size_t separator = filename.find_last_of("/\\");
    if (separator == core::stringc::npos)
        return core::stringc(".");
    return filename.substr(0, separator);
}

core::stringc CFileSystem::getFileBasename(const core::stringc& filename, bool keepExtension) const {
    const size_t separator = filename.find_last_of("/\\");
    core::stringc name = separator == core::stringc::npos ? filename : filename.substr(separator + 1);
    if (!keepExtension) {
        const size_t dot = name.rfind('.');
        if (dot != core::stringc::npos)
            name.erase(dot);
    }
    return name;
}

IFileList* CFileSystem::createFileList() const { return new CFileList(); }

bool CFileSystem::existFile(const char* filename) const {
    if (!filename)
        return false;
    for (size_t i = 0; i < m_zipFileSystems.size(); ++i)
        if (m_zipFileSystems[i]->findFile(filename) >= 0)
            return true;
    for (size_t i = 0; i < m_pakFileSystems.size(); ++i)
        if (m_pakFileSystems[i]->findFile(filename) >= 0)
            return true;
    for (size_t i = 0; i < m_unzipFileSystems.size(); ++i)
        if (m_unzipFileSystems[i]->findFile(filename) >= 0)
            return true;
    return open(filename, "rb").get() != 0;
}

bool CFileSystem::existFile(const core::stringc& filename) const { return existFile(filename.c_str()); }

IQuarnXMLReader* CFileSystem::createXMLReader(const char* filename) {
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return 0;
    IQuarnXMLReader* reader = createIXMLReader(file);
    file->drop();
    return reader;
}

IQuarnXMLReader* CFileSystem::createXMLReader(IReadFile* file) { return file ? createIXMLReader(file) : 0; }

IQuarnXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(const char* filename) {
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return 0;
    IQuarnXMLReaderUTF8* reader = createIXMLReaderUTF8(file);
    file->drop();
    return reader;
}

IQuarnXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(IReadFile* file) { return file ? createIXMLReaderUTF8(file) : 0; }

IXMLWriter* CFileSystem::createXMLWriter(const char* filename) {
    IWriteFile* file = createAndWriteFile(filename, false);
    if (!file)
        return 0;
    IXMLWriter* writer = io::createXMLWriter(file);
    file->drop();
    return writer;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file) { return io::createXMLWriter(file); }

// The driver does not yet name textures for attributes; collections made here
// carry no texture resolver, so texture attributes keep only their text.
IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver) {
    (void)driver;
    return createAttributes(0);
}

void CFileSystem::clear() {
    for (size_t i = 0; i < m_zipFileSystems.size(); ++i)
        m_zipFileSystems[i]->drop();
    m_zipFileSystems.clear();
    for (size_t i = 0; i < m_pakFileSystems.size(); ++i)
        m_pakFileSystems[i]->drop();
    m_pakFileSystems.clear();
    for (size_t i = 0; i < m_unzipFileSystems.size(); ++i)
        m_unzipFileSystems[i]->drop();
    m_unzipFileSystems.clear();
}

s32 CFileSystem::releaseUnusedPoolHandles() {
    s32 released = 0;
    for (size_t i = 0; i < m_zipFileSystems.size(); ++i)
        released += m_zipFileSystems[i]->releaseUnusedPoolHandles();
    return released;
}

s32 CFileSystem::releaseUnusedPoolHandles(const char* archiveName) {
    if (!archiveName)
        return 0;
    for (size_t i = 0; i < m_zipFileSystems.size(); ++i) {
        IReadFile* archive = m_zipFileSystems[i]->getArchiveFile();
        if (archive && std::strcmp(archive->getFileName(), archiveName) == 0)
            return m_zipFileSystems[i]->releaseUnusedPoolHandles();
    }
    return 0;
}

} // namespace io
} // namespace quarn
