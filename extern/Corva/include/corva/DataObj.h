#pragma once

#include "corva/CorvaMemory.h"
#include "corva/DataSourceTypes.h"
#include "corva/Handlable.h"
#include "corva/Mutex.h"
#include "corva/TrackParams.h"

#include <cstdint>

namespace corva {

class DecoderInterface;
class StreamInterface;

// What GetDebugInfo reports of a data source.
struct DebugChunk_dataSource {
    int64_t id;
    int streamType;
    int decoderType;
    int priorityBankId;
    int samplingRate;
    int numChannels;
    int bitsPerSample;
    float duration; // seconds
    unsigned group;
    int refCount;
};

// One loaded sound: a stream with the decoder of its format, the track
// format read from it, and the ids of the emitters playing it. Owned by the
// data-source manager; callers hold it through DataHandles.
//
// The state has a lock of its own so that IsReady and NeedToDie stay cheap;
// the loader reads and decodes without holding either lock.
class DataObj : public Handlable {
public:
    enum E_STATE { ES_FAILED = -1, ES_READY = 0, ES_WAITING_FOR_LOADER = 3, ES_RELEASING = 4 };

    // Takes the stream and the decoder; the destructor destroys both.
    DataObj(unsigned group, const TrackParams& params, StreamInterface* stream, DecoderInterface* decoder,
            E_STATE state, uint16_t loadingMode);
    ~DataObj() override;

    bool IsReady();
    int GetState();
    unsigned GetGroup();
    // Whether bit `group` of the mask is set.
    bool IsGroup(uint32_t mask);
    DataHandleUserData GetUserData();
    void SetUserData(const DataHandleUserData& data);
    int GetUid();
    void SetUid(int uid);
    int GetPriorityBankId();
    void SetPriorityBankId(int bank);
    TrackParams GetTrackParams();
    // Emitters open their own cursors over these; valid while the source is ready.
    StreamInterface* GetStream() { return m_stream; }
    DecoderInterface* GetDecoder() { return m_decoder; }

    void RegisterEmitter(int64_t emitterId);
    // Removes the first entry with the id, if any.
    void UnregisterEmitter(int64_t emitterId);
    // Takes the newest emitter id off the list; false when it is empty.
    bool TakeLastEmitter(int64_t& emitterId);
    int GetEmitterCount();

    // Release requested: state 4 from any state.
    void NeedToDie();
    // No handle and no emitter left, or release requested, or loading failed.
    bool ShouldDie();

    // Seconds; 0 with a level-4 message while the source is not ready.
    float GetDuration();

    // The loader of an asynchronous source (the sources pass runs it):
    // reads, copies or decodes as the loading mode says, then the state
    // turns ready or failed. Nothing unless the state is waiting.
    void Update();

    void GetDebugInfo(DebugChunk_dataSource& info);
    // Writes the source's summary to the console at level 1.
    void PrintDebug();

    // The pending-queue mark, touched only under the manager's queue mutex.
    bool IsQueued() const { return m_queued; }
    void SetQueued(bool queued) { m_queued = queued; }

private:
    // What a load made, put in place under the lock once it is done.
    struct SLoaded {
        StreamInterface* stream = nullptr;   // replaces the stream when set
        DecoderInterface* decoder = nullptr; // replaces the decoder when set
        TrackParams params;
        bool hasParams = false;
    };
    E_STATE LoadTrackParams(SLoaded& loaded);
    E_STATE LoadToMemory(SLoaded& loaded);
    E_STATE LoadAsRaw(SLoaded& loaded);
    // The loader's result, unless a release came first.
    void FinishLoading(E_STATE state);

    // Fields below are guarded by the base's lock unless noted.
    unsigned m_group;
    int m_priorityBankId = 0;
    int m_uid = -1;
    TrackParams m_trackParams;
    StreamInterface* m_stream;
    DecoderInterface* m_decoder;
    CorvaList<int64_t> m_emitters; // oldest first
    DataHandleUserData m_userData;
    bool m_queued = false; // the manager's queue mutex
    uint16_t m_loadingMode;
    Mutex m_stateLock;     // guards the state and the die flag
    E_STATE m_state;
    bool m_die = false;
};

} // namespace corva
