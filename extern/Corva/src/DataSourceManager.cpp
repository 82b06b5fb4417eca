// Sources live in the registry's two containers: new ones wait in the side
// container until the next pass merges them, and their ids come from the
// registry's sequence lock, so a load takes no main access at all and never
// waits for a loader decoding under read access. Removal happens only in the pass:
// it takes the data write access, pops one queued source and, if the source
// is to die, detaches it (advancing its stamp) before anyone can read it
// again; the check and the removal are one step for every reader, so a
// handle copied meanwhile either sees the source alive or finds nothing.
// Loaders run under read access, so handles keep resolving while a long
// source is read or decoded.
//
// Conversions read the whole source under read access and leave it before
// admitting the copy, since admission takes write access (which is not
// reentrant). The copy's decoder is made while the source is still held,
// because its parameters point into the source's own decoder.
#include "corva/DataSourceManager.h"

#include "WholeTrack.h"
#include "corva/Console.h"
#include "corva/DataObj.h"
#include "corva/DecoderInterface.h"
#include "corva/DecoderMSWav.h"
#include "corva/DecoderNative.h"
#include "corva/DecoderRaw.h"
#include "corva/DecoderStbVorbis.h"
#include "corva/StreamCFile.h"
#include "corva/StreamMemoryBuffer.h"

namespace corva {

DataSourceManager* DataSourceManager::s_instance = nullptr;
// Handles are built with the address of this pointer, not of a registry. The destructor clears it
// and the next manager's constructor sets it again, so an old handle does not keep the address of
// a destroyed registry.
HandleRegistry* DataSourceManager::s_registry = nullptr;

namespace {

// Guards s_instance only; DestroyInstance lets it go before the manager's destructor runs.
Mutex s_instanceLock;
// Where the previous manager's ids and stamps stopped; the next one goes on
// from there, so a handle kept across managers can never match a new source.
HandleRegistry::SSequence s_sequence;

// Must pass before a group is cast to unsigned: -1 is refused here, but after the cast it would be
// a huge group number.
bool GroupInRange(int group) {
    if (group >= 0 && group < CORVA_GROUP_COUNT)
        return true;
    CorvaLog(4, "Data source group %d is outside 0 to %d\n", group, CORVA_GROUP_COUNT - 1);
    return false;
}

} // namespace

// Creates the manager on first use, and again on the first call after DestroyInstance. Neither
// this nor the constructor registers stream or decoder types, so RegisterLibraryTypes must be
// called before loads that rely on them.
DataSourceManager* DataSourceManager::GetInstance() {
    MutexLock hold(s_instanceLock);
    if (!s_instance)
        s_instance = CorvaNew<DataSourceManager>();
    return s_instance;
}

// The pointer is taken out under the lock and the manager deleted outside it. The destructor calls
// the emitter killer, which would otherwise run with the instance lock held.
void DataSourceManager::DestroyInstance() {
    DataSourceManager* manager = nullptr;
    {
        MutexLock hold(s_instanceLock);
        manager = s_instance;
        s_instance = nullptr;
    }
    CorvaDelete(manager);
}

DataSourceManager::DataSourceManager() {
    // The hook sends released objects to OnHandleReleased, with this manager as context, so the
    // next pass checks whether they can go.
    m_registry.SetReleaseHook(&DataSourceManager::OnHandleReleased, this);
    m_registry.ContinueSequence(s_sequence);
    s_registry = &m_registry;
}

DataSourceManager::~DataSourceManager() {
    {
        // The queue holds bare pointers to sources that are deleted below, so it is emptied first.
        MutexLock hold(m_pendingLock);
        m_pending.clear();
    }
    // Detach takes the first entry out of the container, so begin() is read afresh each round and
    // no iterator outlives a removal.
    while (m_registry.Main().Size() > 0)
        Release(static_cast<DataObj*>(m_registry.Detach(m_registry.Main().begin()->first)));
    while (m_registry.New().Size() > 0)
        Release(static_cast<DataObj*>(m_registry.Detach(m_registry.New().begin()->first)));
    m_registry.Clear(); // advances every stamp
    // Saved after Clear so that the stamps it advanced are part of what the next manager continues
    // from.
    s_sequence = m_registry.GetSequence();
    // Cleared only if it still points here, since a manager created in the meantime has set it to
    // its own registry.
    if (s_registry == &m_registry)
        s_registry = nullptr;
}

// The returned index is the type id that MakeStream expects later. A full table gives -1, which
// MakeStream refuses like any other type out of range.
int DataSourceManager::RegisterStreamType(StreamFactory factory) {
    if (m_streamTypeCount >= MAX_TYPES) {
        CorvaLog(2, "%s\n", "Maximum stream type reached, cannot add new stream type");
        return -1;
    }
    m_streamFactories[m_streamTypeCount] = factory;
    return m_streamTypeCount++;
}

int DataSourceManager::RegisterDecoderType(DecoderFactory factory) {
    if (m_decoderTypeCount >= MAX_TYPES) {
        CorvaLog(2, "%s\n", "Maximum decoder type reached, cannot add new decoder type");
        return -1;
    }
    m_decoderFactories[m_decoderTypeCount] = factory;
    return m_decoderTypeCount++;
}

// Ids follow the order of these calls, and callers pass constants such as EST_FILE and EDT_RAW as
// ids, so the order must agree with those constants. The null factory at the end uses up one
// decoder id, for which MakeDecoder returns null.
void DataSourceManager::RegisterLibraryTypes() {
    RegisterStreamType(&StreamMemoryBufferFactory);
    RegisterStreamType(&StreamCFileFactory);
    RegisterDecoderType(&DecoderRawFactory);
    RegisterDecoderType(&DecoderMSWavFactory);
    RegisterDecoderType(&DecoderStbVorbisFactory);
    RegisterDecoderType(&DecoderNativeFactory);
    RegisterDecoderType(nullptr);
}

// The context is passed back unchanged with each emitter id. Release makes the call, from the
// sources pass or the destructor, with no data write access held.
void DataSourceManager::SetEmitterKiller(EmitterKiller killer, void* context) {
    m_emitterKiller = killer;
    m_emitterKillerContext = context;
}

StreamInterface* DataSourceManager::MakeStream(int type, void* params) {
    if (type < 0 || type >= m_streamTypeCount || !m_streamFactories[type])
        return nullptr;
    return m_streamFactories[type](params);
}

// Null means a type out of range, an id registered without a factory, or a factory that returned
// null; callers treat them alike.
DecoderInterface* DataSourceManager::MakeDecoder(int type, void* params) {
    if (type < 0 || type >= m_decoderTypeCount || !m_decoderFactories[type])
        return nullptr;
    return m_decoderFactories[type](params);
}

// Callers test only the returned decoder: when it is null the stream has been destroyed or was
// never made, so they have nothing to clean up. The group is checked before the decoder is made.
DecoderInterface* DataSourceManager::DecoderOver(StreamInterface* stream, int decoderType, void* decoderParams,
                                                 int group) {
    if (!stream)
        return nullptr;
    // Once made, the stream owns an adopted block: every refusal destroys it.
    DecoderInterface* decoder = GroupInRange(group) ? MakeDecoder(decoderType, decoderParams) : nullptr;
    if (!decoder)
        CorvaDelete(stream);
    return decoder;
}

// Accepts null so that AdmitReady can pass on the result of a failed allocation and get a default
// handle.
DataHandle DataSourceManager::Admit(DataObj* source) {
    if (!source)
        return DataHandle();
    return m_registry.Insert<DataHandle>(source, &s_registry);
}

// Takes over both pointers whatever the outcome. Either may be null, as ConvertToRamBufferSource
// passes its results unchecked; the log message is kept for the case where both exist but the
// format cannot be read.
DataHandle DataSourceManager::AdmitReady(StreamInterface* stream, DecoderInterface* decoder, unsigned group) {
    TrackParams params;
    if (!stream || !decoder || !ReadTrackParams(*stream, *decoder, params)) {
        if (stream && decoder)
            CorvaLog(2, "%s\n", "Could not create DataSource");
        CorvaDelete(decoder);
        CorvaDelete(stream);
        return DataHandle();
    }
    // Starts out ready, so Update returns at once if the source is queued later. It is not queued
    // here, as there is nothing left to load.
    DataObj* source = CorvaNew<DataObj>(group, params, stream, decoder, DataObj::ES_READY, uint16_t(0));
    if (!source) {
        CorvaDelete(decoder);
        CorvaDelete(stream);
    }
    return Admit(source);
}

DataHandle DataSourceManager::LoadDataSource(int streamType, void* streamParams, int decoderType,
                                             void* decoderParams, int group) {
    StreamInterface* stream = MakeStream(streamType, streamParams);
    DecoderInterface* decoder = DecoderOver(stream, decoderType, decoderParams, group);
    if (!decoder)
        return DataHandle();
    return AdmitReady(stream, decoder, static_cast<unsigned>(group));
}

// The stream and decoder are opened in the calling thread, so a bad type or group fails at once
// with a default handle. Reading the format or the data waits for the pass, and until then the
// track format is a default TrackParams.
DataHandle DataSourceManager::LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                                  void* decoderParams, int group, CorvaSourceLoadingFlags flags) {
    StreamInterface* stream = MakeStream(streamType, streamParams);
    DecoderInterface* decoder = DecoderOver(stream, decoderType, decoderParams, group);
    if (!decoder)
        return DataHandle();
    // Only the mode bits of the flags are kept, because DataObj::Update compares the stored value
    // with whole modes.
    DataObj* source = CorvaNew<DataObj>(static_cast<unsigned>(group), TrackParams(), stream, decoder,
                                        DataObj::ES_WAITING_FOR_LOADER, static_cast<uint16_t>(flags & CSLF_MODE_MASK));
    if (!source) {
        CorvaDelete(decoder);
        CorvaDelete(stream);
        return DataHandle();
    }
    // Queued as it enters the new container: a group release or the sources
    // pass may take it away as soon as others can find it.
    return m_registry.Insert<DataHandle>(source, &s_registry, &DataSourceManager::QueueAdmitted, this);
}

// The caller gives up the block with this call, also when a default handle comes back.
DataHandle DataSourceManager::LoadDataSourceFromBlock(unsigned char* block, int size, int decoderType,
                                                      void* decoderParams, int group) {
    StreamInterface* stream = AdoptBlock(block, size);
    DecoderInterface* decoder = DecoderOver(stream, decoderType, decoderParams, group);
    if (!decoder)
        return DataHandle();
    return AdmitReady(stream, decoder, static_cast<unsigned>(group));
}

// Decodes the whole track into memory and admits the samples as a new source in the same group;
// the original stays as it is. A short decode is logged and still used, with the real byte count
// as the size of the new source.
DataHandle DataSourceManager::ConvertToRawSource(DataHandle& handle) {
    SWholeBlock block;
    E_WHOLE_RESULT result = EWR_EMPTY;
    unsigned group = 0;
    {
        ReadAccessHold hold(DataAccess());
        DataObj* source = GetDataObject(handle);
        if (!source || !source->IsReady() || !source->GetStream() || !source->GetDecoder())
            return DataHandle();
        // Copied while the source is held, since the pass may delete it once read access ends.
        group = source->GetGroup();
        result = DecodeWholeTrack(*source->GetStream(), *source->GetDecoder(), block);
    }
    if (result == EWR_SHORT)
        CorvaLog(4, "(%s) Data size not the size expected : %d B instead of %d B\n", "ConvertToRawSource",
                 block.bytes, block.expected);
    if (result != EWR_OK && result != EWR_SHORT)
        return DataHandle();
    return LoadDataSourceFromBlock(block.data, block.bytes, EDT_RAW, &block.params, static_cast<int>(group));
}

// Copies the encoded data unchanged and puts a decoder of the same kind over it. A short copy is
// refused here, as cut-off encoded data is not a usable source.
DataHandle DataSourceManager::ConvertToRamBufferSource(DataHandle& handle) {
    SWholeBlock block;
    E_WHOLE_RESULT result = EWR_EMPTY;
    DecoderInterface* decoder = nullptr;
    unsigned group = 0;
    {
        ReadAccessHold hold(DataAccess());
        DataObj* source = GetDataObject(handle);
        if (!source || !source->IsReady() || !source->GetStream() || !source->GetDecoder())
            return DataHandle();
        group = source->GetGroup();
        result = CopyWholeStream(*source->GetStream(), block);
        // GetType serves as the index into the decoder factories, so what a decoder reports must
        // equal the id it was registered under. No decoder is made unless the copy is complete, so
        // the refusal below has none to free.
        if (result == EWR_OK)
            decoder = MakeDecoder(source->GetDecoder()->GetType(), source->GetDecoder()->GetParam());
    }
    if (result == EWR_SHORT)
        CorvaAssertFailed("ConvertToRamBufferSource", __LINE__, "Stream conversion error\n");
    if (result != EWR_OK)
        return DataHandle();
    return AdmitReady(AdoptBlock(block.data, block.bytes), decoder, group);
}

// Read access is enough because the source is only marked and queued; the pass deletes it later.
// It stops being ready at once, even while handles to it remain.
void DataSourceManager::ReleaseDatasource(DataHandle& handle) {
    ReadAccessHold hold(DataAccess());
    DataObj* source = GetDataObject(handle);
    if (!source)
        return;
    source->NeedToDie();
    Queue(source);
}

void DataSourceManager::MarkGroup(const HandlableContainer& container, uint32_t groupMask) {
    for (const HandlableContainer::Map::value_type& entry : container) {
        DataObj* source = static_cast<DataObj*>(entry.second);
        if (source && source->IsGroup(groupMask)) {
            source->NeedToDie();
            Queue(source);
        }
    }
}

// Bit n of the mask selects group n, so a mask of 5 releases groups 0 and 2. Both containers are
// searched, so sources not merged yet are found too. Data access is taken before the new
// container's access, the same order as in GetAllDataSources; keep it in new code.
void DataSourceManager::ReleaseDatasource(uint32_t groupMask) {
    ReadAccessHold hold(DataAccess());
    MarkGroup(m_registry.Main(), groupMask);
    ReadAccessHold holdNew(m_registry.NewAccess());
    MarkGroup(m_registry.New(), groupMask);
}

// Like the other accessors below, this holds read access for as long as it uses the source, which
// keeps the pass from deleting it. A handle that no longer resolves gives a default value, and a
// setter does nothing.
DataHandleUserData DataSourceManager::GetUserData(DataHandle& handle) {
    ReadAccessHold hold(DataAccess());
    DataObj* source = GetDataObject(handle);
    return source ? source->GetUserData() : DataHandleUserData();
}

void DataSourceManager::SetUserData(DataHandle& handle, const DataHandleUserData& data) {
    ReadAccessHold hold(DataAccess());
    if (DataObj* source = GetDataObject(handle))
        source->SetUserData(data);
}

int DataSourceManager::GetUid(DataHandle& handle) {
    ReadAccessHold hold(DataAccess());
    DataObj* source = GetDataObject(handle);
    return source ? source->GetUid() : -1;
}

void DataSourceManager::SetUid(DataHandle& handle, int uid) {
    ReadAccessHold hold(DataAccess());
    if (DataObj* source = GetDataObject(handle))
        source->SetUid(uid);
}

void DataSourceManager::SetPriorityBankId(DataHandle& handle, int bank) {
    ReadAccessHold hold(DataAccess());
    if (DataObj* source = GetDataObject(handle))
        source->SetPriorityBankId(bank);
}

float DataSourceManager::GetDuration(DataHandle& handle) {
    ReadAccessHold hold(DataAccess());
    DataObj* source = GetDataObject(handle);
    return source ? source->GetDuration() : 0.0f;
}

// True for a source still in the registry in whatever state, including waiting, failed or
// releasing. IsReady is the test to use before asking for format or duration.
bool DataSourceManager::IsValid(DataHandle& handle) {
    ReadAccessHold hold(DataAccess());
    return GetDataObject(handle) != nullptr;
}

bool DataSourceManager::IsReady(DataHandle& handle) {
    ReadAccessHold hold(DataAccess());
    DataObj* source = GetDataObject(handle);
    return source && source->IsReady();
}

// Pairs the source's id with the counter of its stamp slot as it stands now, so the caller must
// hold access that keeps the source from being detached.
DataHandle DataSourceManager::HandleOf(DataObj* source) {
    const unsigned slot = source->GetStampSlot();
    return DataHandle(source->GetId(), &s_registry, source, m_registry.GetStampCounter(slot), slot);
}

// Goes on at index filled and returns the new total, so two containers can share one array. With
// count 4 and three entries from the first, only one more is taken from the second.
int DataSourceManager::Fill(const HandlableContainer& container, DataHandle* array, int count, int filled) {
    for (const HandlableContainer::Map::value_type& entry : container) {
        if (filled >= count)
            break;
        if (entry.second)
            array[filled++] = HandleOf(static_cast<DataObj*>(entry.second));
    }
    return filled;
}

int DataSourceManager::GetAllDataSources(DataHandle* array, int count) {
    if (!array || count < 1)
        return 0;
    ReadAccessHold hold(DataAccess());
    int filled = Fill(m_registry.Main(), array, count, 0);
    ReadAccessHold holdNew(m_registry.NewAccess());
    return Fill(m_registry.New(), array, count, filled);
}

// The pointer is good only while the caller holds data access; once that is let go, the pass may
// delete the source.
DataObj* DataSourceManager::GetDataObject(DataHandle& handle) {
    return static_cast<DataObj*>(m_registry.Resolve(handle));
}

// The flag and the list change together under m_pendingLock, so a source is in the list at most
// once however often it is released. Callers may already hold data access, so this lock is the
// inner one: do not ask for data access while holding it.
void DataSourceManager::Queue(DataObj* source) {
    MutexLock hold(m_pendingLock);
    if (source->IsQueued())
        return;
    source->SetQueued(true);
    m_pending.push_back(source);
}

void DataSourceManager::QueueAdmitted(void* manager, Handlable* object) {
    static_cast<DataSourceManager*>(manager)->Queue(static_cast<DataObj*>(object));
}

void DataSourceManager::OnHandleReleased(void* manager, Handlable* object) {
    static_cast<DataSourceManager*>(manager)->Queue(static_cast<DataObj*>(object));
}

// The source must already be detached from the registry. Write access must not be held, since the
// killer is outside code and may call back into the manager.
void DataSourceManager::Release(DataObj* source) {
    if (!source)
        return;
    CorvaLog(5, "Releasing Data source %lld\n", static_cast<long long>(source->GetId()));
    // Newest first; the list is emptied here, so a killer that does not
    // unregister its emitter cannot keep the loop going.
    int64_t emitterId = -1;
    while (source->TakeLastEmitter(emitterId)) {
        if (m_emitterKiller)
            m_emitterKiller(m_emitterKillerContext, emitterId);
    }
    CorvaDelete(source);
}

// Merges new sources, then takes the queued ones in turn: each is either detached and deleted or
// given its Update. Passes must not overlap, because a source is used here after write access is
// let go, and only the rule that nobody else detaches sources keeps it alive.
void DataSourceManager::UpdateSources() {
    m_registry.MergeNew();
    std::size_t queued = 0;
    {
        MutexLock hold(m_pendingLock);
        // The count is fixed at the start, so a source queued during the pass waits for the next
        // one. With three queued and a fourth added by a release, this pass handles three.
        queued = m_pending.size();
    }
    for (std::size_t i = 0; i < queued; ++i) {
        DataAccess().GetWriteAccess();
        DataObj* source = nullptr;
        {
            MutexLock hold(m_pendingLock);
            if (!m_pending.empty()) {
                source = m_pending.front();
                m_pending.pop_front();
            }
        }
        // The list can be shorter than the count taken above, and write access has to be given
        // back before leaving the loop.
        if (!source) {
            DataAccess().ReleaseWriteAccess();
            break;
        }
        // The queued flag is left set on a source that is to die. Should its emitters or handles
        // be released during Release, Queue turns it away and no pointer to a deleted source gets
        // into the list.
        if (source->ShouldDie()) {
            // Works under the write access already held here, which could not be taken a second
            // time.
            m_registry.DetachHeld(source->GetId());
            DataAccess().ReleaseWriteAccess();
            Release(source);
            continue;
        }
        {
            MutexLock hold(m_pendingLock);
            // Cleared before the load starts, so a release that arrives during a long Update can
            // queue the source again for the next pass.
            source->SetQueued(false);
        }
        DataAccess().ReleaseWriteAccess();
        ReadAccessHold hold(DataAccess());
        source->Update();
    }
}

// Has the two-pointer form that CorvaThread calls, with the manager as the first pointer. A null
// manager makes the cycle do nothing.
void DataSourceManager::UpdateSourcesThreaded(void* manager, void*) {
    if (manager)
        static_cast<DataSourceManager*>(manager)->UpdateSources();
}

} // namespace corva
