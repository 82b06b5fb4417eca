#include "CorvaTestTools.h"

#include "corva/Console.h"
#include "corva/CorvaThread.h"
#include "corva/CorvaUtils.h"
#include "corva/DataObj.h"
#include "corva/DataSourceManager.h"
#include "corva/DecoderCursorInterface.h"
#include "corva/DecoderInterface.h"
#include "corva/FileSystemInterface.h"
#include "corva/StreamInterface.h"
#include "corva/StreamMemoryBuffer.h"

#include "support/TempDataDir.h"
#include "writers/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

using namespace corva;

namespace {

enum { RATE = 8000 };

// One second of mono 16-bit PCM whose every sample differs from its neighbours.
std::vector<int16_t> toneSamples() {
    std::vector<int16_t> samples(RATE);
    for (int i = 0; i < RATE; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<int16_t>(i * 7 - 20000);
    return samples;
}

std::vector<unsigned char> toneBytes() {
    std::vector<unsigned char> bytes;
    for (int16_t s : toneSamples()) {
        bytes.push_back(static_cast<unsigned char>(s & 0xFF));
        bytes.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
    }
    return bytes;
}

std::vector<int64_t> s_killed;

void recordKill(void*, int64_t emitterId) { s_killed.push_back(emitterId); }

// A fresh manager with the library's types over a temporary folder holding
// "tone.wav" (one second) and "noise.wav" (not a WAV file); the sources pass
// is stepped by hand.
class DataSourceTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        Console::DestroyInstance();
        FileSystemInterface::DestroyInstance();
        ASSERT_TRUE(kvwriters::WavWriter().format16(1, RATE).data16(toneSamples()).writeTo("tone.wav"));
        ASSERT_TRUE(kvtest::writeFile("noise.wav", std::string(400, 'n')));
        m_manager = DataSourceManager::GetInstance();
        ASSERT_NE(m_manager, nullptr);
        m_manager->RegisterLibraryTypes();
        m_sources.reset(new CorvaThread(&DataSourceManager::UpdateSourcesThreaded, m_manager, nullptr,
                                        "CorvaEngine::UpdateSources", CorvaThread::EM_MANUAL));
    }
    void TearDown() override {
        m_sources.reset();
        DataSourceManager::DestroyInstance();
        FileSystemInterface::DestroyInstance();
        Console::DestroyInstance();
    }

    void pass() { m_sources->Step(); }
    int sourceCount() {
        DataHandle all[8];
        return m_manager->GetAllDataSources(all, 8);
    }
    DebugChunk_dataSource info(DataHandle& handle) {
        DebugChunk_dataSource chunk{};
        ReadAccessHold hold(m_manager->DataAccess());
        if (DataObj* source = m_manager->GetDataObject(handle))
            source->GetDebugInfo(chunk);
        return chunk;
    }
    int state(DataHandle& handle) {
        ReadAccessHold hold(m_manager->DataAccess());
        DataObj* source = m_manager->GetDataObject(handle);
        return source ? source->GetState() : -99;
    }
    // Every byte the source decodes, through cursors of its own as an emitter would.
    std::vector<unsigned char> decodeAll(DataHandle& handle) {
        std::vector<unsigned char> out;
        ReadAccessHold hold(m_manager->DataAccess());
        DataObj* source = m_manager->GetDataObject(handle);
        if (!source || !source->IsReady())
            return out;
        StreamCursorInterface* streamCursor = source->GetStream()->CreateNewCursor();
        DecoderCursorInterface* cursor = source->GetDecoder()->CreateNewCursor(streamCursor);
        unsigned char buffer[1000];
        for (int got; (got = cursor->Decode(buffer, sizeof(buffer))) > 0;)
            out.insert(out.end(), buffer, buffer + got);
        source->GetDecoder()->DestroyCursor(cursor);
        source->GetStream()->DestroyCursor(streamCursor);
        return out;
    }
    // What the console queued so far.
    static std::string logged() {
        testing::internal::CaptureStdout();
        Console::GetInstance()->Flush();
        return testing::internal::GetCapturedStdout();
    }

    DataSourceManager* m_manager = nullptr;
    std::unique_ptr<CorvaThread> m_sources;
};

TEST_F(DataSourceTest, SynchronousLoadReadsTheFormatAtOnce) {
    char path[] = "tone.wav";
    DataHandle handle = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 3);
    EXPECT_GT(handle.GetId(), 0);
    EXPECT_TRUE(m_manager->IsValid(handle));
    EXPECT_TRUE(m_manager->IsReady(handle));
    EXPECT_FLOAT_EQ(m_manager->GetDuration(handle), 1.0f);
    const DebugChunk_dataSource chunk = info(handle);
    EXPECT_EQ(chunk.streamType, EST_FILE);
    EXPECT_EQ(chunk.decoderType, EDT_WAV);
    EXPECT_EQ(chunk.samplingRate, RATE);
    EXPECT_EQ(chunk.numChannels, 1);
    EXPECT_EQ(chunk.bitsPerSample, 16);
    EXPECT_EQ(chunk.group, 3u);
    EXPECT_EQ(chunk.refCount, 1); // held by the returned handle only
    EXPECT_EQ(decodeAll(handle), toneBytes());
}

TEST_F(DataSourceTest, SynchronousRefusalsGiveTheEmptyHandleAndKeepNothing) {
    struct SCase {
        const char* name;
        int streamType;
        const char* path;
        int decoderType;
        int group;
        const char* message; // queued on the console, or null
    } const cases[] = {
        {"missing file", EST_FILE, "missing.wav", EDT_WAV, 0, "Could not create DataSource"},
        {"not a WAV file", EST_FILE, "noise.wav", EDT_WAV, 0, "Could not create DataSource"},
        {"WAV through the Vorbis decoder", EST_FILE, "tone.wav", EDT_OGG_VORBIS, 0, "Could not create DataSource"},
        {"stream type below the table", -1, "tone.wav", EDT_WAV, 0, nullptr},
        {"stream type not registered", 2, "tone.wav", EDT_WAV, 0, nullptr},
        {"a WAV file through the native music decoder", EST_FILE, "tone.wav", EDT_MPC, 0, nullptr},
        {"the empty decoder slot", EST_FILE, "tone.wav", EDT_NATIVE_MUSIC, 0, nullptr},
        {"decoder type past the table", EST_FILE, "tone.wav", 5, 0, nullptr},
        {"group above 31", EST_FILE, "tone.wav", EDT_WAV, 32, "outside 0 to 31"},
        {"negative group", EST_FILE, "tone.wav", EDT_WAV, -1, "outside 0 to 31"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Console::DestroyInstance();
        DataHandle handle = m_manager->LoadDataSource(c.streamType, const_cast<char*>(c.path), c.decoderType,
                                                      nullptr, c.group);
        EXPECT_EQ(handle.GetId(), -1);
        EXPECT_FALSE(m_manager->IsValid(handle));
        EXPECT_EQ(sourceCount(), 0);
        if (c.message) {
            EXPECT_NE(logged().find(c.message), std::string::npos);
        }
    }
    // An adopted block goes with the refusal too (the leak check watches).
    unsigned char* block = static_cast<unsigned char*>(CorvaAlloc(64));
    EXPECT_EQ(m_manager->LoadDataSourceFromBlock(block, 64, EDT_NATIVE_MUSIC, nullptr, 0).GetId(), -1);
}

TEST_F(DataSourceTest, TypeTablesHoldThirtyOneEach) {
    for (int type = 2; type < DataSourceManager::MAX_TYPES; ++type)
        ASSERT_EQ(m_manager->RegisterStreamType(nullptr), type);
    EXPECT_EQ(m_manager->RegisterStreamType(nullptr), -1);
    for (int type = 5; type < DataSourceManager::MAX_TYPES; ++type)
        ASSERT_EQ(m_manager->RegisterDecoderType(nullptr), type);
    EXPECT_EQ(m_manager->RegisterDecoderType(nullptr), -1);
    const std::string out = logged();
    EXPECT_NE(out.find("Maximum stream type reached, cannot add new stream type"), std::string::npos);
    EXPECT_NE(out.find("Maximum decoder type reached, cannot add new decoder type"), std::string::npos);
}

TEST_F(DataSourceTest, AsynchronousModesLoadInThePass) {
    struct SCase {
        const char* name;
        uint32_t mode;
        int streamType; // after loading
        int decoderType;
        float duration;
        bool decodes;
    } const cases[] = {
        {"track format only", ELM_TRACK_PARAMS, EST_FILE, EDT_WAV, 1.0f, true},
        {"copy to memory", ELM_COPY_TO_MEMORY, EST_MEMORY, EDT_WAV, 1.0f, true},
        {"decode to raw PCM", ELM_DECODE_TO_RAW, EST_MEMORY, EDT_RAW, 1.0f, true},
        {"unknown mode: ready, nothing read", 7, EST_FILE, EDT_WAV, 0.0f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Console::DestroyInstance();
        char path[] = "tone.wav";
        // The asynchronous bit is not part of the stored mode.
        DataHandle handle = m_manager->LoadDataSourceAsync(EST_FILE, path, EDT_WAV, nullptr, 1, CSLF_ASYNC | c.mode);
        EXPECT_TRUE(m_manager->IsValid(handle));
        EXPECT_FALSE(m_manager->IsReady(handle));
        EXPECT_EQ(state(handle), DataObj::ES_WAITING_FOR_LOADER);
        EXPECT_EQ(m_manager->GetDuration(handle), 0.0f);
        EXPECT_NE(logged().find("Current data source state doesn't allow GetDuration calls"), std::string::npos);

        pass();
        EXPECT_TRUE(m_manager->IsReady(handle));
        const DebugChunk_dataSource chunk = info(handle);
        EXPECT_EQ(chunk.streamType, c.streamType);
        EXPECT_EQ(chunk.decoderType, c.decoderType);
        EXPECT_FLOAT_EQ(m_manager->GetDuration(handle), c.duration);
        if (c.decodes) {
            EXPECT_EQ(decodeAll(handle), toneBytes());
        }
        m_manager->ReleaseDatasource(handle);
        pass();
        EXPECT_EQ(sourceCount(), 0);
    }
}

TEST_F(DataSourceTest, FailedAsynchronousLoadIsSafeAndGoesWithItsHandle) {
    const uint32_t modes[] = {ELM_TRACK_PARAMS, ELM_COPY_TO_MEMORY, ELM_DECODE_TO_RAW};
    for (uint32_t mode : modes) {
        SCOPED_TRACE(mode);
        Console::DestroyInstance();
        char path[] = "noise.wav";
        DataHandle handle = m_manager->LoadDataSourceAsync(EST_FILE, path, EDT_WAV, nullptr, 0, mode);
        pass();
        EXPECT_EQ(state(handle), DataObj::ES_FAILED);
        EXPECT_FALSE(m_manager->IsReady(handle));
        EXPECT_EQ(m_manager->GetDuration(handle), 0.0f);
        EXPECT_EQ(m_manager->ConvertToRawSource(handle).GetId(), -1);
        // Only the track-format mode names its failure.
        EXPECT_EQ(logged().find("Unable to load data source") != std::string::npos, mode == ELM_TRACK_PARAMS);
        pass(); // not queued again: it stays until something refers to it no more
        EXPECT_EQ(sourceCount(), 1);
        handle = DataHandle();
        pass();
        EXPECT_EQ(sourceCount(), 0);
    }
    // A source whose handle is gone before the pass is released unloaded.
    {
        char path[] = "tone.wav";
        m_manager->LoadDataSourceAsync(EST_FILE, path, EDT_WAV, nullptr, 0, ELM_DECODE_TO_RAW);
    }
    EXPECT_EQ(sourceCount(), 1);
    pass();
    EXPECT_EQ(sourceCount(), 0);
}

TEST_F(DataSourceTest, ReleasedByThePassAfterTheLastHandleAndEmitter) {
    char path[] = "tone.wav";
    DataHandle handle = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 0);
    DataHandle copy = handle;
    handle = DataHandle();
    pass();
    EXPECT_TRUE(m_manager->IsValid(copy)); // one handle still holds it
    {
        ReadAccessHold hold(m_manager->DataAccess());
        DataObj* source = m_manager->GetDataObject(copy);
        source->RegisterEmitter(11);
        source->RegisterEmitter(12);
        source->RegisterEmitter(13);
        source->UnregisterEmitter(12);
    }
    copy = DataHandle();
    EXPECT_EQ(sourceCount(), 1); // nothing goes before the pass
    pass();
    ASSERT_EQ(sourceCount(), 1); // its emitters still play it

    // An explicit release kills the emitters, newest first, and leaves stale handles.
    s_killed.clear();
    m_manager->SetEmitterKiller(&recordKill, nullptr);
    DataHandle found;
    ASSERT_EQ(m_manager->GetAllDataSources(&found, 1), 1);
    DataHandle stale = found;
    m_manager->SetUid(found, 42);
    m_manager->ReleaseDatasource(found);
    EXPECT_FALSE(m_manager->IsReady(found)); // releasing at once, gone with the pass
    pass();
    EXPECT_EQ(s_killed, (std::vector<int64_t>{13, 11}));
    EXPECT_FALSE(m_manager->IsValid(stale));
    EXPECT_EQ(m_manager->GetUid(stale), -1);
    EXPECT_EQ(m_manager->GetUserData(stale).value, 0xFFFFFFFFu);
    EXPECT_EQ(m_manager->GetDuration(stale), 0.0f);
    EXPECT_EQ(m_manager->ConvertToRamBufferSource(stale).GetId(), -1);
    m_manager->SetEmitterKiller(nullptr, nullptr);
}

TEST_F(DataSourceTest, QueriesOfALiveSource) {
    char path[] = "tone.wav";
    DataHandle handle = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 0);
    EXPECT_EQ(m_manager->GetUid(handle), -1);
    EXPECT_EQ(m_manager->GetUserData(handle).value, 0xFFFFFFFFu);
    m_manager->SetUid(handle, 7);
    m_manager->SetUserData(handle, DataHandleUserData{99});
    m_manager->SetPriorityBankId(handle, 4);
    pass(); // merged into the main container: the handle still finds it
    EXPECT_EQ(m_manager->GetUid(handle), 7);
    EXPECT_EQ(m_manager->GetUserData(handle).value, 99u);
    EXPECT_EQ(info(handle).priorityBankId, 4);
}

TEST_F(DataSourceTest, GroupReleaseReachesBothContainers) {
    char path[] = "tone.wav";
    DataHandle one = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 1);
    pass(); // `one` now in the main container, the others wait in the new one
    DataHandle two = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 2);
    DataHandle five = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 5);
    DataHandle all[4];
    ASSERT_EQ(m_manager->GetAllDataSources(all, 4), 3);
    EXPECT_EQ(all[0].GetId(), one.GetId());
    EXPECT_EQ(all[2].GetId(), five.GetId());
    EXPECT_EQ(m_manager->GetAllDataSources(all, 2), 2); // capacity respected

    m_manager->ReleaseDatasource(0u);
    pass();
    EXPECT_EQ(sourceCount(), 3);
    m_manager->ReleaseDatasource((1u << 1) | (1u << 5));
    pass();
    EXPECT_FALSE(m_manager->IsValid(one));
    EXPECT_TRUE(m_manager->IsReady(two));
    EXPECT_FALSE(m_manager->IsValid(five));
}

TEST_F(DataSourceTest, ConversionToRawPcm) {
    char path[] = "tone.wav";
    DataHandle file = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 6);
    DataHandle raw = m_manager->ConvertToRawSource(file);
    ASSERT_TRUE(m_manager->IsReady(raw));
    const DebugChunk_dataSource chunk = info(raw);
    EXPECT_EQ(chunk.streamType, EST_MEMORY);
    EXPECT_EQ(chunk.decoderType, EDT_RAW);
    EXPECT_EQ(chunk.group, 6u);
    EXPECT_FLOAT_EQ(m_manager->GetDuration(raw), 1.0f);
    const std::vector<unsigned char> pcm = decodeAll(raw);
    EXPECT_EQ(pcm.size(), 2u * RATE); // two bytes per frame
    EXPECT_EQ(pcm, toneBytes());
    EXPECT_EQ(decodeAll(file), toneBytes()); // the converted source stays usable

    char later[] = "tone.wav";
    DataHandle loading = m_manager->LoadDataSourceAsync(EST_FILE, later, EDT_WAV, nullptr, 0, ELM_TRACK_PARAMS);
    EXPECT_EQ(m_manager->ConvertToRawSource(loading).GetId(), -1); // not ready yet
}

TEST_F(DataSourceTest, ConversionToRawTakesTheLengthThatDecodesNotTheOneClaimed) {
    // A header claiming 50 million frames over 2000 bytes: memory follows the
    // bytes that decode, and the new source lasts as long as they do.
    std::vector<unsigned char> bytes(2000, 0x11);
    StreamMemoryBufferParams memory{bytes.data(), static_cast<int>(bytes.size()), true, false};
    TrackParams claim;
    claim.numChannels = 1;
    claim.samplingRate = RATE;
    claim.bitsPerSample = 16;
    claim.numSamples = 50000000;
    DataHandle liar = m_manager->LoadDataSource(EST_MEMORY, &memory, EDT_RAW, &claim, 0);
    ASSERT_TRUE(m_manager->IsReady(liar));
    DataHandle raw = m_manager->ConvertToRawSource(liar);
    ASSERT_TRUE(m_manager->IsReady(raw));
    EXPECT_FLOAT_EQ(m_manager->GetDuration(raw), 1000.0f / RATE);
    EXPECT_EQ(decodeAll(raw), bytes);
    EXPECT_NE(logged().find("Data size not the size expected : 2000 B instead of 100000000 B"), std::string::npos);

    // Loading as raw in the pass cuts the length the same way.
    DataHandle pcm = m_manager->LoadDataSourceAsync(EST_MEMORY, &memory, EDT_RAW, &claim, 0, ELM_DECODE_TO_RAW);
    pass();
    ASSERT_TRUE(m_manager->IsReady(pcm));
    EXPECT_FLOAT_EQ(m_manager->GetDuration(pcm), 1000.0f / RATE);
}

TEST_F(DataSourceTest, ConversionToAMemoryCopy) {
    char path[] = "tone.wav";
    DataHandle file = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 2);
    DataHandle copy = m_manager->ConvertToRamBufferSource(file);
    ASSERT_TRUE(m_manager->IsReady(copy));
    EXPECT_EQ(info(copy).streamType, EST_MEMORY);
    EXPECT_EQ(info(copy).decoderType, EDT_WAV);
    EXPECT_EQ(info(copy).group, 2u);
    EXPECT_EQ(decodeAll(copy), toneBytes());

    // A raw source carries its format into the copy through its decoder's parameters.
    DataHandle raw = m_manager->ConvertToRawSource(file);
    DataHandle rawCopy = m_manager->ConvertToRamBufferSource(raw);
    EXPECT_FLOAT_EQ(m_manager->GetDuration(rawCopy), 1.0f);
    EXPECT_EQ(decodeAll(rawCopy), toneBytes());

    // The file shrank after it was measured: no copy of part of it.
    ASSERT_TRUE(kvtest::writeFile("tone.wav", std::string(100, 'x')));
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_manager->ConvertToRamBufferSource(file).GetId(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Stream conversion error"), std::string::npos);
}

TEST_F(DataSourceTest, LoadingUtilitiesFourModes) {
    struct SCase {
        const char* name;
        CorvaSourceLoadingFlags flags;
        bool readyAtOnce;
        int streamType; // once ready
        int decoderType;
    } const cases[] = {
        {"from the file", 0, true, EST_FILE, EDT_WAV},
        {"to memory", 1, true, EST_MEMORY, EDT_WAV},
        {"bit 0 wins over 2", 3, true, EST_MEMORY, EDT_WAV},
        {"as raw PCM", 2, true, EST_MEMORY, EDT_RAW},
        {"asynchronous, track format", CSLF_ASYNC, false, EST_FILE, EDT_WAV},
        {"asynchronous wins over bit 0", CSLF_ASYNC | 1, false, EST_MEMORY, EDT_WAV},
        {"asynchronous raw", CSLF_ASYNC | 2, false, EST_MEMORY, EDT_RAW},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataHandle handle = CorvaUtils::LoadDataSourceFromFileEx("tone.wav", EDT_WAV, c.flags, 4);
        EXPECT_EQ(m_manager->IsReady(handle), c.readyAtOnce);
        pass();
        ASSERT_TRUE(m_manager->IsReady(handle));
        EXPECT_EQ(info(handle).streamType, c.streamType);
        EXPECT_EQ(info(handle).decoderType, c.decoderType);
        EXPECT_EQ(info(handle).group, 4u);
        EXPECT_EQ(decodeAll(handle), toneBytes());
        EXPECT_EQ(sourceCount(), 1); // the file source behind a raw load went with the pass
        handle = DataHandle();
        pass();
    }

    ASSERT_TRUE(kvtest::writeFile("empty.wav", std::string()));
    ASSERT_TRUE(kvtest::writeFile("TONE.WAV", kvtest::readFile("tone.wav")));
    EXPECT_EQ(CorvaUtils::LoadDataSourceFromFileToRAM("missing.wav", EDT_WAV, 0).GetId(), -1);
    EXPECT_EQ(CorvaUtils::LoadDataSourceFromFileToRAM("empty.wav", EDT_WAV, 0).GetId(), -1);
    EXPECT_EQ(CorvaUtils::LoadDataSourceFromFileAsRAW("noise.wav", EDT_WAV, 0).GetId(), -1);
    DataHandle detected = CorvaUtils::LoadDataSourceFromFileAutoDetectDecoder("TONE.WAV", 0);
    EXPECT_TRUE(m_manager->IsReady(detected));
    DataHandle detectedLater = CorvaUtils::LoadDataSourceFromFileAutoDetectDecoderEx("TONE.WAV", 0, CSLF_ASYNC, nullptr);
    EXPECT_TRUE(m_manager->IsValid(detectedLater));
    EXPECT_EQ(CorvaUtils::LoadDataSourceFromFileAutoDetectDecoder("tone.mp3", 0).GetId(), -1);
}

TEST_F(DataSourceTest, DestroyingTheManagerReleasesEverythingAndHandlesGoInert) {
    s_killed.clear();
    m_manager->SetEmitterKiller(&recordKill, nullptr);
    char path[] = "tone.wav";
    DataHandle merged = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 0);
    pass();
    DataHandle waiting = m_manager->LoadDataSourceAsync(EST_FILE, path, EDT_WAV, nullptr, 0, ELM_TRACK_PARAMS);
    {
        ReadAccessHold hold(m_manager->DataAccess());
        m_manager->GetDataObject(merged)->RegisterEmitter(3);
    }
    m_sources.reset();
    DataSourceManager::DestroyInstance();
    EXPECT_EQ(s_killed, std::vector<int64_t>{3});
    DataHandle copy = merged; // copying and dropping touch nothing now
    merged = DataHandle();
    waiting = copy;

    // A later manager never matches an old handle: not by its cached pointer
    // (the stamps went on), nor by its id (ids go on too).
    m_manager = DataSourceManager::GetInstance();
    m_manager->RegisterLibraryTypes();
    DataHandle fresh = m_manager->LoadDataSource(EST_FILE, path, EDT_WAV, nullptr, 0);
    EXPECT_GT(fresh.GetId(), waiting.GetId());
    EXPECT_FALSE(m_manager->IsValid(waiting));
    EXPECT_EQ(m_manager->GetUid(waiting), -1);
    DataHandle all[2];
    EXPECT_EQ(m_manager->GetAllDataSources(all, 2), 1);
}

TEST_F(DataSourceTest, RealSourcesThreadLoadsAndReleases) {
    m_sources.reset(new CorvaThread(&DataSourceManager::UpdateSourcesThreaded, m_manager, nullptr,
                                    "CorvaEngine::UpdateSources"));
    DataHandle handle = CorvaUtils::LoadDataSourceFromFileEx("tone.wav", EDT_WAV, CSLF_ASYNC | ELM_DECODE_TO_RAW, 0);
    ASSERT_TRUE(m_manager->IsValid(handle));
    for (int i = 0; i < 5000 && !m_manager->IsReady(handle); ++i) {
        DataHandle copy = handle; // handles keep resolving while the pass runs
        CorvaThread::Sleep(2);
    }
    ASSERT_TRUE(m_manager->IsReady(handle));
    EXPECT_EQ(decodeAll(handle), toneBytes());
    handle = DataHandle();
    for (int i = 0; i < 5000 && sourceCount() > 0; ++i)
        CorvaThread::Sleep(2);
    EXPECT_EQ(sourceCount(), 0);
    m_sources.reset(); // stopped and joined before the fixture destroys the manager
}

// A decoder whose first Decode waits for the test's go-ahead (at most two
// seconds) and records whether it came while the decode was still running.
struct SGate {
    std::atomic<bool> decoding{false};
    std::atomic<bool> released{false};
    std::atomic<bool> releasedInTime{false};
};
SGate* s_gate = nullptr;

class GateCursor : public DecoderCursorInterface {
public:
    GateCursor(DecoderInterface* decoder, StreamCursorInterface* stream) : DecoderCursorInterface(decoder, stream) {
        m_trackParams.numChannels = 1;
        m_trackParams.samplingRate = RATE;
        m_trackParams.bitsPerSample = 16;
        m_trackParams.numSamples = 100;
    }
    int Decode(void* buffer, int bytes) override {
        if (!m_waited && s_gate) {
            m_waited = true;
            s_gate->decoding = true;
            for (int i = 0; i < 2000 && !s_gate->released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            s_gate->releasedInTime = s_gate->released.load();
        }
        const int left = (m_trackParams.numSamples - m_frame) * 2;
        const int count = bytes < left ? bytes : left;
        std::memset(buffer, 0, static_cast<std::size_t>(count));
        m_frame += count / 2;
        return count;
    }
    bool HasData() override { return m_frame < m_trackParams.numSamples; }
    int Seek(unsigned frame) override {
        m_frame = static_cast<int>(frame);
        return 0;
    }

private:
    int m_frame = 0;
    bool m_waited = false;
};

class GateDecoder : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override {
        return CorvaNew<GateCursor>(this, stream);
    }
    int GetType() override { return 9; }
};

DecoderInterface* GateDecoderFactory(void*) { return CorvaNew<GateDecoder>(); }

TEST_F(DataSourceTest, HandlesCopyWhileTheLoaderDecodes) {
    SGate gate;
    s_gate = &gate;
    const int gateType = m_manager->RegisterDecoderType(&GateDecoderFactory);
    ASSERT_GE(gateType, 0);
    char path[] = "tone.wav";
    DataHandle handle = m_manager->LoadDataSourceAsync(EST_FILE, path, gateType, nullptr, 0, ELM_DECODE_TO_RAW);
    std::thread loader([this] { pass(); });
    for (int i = 0; i < 5000 && !gate.decoding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(gate.decoding.load());
    {
        DataHandle copy = handle; // takes the object's lock for its reference
        EXPECT_EQ(m_manager->GetUid(copy), -1);
    }
    gate.released = true;
    loader.join();
    s_gate = nullptr;
    EXPECT_TRUE(gate.releasedInTime.load()) << "the handle copy waited for the whole decode";
    EXPECT_TRUE(m_manager->IsReady(handle));
    EXPECT_EQ(info(handle).decoderType, EDT_RAW);
}

// The host's file reads, as the library's I/O table makes them, held on any
// thread but the test's in the middle of a decode, until the test opens the
// gate (or ten seconds pass). The Vorbis cursor measures the stream by
// reading its last page first, so the hold waits for a read in the last
// quarter, then holds the first read after it in the third quarter: the
// decode itself, half-way through.
struct SReadGate {
    std::thread::id owner;
    long fileSize = 0;
    std::size_t (*read)(void*, std::size_t, std::size_t, void*) = nullptr;
    bool measured = false; // touched by the held thread only
    std::atomic<bool> holding{false};
    std::atomic<bool> open{false};
    std::atomic<bool> openedInTime{false};
};
SReadGate* s_readGate = nullptr;

std::size_t gatedRead(void* destination, std::size_t size, std::size_t count, void* handle) {
    SReadGate& gate = *s_readGate;
    if (std::this_thread::get_id() != gate.owner && !gate.holding) {
        const long at = FileSystemInterface::m_IOFunc.tell(handle);
        if (at >= gate.fileSize / 4 * 3) {
            gate.measured = true;
        } else if (gate.measured && at >= gate.fileSize / 2) {
            gate.holding = true;
            for (int i = 0; i < 10000 && !gate.open; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            gate.openedInTime = gate.open.load();
        }
    }
    return gate.read(destination, size, count, handle);
}

// A long Ogg decoding to raw PCM on the sources thread, held in mid-decode,
// while a small WAV loads on the caller's thread: the small load finishes
// with the decode still under way (the loader's read access held, the long
// source still waiting for it), and the decode then completes.
TEST_F(DataSourceTest, SmallLoadDoesNotWaitForAnUnrelatedDecode) {
    if (!corvatest::have("oggenc") || !corvatest::have("sox"))
        GTEST_SKIP() << "vorbis-tools and sox come from scripts/install-deps.sh";
    ASSERT_TRUE(corvatest::run("sox -n -r 22050 -c 1 -b 16 long.wav synth 60 sine 200-2000 vol 0.5 && "
                               "oggenc -Q -q 0 -o long.ogg long.wav"));
    const int frames = std::stoi(corvatest::output("soxi -s long.ogg"));

    ASSERT_NE(FileSystemInterface::GetInstance(), nullptr);
    SReadGate gate;
    gate.owner = std::this_thread::get_id();
    gate.fileSize = static_cast<long>(corvatest::readBytes("long.ogg").size());
    gate.read = FileSystemInterface::m_IOFunc.read;
    s_readGate = &gate;
    FileSystemInterface::m_IOFunc.read = &gatedRead;

    DataHandle song =
        CorvaUtils::LoadDataSourceFromFileEx("long.ogg", EDT_OGG_VORBIS, CSLF_ASYNC | ELM_DECODE_TO_RAW, 0);
    std::thread loader([this] { pass(); });
    for (int i = 0; i < 10000 && !gate.holding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool decoding = gate.holding && state(song) == DataObj::ES_WAITING_FOR_LOADER &&
                          m_manager->DataAccess().GetReaderCount() == 1;

    DataHandle click = CorvaUtils::LoadDataSourceFromFile("tone.wav", EDT_WAV, 0);
    const bool clickReady = m_manager->IsReady(click);
    const int songState = state(song);
    const int readers = m_manager->DataAccess().GetReaderCount();

    gate.open = true;
    loader.join();
    FileSystemInterface::m_IOFunc.read = gate.read;
    s_readGate = nullptr;

    EXPECT_TRUE(decoding) << "the long decode never got under way";
    EXPECT_TRUE(clickReady);
    EXPECT_EQ(songState, DataObj::ES_WAITING_FOR_LOADER) << "the small load returned after the decode";
    EXPECT_EQ(readers, 1) << "the loader left its read access before the small load returned";
    EXPECT_TRUE(gate.openedInTime.load()) << "the small load waited for the whole decode";
    ASSERT_TRUE(m_manager->IsReady(song));
    EXPECT_EQ(info(song).decoderType, EDT_RAW);
    EXPECT_FLOAT_EQ(m_manager->GetDuration(song), static_cast<float>(frames) / 22050);
    EXPECT_EQ(decodeAll(click), toneBytes());
}

// A group release and the sources pass racing a stream of asynchronous
// loads: every load must be queued while it can still be reached (the
// sanitizer build reports any use of a freed source).
TEST_F(DataSourceTest, AsynchronousLoadsSurviveAConcurrentGroupRelease) {
    unsigned char bytes[64] = {};
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        while (!done) {
            m_manager->ReleaseDatasource(0xFFFFFFFFu);
            pass();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        StreamMemoryBufferParams params = {bytes, sizeof(bytes), false, false};
        DataHandle handle = m_manager->LoadDataSourceAsync(EST_MEMORY, &params, EDT_RAW, nullptr, 0, 7);
        ASSERT_GT(handle.GetId(), 0);
    }
    done = true;
    releaser.join();
    pass();
    pass();
    EXPECT_EQ(sourceCount(), 0);
}

} // namespace
