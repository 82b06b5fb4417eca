/*
 * Reads the clip names and lengths out of an animation file's database into a list the caller
 * passes in.
 */
#include "Gamestates/Level/CModelClipSource.h"

#include "Application/Log/CGameLog.h"
#include "Quarn/CCustomColladaFactory.h"

#include "quarn/collada/CColladaDatabase.h"

bool CModelClipSource::ReadClips(const std::string& animationFile, std::vector<SAnimClip>& clips) {
    clips.clear();
    const quarn::collada::CColladaDatabase database(animationFile.c_str(), &g_customColladaFactory);
    // A failed read returns false with the list already emptied; a readable file without clips
    // returns true and an empty list.
    if (animationFile.empty() || !database.isValid()) {
        CGameLog::error("Animation file %s cannot be read", animationFile.c_str());
        return false;
    }
    const quarn::collada::SRecordArray library = database.getAnimationClipLibrary();
    for (quarn::u32 i = 0; i < library.count; ++i) {
        const quarn::collada::db::SAnimationClipRecord clip = database.getAnimationClip(i);
        SAnimClip out;
        // A std::string must not be built from a null name.
        out.name = clip.name() ? clip.name() : "";
        out.duration = clip.end() - clip.start();
        clips.push_back(out);
    }
    return true;
}
