#pragma once

#include "corva/CorvaMemory.h"
#include "corva/DataSourceTypes.h"
#include "corva/Handle.h"
#include "corva/HandleRegistry.h"
#include "corva/Mutex.h"

#include <cstdint>

namespace corva {

class DataObj;
class DecoderInterface;
class StreamInterface;

// The engine's data sources: their containers and handles, the registered
// stream and decoder types, and the sources pass that loads asynchronous
// sources and releases the ones nobody needs.
//
// Threads: every operation but the pass runs on the caller's (the game's)
// thread; UpdateSources runs on the sources worker (UpdateSourcesThreaded
// is its CorvaThread callback) or, in tests, from a manual step. Types are
// registered before the first load.
//
// Lifetime of a source: a load returns its first handle. Dropping a handle,
// an explicit release and an emitter's death queue the source; the next pass
// destroys it when it has no handle and no emitter left, was released, or
// failed to load. Queries through an empty or stale handle give the neutral
// value named with each operation.
class DataSourceManager {
public:
    typedef StreamInterface* (*StreamFactory)(void* params);
    typedef DecoderInterface* (*DecoderFactory)(void* params);
    // Kills one emitter of a source being released (the emitter side's hook).
    typedef void (*EmitterKiller)(void* context, int64_t emitterId);
    enum { TYPE_TABLE_SIZE = 32, MAX_TYPES = TYPE_TABLE_SIZE - 1 };

    // The one manager, made on first use; null when memory is short.
    static DataSourceManager* GetInstance();
    // Releases every source (killing its emitters); handles still held become
    // inert. The sources thread must have stopped.
    static void DestroyInstance();

    // The next type index, or -1 with a level-2 message when 31 are taken. Null factories are kept.
    int RegisterStreamType(StreamFactory factory);
    int RegisterDecoderType(DecoderFactory factory);
    // The library's types: streams 0 memory, 1 file; decoders 0 raw, 1 WAV,
    // 2 Ogg Vorbis, 3 native music (not available: empty), 4 none.
    void RegisterLibraryTypes();
    void SetEmitterKiller(EmitterKiller killer, void* context);

    // A ready source, its track format read at once; the empty handle when a
    // type is unknown, the group is outside 0..31 or the data does not decode.
    DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType, void* decoderParams, int group);
    // A source that the sources pass loads (the loading mode is the low 16
    // bits of the flags); not ready until then. Empty handle as above, bar decoding.
    DataHandle LoadDataSourceAsync(int streamType, void* streamParams, int decoderType, void* decoderParams,
                                   int group, CorvaSourceLoadingFlags flags);
    // LoadDataSource over a memory stream that adopts a CorvaAlloc block,
    // which is freed on every failure.
    DataHandle LoadDataSourceFromBlock(unsigned char* block, int size, int decoderType, void* decoderParams,
                                       int group);
    // A new source holding the whole track decoded to PCM; the source itself
    // stays as it was. Empty handle unless the source is ready.
    DataHandle ConvertToRawSource(DataHandle& handle);
    // A new source over a memory copy of the stream, with the same kind of decoder.
    DataHandle ConvertToRamBufferSource(DataHandle& handle);

    // Marks the source (or every source of a group in the mask) for the next pass.
    void ReleaseDatasource(DataHandle& handle);
    void ReleaseDatasource(uint32_t groupMask);

    DataHandleUserData GetUserData(DataHandle& handle); // neutral: -1
    void SetUserData(DataHandle& handle, const DataHandleUserData& data);
    int GetUid(DataHandle& handle); // neutral: -1
    void SetUid(DataHandle& handle, int uid);
    void SetPriorityBankId(DataHandle& handle, int bank);
    float GetDuration(DataHandle& handle); // seconds; neutral 0
    bool IsValid(DataHandle& handle);
    bool IsReady(DataHandle& handle);
    // Up to count handles, the merged sources first, each part in id order; the number filled.
    int GetAllDataSources(DataHandle* array, int count);

    // Resolution of a handle; the caller holds DataAccess() read access for
    // as long as it uses the object. Null for an empty or stale handle.
    DataObj* GetDataObject(DataHandle& handle);
    AccessController& DataAccess() { return m_registry.MainAccess(); }

    // The sources pass: merges the new sources, then handles each queued
    // source once (destroys it, or runs its loader).
    void UpdateSources();
    static void UpdateSourcesThreaded(void* manager, void* unused);

    // Use GetInstance; public only so that CorvaNew can build it.
    DataSourceManager();
    ~DataSourceManager();
    DataSourceManager(const DataSourceManager&) = delete;
    DataSourceManager& operator=(const DataSourceManager&) = delete;

private:
    StreamInterface* MakeStream(int type, void* params);
    DecoderInterface* MakeDecoder(int type, void* params);
    // The decoder of a new source over the stream; null after destroying the
    // stream when the group is out of range or the decoder type gives none.
    DecoderInterface* DecoderOver(StreamInterface* stream, int decoderType, void* decoderParams, int group);
    // Takes both (either may be null) and admits a ready source over them.
    DataHandle AdmitReady(StreamInterface* stream, DecoderInterface* decoder, unsigned group);
    DataHandle Admit(DataObj* source);
    DataHandle HandleOf(DataObj* source);
    void Queue(DataObj* source);
    int Fill(const HandlableContainer& container, DataHandle* array, int count, int filled);
    void MarkGroup(const HandlableContainer& container, uint32_t groupMask);
    // The end of a source taken out of the containers: its emitters, then itself.
    void Release(DataObj* source);
    static void OnHandleReleased(void* manager, Handlable* object);
    static void QueueAdmitted(void* manager, Handlable* object);

    HandleRegistry m_registry;
    CorvaList<DataObj*> m_pending;
    Mutex m_pendingLock; // the pending queue and every source's queued mark
    StreamFactory m_streamFactories[TYPE_TABLE_SIZE] = {};
    int m_streamTypeCount = 0;
    DecoderFactory m_decoderFactories[TYPE_TABLE_SIZE] = {};
    int m_decoderTypeCount = 0;
    EmitterKiller m_emitterKiller = nullptr;
    void* m_emitterKillerContext = nullptr;

    static DataSourceManager* s_instance;
    // The slot every DataHandle keeps; cleared with the manager, so that
    // handles outliving it touch nothing.
    static HandleRegistry* s_registry;
};

} // namespace corva
