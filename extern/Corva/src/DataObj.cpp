/*
 * Owns the stream and decoder of one sound source and takes it from waiting for its load to ready,
 * failed or releasing. Update runs the load for the chosen mode, gathers the results in an SLoaded
 * and then puts them in place. m_stateLock covers the state and the die flag, while m_lock covers
 * the track format, ids, user data and emitter list; the methods take them one after the other,
 * not nested. ShouldDie weighs state, emitters and references to tell the sources pass whether the
 * object can go.
 */
#include "corva/DataObj.h"

#include "WholeTrack.h"
#include "corva/Console.h"
#include "corva/DecoderInterface.h"
#include "corva/DecoderRaw.h"
#include "corva/StreamInterface.h"

namespace corva {

namespace {

// 44100 samples at a rate of 22050 give 2.0 seconds. The rate is still 0 or unset for some
// sources, so a rate that is not positive gives 0 instead of a division by zero.
float DurationOf(const TrackParams& params) {
    if (params.samplingRate <= 0)
        return 0.0f;
    return static_cast<float>(params.numSamples) / static_cast<float>(params.samplingRate);
}

} // namespace

DataObj::DataObj(unsigned group, const TrackParams& params, StreamInterface* stream, DecoderInterface* decoder,
                 E_STATE state, uint16_t loadingMode)
    : m_group(group), m_trackParams(params), m_stream(stream), m_decoder(decoder), m_loadingMode(loadingMode),
      m_state(state) {}

DataObj::~DataObj() {
    CorvaDelete(m_decoder);
    CorvaDelete(m_stream);
}

bool DataObj::IsReady() { return GetState() == ES_READY; }

int DataObj::GetState() {
    MutexLock hold(m_stateLock);
    return m_state;
}

unsigned DataObj::GetGroup() {
    MutexLock hold(m_lock);
    return m_group;
}

// Bit n of the mask stands for group n, so group 3 matches a mask of 8. The range test comes first
// because shifting by the width of the type or more is undefined.
bool DataObj::IsGroup(uint32_t mask) {
    const unsigned group = GetGroup();
    return group < CORVA_GROUP_COUNT && (mask & (1u << group)) != 0;
}

DataHandleUserData DataObj::GetUserData() {
    MutexLock hold(m_lock);
    return m_userData;
}

void DataObj::SetUserData(const DataHandleUserData& data) {
    MutexLock hold(m_lock);
    m_userData = data;
}

int DataObj::GetUid() {
    MutexLock hold(m_lock);
    return m_uid;
}

void DataObj::SetUid(int uid) {
    MutexLock hold(m_lock);
    m_uid = uid;
}

int DataObj::GetPriorityBankId() {
    MutexLock hold(m_lock);
    return m_priorityBankId;
}

void DataObj::SetPriorityBankId(int bank) {
    MutexLock hold(m_lock);
    m_priorityBankId = bank;
}

TrackParams DataObj::GetTrackParams() {
    MutexLock hold(m_lock);
    return m_trackParams;
}

void DataObj::RegisterEmitter(int64_t emitterId) {
    MutexLock hold(m_lock);
    m_emitters.push_back(emitterId);
}

// Removes the first match only. RegisterEmitter does not look for duplicates, so an id registered
// twice has to be unregistered twice.
void DataObj::UnregisterEmitter(int64_t emitterId) {
    MutexLock hold(m_lock);
    for (CorvaList<int64_t>::iterator it = m_emitters.begin(); it != m_emitters.end(); ++it) {
        if (*it == emitterId) {
            m_emitters.erase(it);
            return;
        }
    }
}

// Fetching and removing are one step under the lock, so two callers cannot get the same entry.
// When the list is empty it returns false and leaves emitterId as it was.
bool DataObj::TakeLastEmitter(int64_t& emitterId) {
    MutexLock hold(m_lock);
    if (m_emitters.empty())
        return false;
    emitterId = m_emitters.back();
    m_emitters.pop_back();
    return true;
}

int DataObj::GetEmitterCount() {
    MutexLock hold(m_lock);
    return static_cast<int>(m_emitters.size());
}

// Only marks the source. The state change makes IsReady false at once, but the object lives on
// until the sources pass finds it queued and ShouldDie true.
void DataObj::NeedToDie() {
    MutexLock hold(m_stateLock);
    m_die = true;
    m_state = ES_RELEASING;
}

// A forced release or a failed load is enough by itself, even with handles or emitters left.
// Otherwise the source may go only when it has neither an emitter nor a reference. The state lock
// is let go before m_lock is taken, which keeps the two from nesting.
bool DataObj::ShouldDie() {
    {
        MutexLock hold(m_stateLock);
        if (m_die || m_state == ES_FAILED)
            return true;
    }
    bool noEmitters = false;
    {
        MutexLock hold(m_lock);
        noEmitters = m_emitters.empty();
    }
    return noEmitters && GetRefCount() == 0;
}

float DataObj::GetDuration() {
    if (!IsReady()) {
        CorvaLog(4, "Current data source state doesn't allow %s calls\n", "GetDuration");
        return 0.0f;
    }
    return DurationOf(GetTrackParams());
}

// Only the sources pass loads, and while a source waits for it nothing else
// touches its stream, decoder or track format (emitters and conversions wait
// for the ready state). So the reading and decoding run without the object
// lock, which handle copies and every query need; the lock is taken only to
// put the results in place.
void DataObj::Update() {
    if (GetState() != ES_WAITING_FOR_LOADER)
        return;
    // Results gather here first, so readers see the old stream, decoder and format until the load
    // has ended.
    SLoaded loaded;
    E_STATE result = ES_READY;
    switch (m_loadingMode) {
    case ELM_TRACK_PARAMS: result = LoadTrackParams(loaded); break;
    case ELM_COPY_TO_MEMORY: result = LoadToMemory(loaded); break;
    case ELM_DECODE_TO_RAW: result = LoadAsRaw(loaded); break;
    default: break; // ready as it is
    }
    if (result == ES_FAILED && m_loadingMode == ELM_TRACK_PARAMS)
        CorvaLog(2, "%s\n", "Unable to load data source");
    {
        MutexLock hold(m_lock);
        // The format is taken over only from a successful load, while a new stream or decoder is
        // installed even after a failure, so that this object owns it and the destructor frees it.
        if (result == ES_READY && loaded.hasParams)
            m_trackParams = loaded.params;
        if (loaded.stream) {
            CorvaDelete(m_stream);
            m_stream = loaded.stream;
        }
        if (loaded.decoder) {
            CorvaDelete(m_decoder);
            m_decoder = loaded.decoder;
        }
    }
    // The state changes last: whoever sees ES_READY finds the new stream, decoder and format
    // already in place.
    FinishLoading(result);
}

DataObj::E_STATE DataObj::LoadTrackParams(SLoaded& loaded) {
    if (!m_stream || !m_decoder || !ReadTrackParams(*m_stream, *m_decoder, loaded.params))
        return ES_FAILED;
    loaded.hasParams = true;
    return ES_READY;
}

DataObj::E_STATE DataObj::LoadToMemory(SLoaded& loaded) {
    if (!m_stream || !m_decoder)
        return ES_FAILED;
    SWholeBlock block;
    // Unlike decoding to raw, a copy must be complete: a short result fails here, because the
    // encoded data would be cut off.
    if (CopyWholeStream(*m_stream, block) != EWR_OK)
        return ES_FAILED;
    StreamInterface* memory = AdoptBlock(block.data, block.bytes);
    if (!memory)
        return ES_FAILED;
    // Handed over before the format is read, so Update still takes ownership of the stream if that
    // read fails.
    loaded.stream = memory;
    // A copy that does not decode is as unusable as the file it came from.
    loaded.hasParams = ReadTrackParams(*memory, *m_decoder, loaded.params);
    return loaded.hasParams ? ES_READY : ES_FAILED;
}

DataObj::E_STATE DataObj::LoadAsRaw(SLoaded& loaded) {
    if (!m_stream || !m_decoder)
        return ES_FAILED;
    SWholeBlock block;
    const E_WHOLE_RESULT result = DecodeWholeTrack(*m_stream, *m_decoder, block);
    // A track that decodes to fewer bytes than expected is still usable as raw samples, so
    // EWR_SHORT counts as success.
    if (result != EWR_OK && result != EWR_SHORT)
        return ES_FAILED;
    // The decoder is made while the block is still loose, so a failure here has to free the block
    // by hand. After AdoptBlock the block is no longer freed in this function.
    DecoderInterface* raw = CorvaNew<DecoderRaw>(&block.params);
    if (!raw) {
        CorvaFree(block.data);
        return ES_FAILED;
    }
    StreamInterface* memory = AdoptBlock(block.data, block.bytes);
    if (!memory) {
        CorvaDelete(raw);
        return ES_FAILED;
    }
    loaded.decoder = raw;
    loaded.stream = memory;
    loaded.params = block.params;
    loaded.hasParams = true;
    return ES_READY;
}

// Moves on only from the waiting state. If NeedToDie came in during the load, ES_RELEASING stays
// and the source does not turn ready again.
void DataObj::FinishLoading(E_STATE state) {
    MutexLock hold(m_stateLock);
    if (m_state == ES_WAITING_FOR_LOADER)
        m_state = state;
}

// A missing stream or decoder is reported as type -1. The duration is worked out from the stored
// format directly, so unlike GetDuration it does not depend on the ready state.
void DataObj::GetDebugInfo(DebugChunk_dataSource& info) {
    const int refCount = GetRefCount();
    MutexLock hold(m_lock);
    info.id = GetId();
    info.streamType = m_stream ? m_stream->GetType() : -1;
    info.decoderType = m_decoder ? m_decoder->GetType() : -1;
    info.priorityBankId = m_priorityBankId;
    info.samplingRate = m_trackParams.samplingRate;
    info.numChannels = m_trackParams.numChannels;
    info.bitsPerSample = m_trackParams.bitsPerSample;
    info.duration = DurationOf(m_trackParams);
    info.group = m_group;
    info.refCount = refCount;
}

void DataObj::PrintDebug() {
    static const char* const RULE = "###############################################################################";
    // Fetched before the lock below, since GetDuration takes m_lock itself through GetTrackParams.
    // For a source that is not ready it logs a message and the duration prints as 0.
    const float duration = GetDuration();
    const int refCount = GetRefCount();
    MutexLock hold(m_lock);
    CorvaLog(1, "%s\n", RULE);
    CorvaLog(1, "%s\n", "############################      Data Source      ############################");
    CorvaLog(1, "%s\n", RULE);
    CorvaLog(1, "%s\n", "#");
    CorvaLog(1, "#    Data source Id : %lld\n", static_cast<long long>(GetId()));
    CorvaLog(1, "%s\n", "#");
    CorvaLog(1, "#    Stream : %d\n", m_stream ? m_stream->GetType() : -1);
    CorvaLog(1, "#    Decoder : %d\n", m_decoder ? m_decoder->GetType() : -1);
    CorvaLog(1, "%s\n", "#");
    CorvaLog(1, "#    Sampling Rate : %d\n", m_trackParams.samplingRate);
    CorvaLog(1, "#    Channels : %d\n", m_trackParams.numChannels);
    CorvaLog(1, "#    Bits per sample(per channel) : %d\n", m_trackParams.bitsPerSample);
    CorvaLog(1, "#    Duration : %4.3f s\n", static_cast<double>(duration));
    CorvaLog(1, "%s\n", "#");
    CorvaLog(1, "#    GroupId : %u\n", m_group);
    CorvaLog(1, "#    Reference count : %d\n", refCount);
    CorvaLog(1, "#    Active Emitter : %d\n", static_cast<int>(m_emitters.size()));
    CorvaLog(1, "%s\n", "#");
    CorvaLog(1, "%s\n", RULE);
}

} // namespace corva
