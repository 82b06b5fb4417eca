/*
 * Keeps loaded resource files in a map keyed by normalized path and loads them on demand. A get
 * call turns the path into a key and looks it up; on a miss it opens the file and hands it to
 * create, which builds container and database, enters the file in the map and then links tracks,
 * textures, effects and emitter shapes. Loading can come back into the manager for dependencies
 * and effect files, so the order of these steps matters. The map owns one reference per file, and
 * unloading judges by the count whether anyone else holds it.
 */
#include "quarn/collada/CResFileManager.h"

#include "quarn/collada/CAutoUnloadSuspend.h"
#include "quarn/collada/CColladaBinaryFileLoader.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFactory.h"
#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/fileFactories.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/colladaMeshLoader.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/texture/CTextureManager.h"

#include <cstring>
#include <vector>

namespace quarn {
namespace collada {

const char* const CResFileManager::ZIP_ENTRY = "little_endian_not_quantized.bdae";
CResFileManager* CResFileManager::Inst = 0;

namespace {

// Looks for the local file header signature at the start of the file. The position is restored so
// the caller can read on from where it was; a file shorter than four bytes is not an archive.
bool isZipArchive(io::IReadFile* file) {
    const long position = file->getPos();
    unsigned char signature[4] = {0, 0, 0, 0};
    const bool zip = file->seek(0) && file->read(signature, 4) == 4 && signature[0] == 'P' && signature[1] == 'K' &&
                     signature[2] == 3 && signature[3] == 4;
    file->seek(position);
    return zip;
}

// Drops the reference it was given when the scope ends.
class CDropOnExit {
public:
    // Takes over the caller's reference without a grab; null is allowed.
    explicit CDropOnExit(io::IReadFile* file) : m_file(file) {}
    ~CDropOnExit() {
        if (m_file)
            m_file->drop();
    }
    // A copy would drop the same reference twice.
    CDropOnExit(const CDropOnExit&) = delete;
    CDropOnExit& operator=(const CDropOnExit&) = delete;

private:
    io::IReadFile* m_file;
};

} // namespace

CResFileManager::CResFileManager(io::IFileSystem* fileSystem)
    : m_fileSystem(fileSystem), m_resFactory(&DefaultResFactory) {
    if (m_fileSystem)
        m_fileSystem->grab();
    // The newest manager becomes the current one, and CResFile and CResFactory read their settings
    // through it.
    Inst = this;
    // Scene managers made from now on load databases through this manager.
    scene::setColladaMeshLoaderCreator(&CColladaBinaryFileLoader::create);
}

CResFileManager::~CResFileManager() {
    // The files go while Inst is still set, because the CResFile destructor asks it for the auto
    // unload setting. A file held elsewhere outlives the manager.
    for (FileMap::iterator it = m_files.begin(); it != m_files.end(); ++it)
        it->second->drop();
    m_files.clear();
    // A manager that a newer one has replaced must leave the newer one's pointer and loader
    // creator in place.
    if (Inst == this) {
        Inst = 0;
        scene::setColladaMeshLoaderCreator(0);
    }
    if (m_textureManager)
        m_textureManager->drop();
    if (m_fileSystem)
        m_fileSystem->drop();
}

CResFile* CResFileManager::load(const char* path, bool asynchronous) {
    return asynchronous ? 0 : get(path, true);
}

CResFile* CResFileManager::load(io::IReadFile* file, bool asynchronous, bool inPlace) {
    return asynchronous ? 0 : get(file, true, inPlace);
}

// Works on the text alone, so different spellings of one path share a key: with the working
// directory "/data", the path "maps/../a//b.bdae" becomes "/data/a/b.bdae". Backslashes count as
// separators, empty and "." parts vanish, and letter case is kept. For an absolute path, ".." at
// the root is dropped, so "/../a" gives "/a".
core::stringc CResFileManager::makeKey(const char* path) const {
    core::stringc whole;
    if (path && path[0] != '/' && path[0] != '\\' && m_fileSystem) {
        const char* directory = m_fileSystem->getWorkingDirectory();
        if (directory && directory[0])
            whole = core::stringc(directory) + "/";
    }
    if (path)
        whole += path;
    const bool absolute = !whole.empty() && (whole[0] == '/' || whole[0] == '\\');
    std::vector<core::stringc> parts;
    size_t begin = 0;
    while (begin <= whole.size()) {
        size_t end = whole.find_first_of("/\\", begin);
        if (end == core::stringc::npos)
            end = whole.size();
        const core::stringc part = whole.substr(begin, end - begin);
        if (part == "..") {
            // Above the root (or the start of a relative path) ".." stays.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    core::stringc key = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            key += "/";
        key += parts[i];
    }
    return key;
}

CResFile* CResFileManager::find(const core::stringc& key) const {
    const FileMap::const_iterator it = m_files.find(key);
    return it == m_files.end() ? 0 : it->second;
}

CResFile* CResFileManager::findHolder(const res::CContainer* container) const {
    for (FileMap::const_iterator it = m_files.begin(); it != m_files.end(); ++it)
        if (container && it->second->getContainer() == container)
            return it->second;
    return 0;
}

// The returned file belongs to the map and no reference is added for the caller. With load false
// this is a pure lookup that opens nothing.
CResFile* CResFileManager::get(const char* path, bool load) {
    if (!path || !m_fileSystem)
        return 0;
    CAutoUnloadSuspend suspend(*this);
    const core::stringc key = makeKey(path);
    if (CResFile* cached = find(key))
        return cached;
    if (!load)
        return 0;
    io::IReadFile* opened = m_fileSystem->createAndOpenFile(path);
    if (!opened) {
        // insert succeeds only for a new key, so a missing file asked for again and again is
        // reported once. A successful open erases the key, and a later loss is reported anew.
        if (m_reportedMissing.insert(key).second)
            os::Printer::print("- Error - File not found: %s", path);
        return 0;
    }
    m_reportedMissing.erase(key);
    CDropOnExit dropOpened(opened);
    return create(key, opened, false);
}

// The key comes from the file's own name. If that name is already loaded, the cached file is
// returned and neither the given content nor inPlace has an effect.
CResFile* CResFileManager::get(io::IReadFile* file, bool load, bool inPlace) {
    if (!file)
        return 0;
    CAutoUnloadSuspend suspend(*this);
    const core::stringc key = makeKey(file->getFileName());
    if (CResFile* cached = find(key))
        return cached;
    return load ? create(key, file, inPlace) : 0;
}

// Builds the path of a file in the referrer's folder. With the working directory "/data", the
// referrer "/data/maps/a.bdae" and the path "b.bdae", the prefix "/data/" is cut off and the
// result is "maps/b.bdae". An empty result means there is no such folder to try: the path is
// absolute or empty, or the referrer's name has no separator left. The path must not be null.
core::stringc CResFileManager::besideReferrer(const CResFile& referrer, const char* path) const {
    if (!path[0] || path[0] == '/' || path[0] == '\\')
        return core::stringc();
    // Keys carry the working directory that makeKey put before the path the
    // referrer was opened by; the file system resolves that path.
    core::stringc name = referrer.getName();
    const char* working = m_fileSystem->getWorkingDirectory();
    const core::stringc prefix = working && working[0] ? makeKey(working) + "/" : core::stringc();
    if (!prefix.empty() && name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    const size_t separator = name.find_last_of("/\\");
    if (separator == core::stringc::npos)
        return core::stringc();
    return name.substr(0, separator + 1) + path;
}

CResFile* CResFileManager::get(const CResFile* referrer, const char* path, bool load) {
    if (!referrer || !path || !m_fileSystem)
        return 0;
    // The referrer's folder first, keyed by the path found there: two
    // folders' files of one name are two files.
    const core::stringc beside = besideReferrer(*referrer, path);
    if (!beside.empty()) {
        if (CResFile* cached = find(makeKey(beside.c_str())))
            return cached;
        // Testing first keeps a miss here from being reported as an error, as the plain path below
        // may still find the file.
        if (load && m_fileSystem->existFile(beside))
            return get(beside.c_str(), true);
    }
    return get(path, load);
}

bool CResFileManager::checkVersion(const char* path) {
    // The file is only opened: the loading pass checks the version text.
    io::IReadFile* opened = path && m_fileSystem ? m_fileSystem->createAndOpenFile(path) : 0;
    if (opened)
        opened->drop();
    return false;
}

bool CResFileManager::checkVersion(io::IReadFile*) { return false; }

// A returned file carries one reference for the caller to drop. The grab on a plain file makes it
// match the newly created zip member reader, so create can treat both alike.
io::IReadFile* CResFileManager::getReadFile(io::IReadFile* file) {
    if (!file)
        return 0;
    if (m_probeZip && isZipArchive(file))
        return io::createZipMemberReadFile(file, ZIP_ENTRY);
    // The first plain file shows that this content is not zip-wrapped.
    if (m_probeZipOnce)
        m_probeZip = false;
    file->grab();
    return file;
}

// Builds a file and enters it in the map, or returns null with the map unchanged, so that a later
// get for the key tries again.
CResFile* CResFileManager::create(const core::stringc& key, io::IReadFile* opened, bool inPlace) {
    if (m_loading.count(key)) {
        os::Printer::logf(ELL_ERROR, "Resource file %s refers to itself while it loads", key.c_str());
        return 0;
    }
    // Guards only the building of the container, during which loadDependency may ask for this same
    // key. The key must be erased on failure too, or the file could never be loaded again.
    m_loading.insert(key);
    boost::intrusive_ptr<res::CContainer> container;
    io::IReadFile* held = 0;
    io::IReadFile* read = 0;
    // Viewing in place needs all bytes in memory; otherwise the request falls back to an ordinary
    // load. A file viewed in place is not probed for a zip.
    if (inPlace && opened->isAllInMemory() && opened->getBuffer()) {
        // The container holds the memory file: a main file that names this
        // one as its dependency reads these bytes for as long as it lives.
        container = res::CContainer::view(opened->getBuffer(), static_cast<u32>(opened->getSize()), key.c_str(), this,
                                          0, opened);
        held = opened;
        read = opened;
        // Balances the drop by dropRead below, which runs for either branch.
        read->grab();
    } else if ((read = getReadFile(opened)) != 0) {
        container = res::CContainer::load(read, this);
    } else {
        os::Printer::logf(ELL_ERROR, "Resource file %s: zip archive without %s", key.c_str(), ZIP_ENTRY);
    }
    // Lives to the end of the function because postLoadProcess still uses the reader for textures.
    CDropOnExit dropRead(read);
    m_loading.erase(key);
    if (!container)
        return 0;

    boost::intrusive_ptr<CDatabaseImage> database;
    // A second container is a dependency other files point into: it has no
    // database root and is not processed after loading.
    if (container->getBase() == 0) {
        database = CDatabaseImage::create(container, 0, true);
        if (!database)
            return 0;
    }
    CResFile* file = new CResFile(key, container, database, held);
    file->setTextureManager(m_textureManager);
    // Must come before the linking: if A takes an effect from B and B one from A, loading B finds
    // A in the map instead of starting it again. The map takes over the reference that new gave,
    // and unloadEntry or the destructor drops it.
    m_files[key] = file;
    if (database)
        postLoadProcess(*file, read);
    return file;
}

// Affects files created from now on; those already loaded keep the manager they were given.
void CResFileManager::setTextureManager(video::CTextureManager* textures) {
    if (textures)
        textures->grab();
    if (m_textureManager)
        m_textureManager->drop();
    m_textureManager = textures;
}

// The factory is not owned, so it must stay alive as long as it is set here. Null brings back the
// default one.
void CResFileManager::setResFactory(CResFactory* factory) { m_resFactory = factory ? factory : &DefaultResFactory; }

// Fills the file's tables after it has entered the map. Linking effects can load further files,
// each of which runs through this function before the outer call goes on.
u32 CResFileManager::postLoadProcess(CResFile& file, io::IReadFile* read) {
    const CDatabaseImage* database = file.getDatabase();
    if (!database)
        return 0;
    warnVersion(file);
    // Streaming reads the data kept at the end of the file again from here.
    if (file.getContainer()->getTrailerSize() != 0 && read && read->getFullPath())
        file.setSourcePath(read->getFullPath());
    const u32 animations = database->getLibrary(db::EL_ANIMATIONS).count;
    for (u32 a = 0; a < animations; ++a)
        file.setTrack(a, CColladaDatabase::getAnimationTrackEx(
                             database->get<db::SAnimationRecord>(db::EL_ANIMATIONS, a)));
    loadTextures(file, read, false);
    linkEffects(file);
    linkEmitterShapes(file);
    return 0;
}

// Runs the texture pass again for images of every kind, not just those of the texture kind.
void CResFileManager::updateExternalResources(CResFile& file, io::IReadFile* read) { loadTextures(file, read, true); }

void CResFileManager::loadTextures(CResFile& file, io::IReadFile* read, bool everyKind) {
    const CDatabaseImage* database = file.getDatabase();
    if (!database || !m_textureManager || !m_fileSystem)
        return;
    const core::stringc directory = m_fileSystem->getFileDir(file.getName());
    const SRecordArray images = database->getLibrary(db::EL_IMAGES);
    for (u32 i = 0; i < images.count; ++i) {
        const db::SImageRecord image = database->get<db::SImageRecord>(db::EL_IMAGES, i);
        if (!everyKind && image.kind() != db::SImageRecord::EK_TEXTURE)
            continue;
        // The texture manager's progress lines would bury the load's own.
        const ELOG_LEVEL level = os::Printer::getLogLevel();
        // The level is shared by the whole program, so it must be put back directly after the
        // call.
        os::Printer::setLogLevel(ELL_ERROR);
        boost::intrusive_ptr<video::ITexture> texture =
            m_resFactory->getTexture(file, directory.c_str(), read, m_textureManager, image);
        os::Printer::setLogLevel(level);
        // On an update a texture that is not found clears its slot, so no old one stays behind. On
        // the first load the slot is simply left unset.
        if (texture || everyKind)
            file.setTexture(i, texture);
    }
}

// Stores for each emitter shaped by a node the first instance of that node; further instances are
// ignored. An emitter of another kind gets no entry and reads back as empty.
void CResFileManager::linkEmitterShapes(CResFile& file) {
    const CDatabaseImage* database = file.getDatabase();
    const u32 emitters = database->getLibrary(db::EL_EMITTERS).count;
    for (u32 e = 0; e < emitters; ++e) {
        const db::SEmitterRecord emitter = database->get<db::SEmitterRecord>(db::EL_EMITTERS, e);
        if (emitter.shapeKind() != db::SEmitterRecord::SHAPE_FROM_NODE)
            continue;
        // The emitter's fields are not part of the checked records: an
        // unreadable URL, or one naming no node, gives no shape.
        const char* url = emitter.shapeNodeUrl();
        // A local URL starts with "#", which is skipped: "#box" looks for the node "box".
        const db::SNodeRecord node = url && url[0] ? database->findNode(url + 1) : db::SNodeRecord();
        const SRecordArray instances = node ? node.instances() : SRecordArray();
        db::SInstanceEntry first;
        if (instances.count)
            static_cast<SRecord&>(first) = instances[0];
        file.setEmitterShape(e, first);
    }
}

// Gives every material a link of one of three forms: an index into this file's effects, a file key
// with an effect id, or the default link when neither can be made. With 5 effects the indices 0 to
// 4 are taken; 7 leads to the default link, and only -1 makes it look at the effect file.
void CResFileManager::linkEffects(CResFile& file) {
    const CDatabaseImage* database = file.getDatabase();
    const u32 effects = database->getLibrary(db::EL_EFFECTS).count;
    const u32 materials = database->getLibrary(db::EL_MATERIALS).count;
    for (u32 m = 0; m < materials; ++m) {
        const db::SMaterialRecord material = database->get<db::SMaterialRecord>(db::EL_MATERIALS, m);
        CResFile::SEffectLink link;
        const s32 index = material.effectIndex();
        if (index >= 0 && static_cast<u32>(index) < effects) {
            link.index = index;
        } else if (index == -1 && material.effectFile() && material.effectFile()[0]) {
            const char* path = material.effectFile();
            // May load the other file, and through it more files. One without a database has no
            // effects to offer and is reported like a missing one.
            CResFile* other = get(&file, path, true);
            const char* url = material.effectUrl();
            if (!other || !other->getDatabase()) {
                os::Printer::logf(ELL_ERROR, "File : [%s] not found", path);
            } else if (url && url[0]) {
                // The key and id are stored, not a pointer, so the link does not keep the other
                // file loaded and does not dangle once it is unloaded. "#metal" is stored as
                // "metal".
                link.fileKey = other->getName();
                link.effectId = url + 1;
            }
        }
        file.setEffectLink(m, link);
    }
}

// Uses the database without a test, so it may only be called for a file that has one;
// postLoadProcess checks that first.
void CResFileManager::warnVersion(const CResFile& file) const {
    const char* version = file.getDatabase()->getVersion();
    if (std::strcmp(version, CDatabaseImage::VERSION) == 0)
        return;
    // The records have been checked: another version text alone does not
    // stop the file from loading.
    os::Printer::log("- Error - Collada binary version check failed -----", ELL_WARNING);
    os::Printer::logf(ELL_WARNING, "- Expected versions : %s", CDatabaseImage::VERSION);
    os::Printer::log(file.getName().c_str(), ELL_WARNING);
    os::Printer::log(version, ELL_WARNING);
    os::Printer::log("- The file will be loaded\t\t\t\t\t\t\t -", ELL_WARNING);
    os::Printer::log("- see CColladaDatabase::setVersionCheckBehavior(...) -", ELL_WARNING);
    os::Printer::log("------------------------------------------------------", ELL_WARNING);
}

// Goes through the ordinary cache, so several files can share one dependency. The returned
// reference keeps the container alive even if its file is unloaded. Null means it could not be
// loaded, which includes a file that depends on itself.
boost::intrusive_ptr<res::CContainer> CResFileManager::loadDependency(const char* name) {
    CResFile* file = get(name, true);
    return file ? boost::intrusive_ptr<res::CContainer>(file->getContainer()) : 0;
}

// A count of 1 is the map's own reference. A forced unload takes a file in use out of the map, but
// its holders keep the object until they drop it, and a later get loads a second copy.
CResFileManager::E_UNLOAD_RESULT CResFileManager::unloadEntry(FileMap::iterator entry, bool force) {
    CResFile* file = entry->second;
    const bool held = file->getReferenceCount() > 1;
    if (held && !force)
        return EUR_IN_USE;
    // The entry goes first, so no lookup can return a file that the drop may free. For the same
    // reason held is worked out beforehand.
    m_files.erase(entry);
    file->drop();
    return held ? EUR_FORCED : EUR_UNLOADED;
}

CResFileManager::E_UNLOAD_RESULT CResFileManager::unload(const char* path, bool force) {
    const FileMap::iterator it = m_files.find(makeKey(path));
    return it == m_files.end() ? EUR_NOT_LOADED : unloadEntry(it, force);
}

// Compares database pointers, so a dependency file without a database cannot be unloaded this way,
// and null matches nothing.
CResFileManager::E_UNLOAD_RESULT CResFileManager::unload(const CDatabaseImage* database, bool force) {
    for (FileMap::iterator it = m_files.begin(); it != m_files.end(); ++it)
        if (database && it->second->getDatabase() == database)
            return unloadEntry(it, force);
    return EUR_NOT_LOADED;
}

u32 CResFileManager::unloadAll() {
    u32 unloaded = 0;
    for (FileMap::iterator it = m_files.begin(); it != m_files.end();) {
        // The iterator moves on before the call, because unloadEntry may erase this entry. Files
        // in use stay and are not counted.
        const FileMap::iterator entry = it++;
        if (unloadEntry(entry, false) == EUR_UNLOADED)
            ++unloaded;
    }
    return unloaded;
}

// Gives back one reference of the caller. With auto unload on, a count of 2, the map and the
// caller, falls to 1 and the file is unloaded; a count of 3 falls to 2 and it stays.
void CResFileManager::releaseHandle(CResFile* file) {
    if (!file)
        return;
    const FileMap::iterator it = m_files.find(file->getName());
    // Settled before the drop: a file forced out of the map may be freed by it, and then neither
    // its name nor its count can be read. Comparing the pointer also tells it from a newer copy
    // loaded under the same key.
    const bool mapped = it != m_files.end() && it->second == file;
    file->drop();
    if (m_autoUnload && mapped && file->getReferenceCount() == 1)
        unloadEntry(it, false);
}

} // namespace collada
} // namespace quarn
