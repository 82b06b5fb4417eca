#pragma once

#include "quarn/collada/CResFile.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/res/CContainer.h"

#include <map>
#include <set>

namespace quarn {
namespace io {
class IFileSystem;
class IReadFile;
}
namespace scene {
class CSceneManager;
}
namespace video {
class CTextureManager;
}
namespace collada {

class CResFactory;

// Loads binary Collada databases, plain or zip-wrapped, and caches each under
// its normalised absolute path, so every relative path that names a file
// gives the same CResFile. Files returned carry no added reference: a
// database handle grabs its own and gives it back through releaseHandle.
// One manager at a time (Inst); used from one thread.
class CResFileManager : public IReferenceCounted, private res::IDependencyLoader {
public:
    enum E_UNLOAD_RESULT {
        EUR_UNLOADED = 0,    // the map's reference was the last one
        EUR_FORCED = 1,      // forced out of the map although handles still hold it
        EUR_IN_USE = 2,      // still held and not forced: nothing changed
        EUR_NOT_LOADED = 3,
    };
    // The member a zip-wrapped database keeps its image in.
    static const char* const ZIP_ENTRY;
    static CResFileManager* Inst;

    explicit CResFileManager(io::IFileSystem* fileSystem);
    ~CResFileManager() override;
    CResFileManager(const CResFileManager&) = delete;
    CResFileManager& operator=(const CResFileManager&) = delete;

    // There is no asynchronous loading: with asynchronous set these return
    // null at once.
    CResFile* load(const char* path, bool asynchronous = false);
    CResFile* load(io::IReadFile* file, bool asynchronous = false, bool inPlace = false);
    // The cached file, or with load the file loaded now; null when it cannot
    // be opened or is not a database.
    CResFile* get(const char* path, bool load = true);
    // Keyed by the open file's name. inPlace reads a file that lies wholly in
    // memory where it is; the file is then held while the CResFile lives.
    CResFile* get(io::IReadFile* file, bool load = true, bool inPlace = false);
    // A path written inside referrer: the file of that path in referrer's
    // folder when there is one (keyed by that folder's path), else the path
    // as it stands.
    CResFile* get(const CResFile* referrer, const char* path, bool load = true);

    E_UNLOAD_RESULT unload(const char* path, bool force = false);
    E_UNLOAD_RESULT unload(const CDatabaseImage* database, bool force = false);
    // Every file that no handle holds; returns how many went.
    u32 unloadAll();

    // A handle gives its reference back: with auto-unload, a file that only
    // the map still holds is unloaded.
    void releaseHandle(CResFile* file);

    // No check is made here, whatever the file holds: false. The version
    // text is checked, with a warning, when a file is loaded. The path form
    // opens the file and lets it go at once.
    bool checkVersion(const char* path);
    bool checkVersion(io::IReadFile* file);

    // The database bytes of an opened file: the zip member when the file is
    // a zip archive (and probing is on), else the file itself. Counted; null
    // for an archive without the member.
    io::IReadFile* getReadFile(io::IReadFile* file);

    // The one-time pass over a file just loaded (read: the bytes it was
    // read from): the version warning, the source path, the animation
    // tracks, the images' textures, the materials' effects (some in
    // other files, loaded now) and the emitters' shape nodes. Returns 0.
    u32 postLoadProcess(CResFile& file, io::IReadFile* read);
    // Asks the factory again for the texture of every image, whatever its
    // kind, and keeps what it answers, null included.
    void updateExternalResources(CResFile& file, io::IReadFile* read);

    // The map key of a path: separators unified, "." and ".." folded, and
    // the file system's working directory before a relative path.
    core::stringc makeKey(const char* path) const;

    bool getAutoUnload() const { return m_autoUnload; }
    void setAutoUnload(bool on) { m_autoUnload = on; }
    bool getProbeZip() const { return m_probeZip; }
    void setProbeZip(bool on) { m_probeZip = on; }
    bool getProbeZipOnce() const { return m_probeZipOnce; }
    void setProbeZipOnce(bool on) { m_probeZipOnce = on; }
    u32 getFileCount() const { return static_cast<u32>(m_files.size()); }
    io::IFileSystem* getFileSystem() const { return m_fileSystem; }
    // The loaded file under a key (makeKey), without loading or logging.
    CResFile* findLoaded(const core::stringc& key) const { return find(key); }
    // The loaded file whose container this is, or null.
    CResFile* findHolder(const res::CContainer* container) const;

    // Textures of images go to this manager (counted); none: no textures.
    void setTextureManager(video::CTextureManager* textures);
    video::CTextureManager* getTextureManager() const { return m_textureManager; }
    // Where lights outside a loaded scene are looked up (borrowed).
    void setSceneManager(scene::CSceneManager* scenes) { m_sceneManager = scenes; }
    scene::CSceneManager* getSceneManager() const { return m_sceneManager; }
    // The provider of textures; null puts the default back. A caller that
    // installs its own restores the previous one when done.
    void setResFactory(CResFactory* factory);
    CResFactory* getResFactory() const { return m_resFactory; }
    // Textures registered under their image's id instead of their path.
    bool getUseImageIdAsTextureName() const { return m_useImageIdAsTextureName; }
    void setUseImageIdAsTextureName(bool on) { m_useImageIdAsTextureName = on; }

private:
    typedef std::map<core::stringc, CResFile*> FileMap;

    boost::intrusive_ptr<res::CContainer> loadDependency(const char* name) override;
    CResFile* find(const core::stringc& key) const;
    // The path beside referrer's file that path names, relative to the
    // file system's roots; empty when path is absolute or the referrer
    // has no folder.
    core::stringc besideReferrer(const CResFile& referrer, const char* path) const;
    CResFile* create(const core::stringc& key, io::IReadFile* opened, bool inPlace);
    E_UNLOAD_RESULT unloadEntry(FileMap::iterator entry, bool force);
    void warnVersion(const CResFile& file) const;
    void loadTextures(CResFile& file, io::IReadFile* read, bool everyKind);
    void linkEffects(CResFile& file);
    void linkEmitterShapes(CResFile& file);

    FileMap m_files;
    io::IFileSystem* m_fileSystem;
    video::CTextureManager* m_textureManager = 0;
    scene::CSceneManager* m_sceneManager = 0;
    CResFactory* m_resFactory;
    // Keys being loaded: a file naming itself (or a file being loaded) as
    // its dependency is refused instead of recursing.
    std::set<core::stringc> m_loading;
    // Files found missing, each reported once: a caller that asks every
    // frame does not fill the log.
    std::set<core::stringc> m_reportedMissing;
    bool m_autoUnload = true;
    bool m_probeZip = true;
    bool m_probeZipOnce = true;
    bool m_useImageIdAsTextureName = false;
};

} // namespace collada
} // namespace quarn
