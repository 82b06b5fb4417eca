/*
 * Turns one animation file into a list of clip names and durations. The name is first checked to
 * stay within the data folder, then the bytes come from the supplied reader or from the root
 * folder, and a container and a database image are laid over them in place. Clips are added only
 * once all of that has succeeded, so a false return leaves the caller's list empty.
 */
#include "CAnimClipFiles.h"

#include "ReadWholeFile.h"

#include "Application/Log/CGameLog.h"

#include "quarn/collada/database/CDatabaseImage.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/res/CContainer.h"

#include <cstdint>
#include <limits>
#include <vector>

bool CAnimClipFiles::ReadClips(const std::string& animationFile, std::vector<SAnimClip>& clips) {
    clips.clear();
    // Names come from the game database: "a/../b" stays inside, "../b" does not.
    quarn::core::stringc name;
    if (animationFile.empty() || !quarn::io::CFileSystem::resolveName(animationFile.c_str(), &name)) {
        CGameLog::error("Animation file %s lies outside the data folder", animationFile.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    // A reader, when set, wins over the folder. With an empty root the name is used alone, since a
    // leading "/" would make it absolute.
    const bool read = m_reader ? m_reader(name.c_str(), bytes)
                               : ReadWholeFile(m_root.empty() ? name.c_str() : m_root + "/" + name.c_str(), bytes);
    if (!read)
        return false;
    if (bytes.size() > std::numeric_limits<quarn::u32>::max()) {
        CGameLog::error("Animation file %s is too large", animationFile.c_str());
        return false;
    }
    // The container and the image read the bytes in place and are done with
    // them before this returns; a refused one has logged its reason.
    const boost::intrusive_ptr<quarn::res::CContainer> container =
        quarn::res::CContainer::view(bytes.data(), quarn::u32(bytes.size()), animationFile.c_str(), nullptr);
    const boost::intrusive_ptr<quarn::collada::CDatabaseImage> image =
        container ? quarn::collada::CDatabaseImage::create(container) : nullptr;
    if (!image) {
        CGameLog::error("Animation file %s is refused", animationFile.c_str());
        return false;
    }
    const quarn::collada::SRecordArray library = image->getLibrary(quarn::collada::db::EL_CLIPS);
    for (quarn::u32 i = 0; i < library.count; ++i) {
        quarn::collada::db::SAnimationClipRecord clip;
        static_cast<quarn::collada::SRecord&>(clip) = library[i];
        SAnimClip out;
        out.name = clip.name() ? clip.name() : "";
        // A length, not an end time: a clip running from 2 to 5 gives 3.
        out.duration = clip.end() - clip.start();
        clips.push_back(out);
    }
    return true;
}
