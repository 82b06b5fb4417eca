#include "quarn/collada/CAnimationSet.h"

#include "quarn/collada/CAnimationSetTransformationTemplate.h"
#include "quarn/collada/ISceneNodeAnimator.h"
#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/core/Printer.h"

#include <cstring>

// Compiling a set: every database's animations register their first channel
// in database order, a later database reusing the track of a compatible
// channel that an earlier one brought. Under EMB_REMOVE a channel that some
// database can supply neither by an animation nor by a rest value is
// dropped, so that every kept channel has a value in every animation. The
// bindings are one row of track count entries per database, so that an
// animator switches animation by moving one base index.
//
// With a template only the animations it accepts are registered; every
// target of the template that no animation covers gets a channel of the
// template's own, and a database without a rest value for a channel takes
// the template's. Those channels lie in the template, so a template that
// a compile used is kept until the set dies.
namespace quarn {
namespace collada {

namespace {

bool sameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Whether a registered channel and a new one drive the same value.
bool drivesSame(const db::SChannelRecord& registered, const db::SChannelRecord& channel) {
    typedef detail::IColladaSceneNodeAnimatorChannelType Types;
    const u32 type = channel.type();
    if (registered.type() >= Types::TYPE_COUNT || type >= Types::TYPE_COUNT)
        return false;
    if (!Types::CompatibilityTable()[registered.type()].test(type) || !sameText(registered.target(), channel.target()))
        return false;
    if (type == CColladaDatabase::ECT_MORPH_WEIGHT)
        return registered.subTargetIndex() == channel.subTargetIndex();
    if (type == CColladaDatabase::ECT_MATERIAL_PARAMETER)
        return sameText(registered.subTargetName(), channel.subTargetName());
    return true;
}

} // namespace

s32 CAnimationSet::addAnimation(const db::SAnimationRecord& animation) {
    const db::SChannelRecord channel = animation.firstChannel();
    if (!channel)
        return -1;
    for (size_t e = 0; e < m_channels.size(); ++e)
        if (drivesSame(m_channels[e], channel))
            return s32(e);
    IAnimationTrackEx* track = CColladaDatabase::getAnimationTrackEx(animation);
    if (!track)
        return -1;
    m_channels.push_back(channel);
    m_tracks.push_back(track);
    return s32(m_channels.size()) - 1;
}

s32 CAnimationSet::addAnimationLibrary(const char* fileName) {
    CResFileManager* manager = CResFileManager::Inst;
    CResFile* file = manager && fileName ? manager->load(fileName) : 0;
    if (!file || !file->getDatabase()) {
        os::Printer::print("ERROR: CAnimationSet::addAnimationLibrary: Unable to add url: %s",
                           fileName ? fileName : "");
        return s32(m_databases.size()) - 1;
    }
    // The temporary handle goes while auto-unload is still off, so that
    // giving it back never unloads the file the set now holds.
    CAutoUnloadSuspend suspend(*manager);
    const CColladaDatabase handle(file, &CColladaDatabase::DefaultFactory);
    return addAnimationLibrary(handle);
}

s32 CAnimationSet::addAnimationLibrary(const CColladaDatabase& database) {
    m_databases.push_back(database);
    return s32(m_databases.size()) - 1;
}

void CAnimationSet::addAnimationTemplate(const CSceneNode* node) {
    remAnimationTemplate();
    std::unique_ptr<CAnimationSetTransformationTemplate> made(new CAnimationSetTransformationTemplate());
    made->addTransformationTargets(node);
    m_template = std::move(made);
}

void CAnimationSet::addAnimationTemplate(const CColladaDatabase& database) {
    remAnimationTemplate();
    std::unique_ptr<CAnimationSetTransformationTemplate> made(new CAnimationSetTransformationTemplate());
    made->addTransformationTargets(database);
    m_template = std::move(made);
}

void CAnimationSet::remAnimationTemplate() {
    if (m_template && m_templateCompiled)
        m_retiredTemplates.push_back(std::move(m_template));
    m_template.reset();
    m_templateCompiled = false;
}

bool CAnimationSet::canSupply(const CColladaDatabase& database, const db::SChannelRecord& channel) const {
    if (database.getBlendableAnimation(channel))
        return true;
    const void* value = 0;
    return database.getDefaultValue(channel, value) || (m_template && m_template->getDefaultValue(channel, value));
}

void CAnimationSet::compile() {
    if (m_template) {
        m_template->setUnAdded();
        m_templateCompiled = true;
    }
    for (const CColladaDatabase& database : m_databases) {
        const CDatabaseImage* image = database.getDatabaseImage();
        const u32 count = image ? image->getLibrary(db::EL_ANIMATIONS).count : 0;
        for (u32 j = 0; j < count; ++j) {
            const db::SAnimationRecord animation = database.getAnimation(j);
            if (!m_template || m_template->isAnimationExist(animation.firstChannel()))
                addAnimation(animation);
        }
    }
    if (m_template)
        m_template->addChannels(m_channels, m_tracks);

    if (!m_databases.empty() && m_mismatchBehavior == EMB_REMOVE) {
        for (const CColladaDatabase& database : m_databases) {
            for (size_t j = 0; j < m_channels.size();) {
                if (canSupply(database, m_channels[j])) {
                    ++j;
                    continue;
                }
                m_channels.erase(m_channels.begin() + std::ptrdiff_t(j));
                m_tracks.erase(m_tracks.begin() + std::ptrdiff_t(j));
            }
        }
    }
    m_animatedTrackCount = u32(m_channels.size());

    const size_t tracks = m_animatedTrackCount;
    m_bindings.resize(m_databases.size() * tracks);
    for (size_t d = 0; d < m_databases.size(); ++d) {
        for (size_t j = 0; j < tracks; ++j) {
            SBinding& binding = m_bindings[d * tracks + j];
            const db::SAnimationRecord animation = m_databases[d].getBlendableAnimation(m_channels[j]);
            const void* value = 0;
            if (!m_databases[d].getDefaultValue(m_channels[j], value) && !animation && m_template)
                m_template->getDefaultValue(m_channels[j], value);
            binding.defaultValue = value;
            if (animation) {
                binding.kind = SBinding::EK_ANIMATED;
                binding.animation = animation;
                IAnimationTrackEx* own = CColladaDatabase::getAnimationTrackEx(animation);
                binding.track = own && own->getValueSize() == m_tracks[j]->getValueSize() ? own : m_tracks[j];
            } else {
                binding.kind = SBinding::EK_DEFAULT_VALUE;
                binding.animation = db::SAnimationRecord();
                binding.track = 0;
            }
        }
    }
    compileInternal();
}

void CAnimationSet::compileInternal() {
    const size_t n = m_databases.size();
    m_starts.assign(n, 0);
    m_ends.assign(n, 0);
    m_lengths.assign(n, 0);
    for (size_t d = 0; d < n; ++d) {
        const CDatabaseImage* image = m_databases[d].getDatabaseImage();
        if (!image)
            continue;
        const db::SAnimationClipRecord clip = image->getWholeRangeClip();
        m_starts[d] = clip.start();
        m_ends[d] = clip.end();
        m_lengths[d] = clip.end() - clip.start();
    }
}

} // namespace collada
} // namespace quarn
