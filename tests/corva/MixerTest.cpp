#include "MixerFixture.h"

#include "corva/PositionalModel.h"

#include <climits>

using namespace corva;
using corvatest::constant;
using corvatest::stereoRamp;

namespace {

class MixerTest : public corvatest::MixerFixture {};

TEST_F(MixerTest, SumsClipToSixteenBits) {
    struct SCase {
        int first, second, expected;
    } const cases[] = {
        {30000, 30000, 32767},
        {-20000, -20000, -32768},
        {32767, -32768, -1},
        {12000, -2000, 10000},
    };
    for (const SCase& c : cases) {
        DriverSourceInterface* a = voice(2, RATE);
        DriverSourceInterface* b = voice(2, RATE);
        upload(a, constant(2 * 64, c.first));
        upload(b, constant(2 * 64, c.second));
        a->Play();
        b->Play();
        const std::vector<short> out = mix(32);
        EXPECT_EQ(out[0], c.expected) << c.first << " + " << c.second;
        EXPECT_EQ(out[63], c.expected) << c.first << " + " << c.second;
        m_mixer.DestroyDriverSource(a);
        m_mixer.DestroyDriverSource(b);
    }
}

// The base step is rate x 16384 / 48000; a step of exactly 1.0 copies
// frames, any other interpolates between neighbours, also across slots.
TEST_F(MixerTest, StepChoosesDirectOrInterpolatingFiller) {
    struct SCase {
        int rate;
        int baseStep;
    } const cases[] = {{48000, 16384}, {24000, 8192}, {44100, 15052}, {96000, 32768}};
    for (const SCase& c : cases) {
        DriverCallbackSourceInterface* v = voice(2, c.rate);
        EXPECT_EQ(v->GetBaseStep(), c.baseStep) << c.rate;
        // Two slots, so that interpolation has to reach into the second.
        const std::vector<int16_t> samples = stereoRamp(400, -8000, 40);
        upload(v, std::vector<int16_t>(samples.begin(), samples.begin() + 2 * 150));
        upload(v, std::vector<int16_t>(samples.begin() + 2 * 150, samples.end()));
        v->Play();
        const int frames = 100;
        const std::vector<short> out = mix(frames);
        EXPECT_EQ(v->GetStep(), c.baseStep);
        for (int i = 0; i < frames; ++i) {
            // position i x step in 14-bit fixed point, interpolated linearly.
            const long long position = static_cast<long long>(i) * c.baseStep;
            const int expected = static_cast<int>(-8000 + (40 * position >> 14));
            ASSERT_NEAR(out[static_cast<std::size_t>(2 * i)], expected, 1) << c.rate << " frame " << i;
            ASSERT_NEAR(out[static_cast<std::size_t>(2 * i + 1)], -expected, 1) << c.rate << " frame " << i;
        }
        if (c.rate == RATE) {
            for (int i = 0; i < 2 * frames; ++i)
                ASSERT_EQ(out[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(i)]) << "direct copy";
        }
        m_mixer.DestroyDriverSource(v);
    }
}

// 96 kHz at pitch 2 with the largest Doppler shift: 32768 x 32768 x 47513
// passes 32 bits; the step must be 65536 x 47513 / 16384 = 190052.
TEST_F(MixerTest, ResamplingStepDoesNotOverflow) {
    DriverCallbackSourceInterface* v = voice(1, 96000);
    float position[3] = {0, 0, -10};
    float velocity[3] = {0, 0, 300}; // rushing at the listener: pitch above 2.9
    v->Set3DParameter(DriverCallbackSourceInterface::E3S_POSITION, position);
    v->Set3DParameter(DriverCallbackSourceInterface::E3S_VELOCITY, velocity);
    v->SetPitch(2.0f);
    std::vector<int16_t> samples(20000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    upload(v, samples);
    v->Play();
    const std::vector<short> out = mix(64);
    EXPECT_EQ(v->GetStep(), 190052);
    // Frame 10 reads source position 10 x 190052 / 16384 = 116.0, attenuated
    // by the clamped inverse model at distance 10 and panned centre.
    const int gain = (16384 * 1638 >> 14) * 11585 >> 14;
    EXPECT_NEAR(out[20], 116 * gain >> 14, 1);
}

TEST_F(MixerTest, GainAndPitchAreClamped) {
    DriverCallbackSourceInterface* v = voice(1, RATE);
    struct SCase {
        bool pitch;
        float value;
        int stored;
    } const cases[] = {
        {true, 3.0f, 32768}, {true, 0.0f, 1}, {true, -1.0f, 1}, {true, 0.5f, 8192},
        {false, 1.5f, 16384}, {false, -1.0f, 0}, {false, 0.25f, 4096},
    };
    for (const SCase& c : cases) {
        if (c.pitch) {
            v->SetPitch(c.value);
            EXPECT_EQ(v->GetFixedPitch(), c.stored) << "pitch " << c.value;
        } else {
            v->SetGain(c.value);
            EXPECT_EQ(v->GetFixedGain(), c.stored) << "gain " << c.value;
        }
    }
}

TEST_F(MixerTest, RampLengthIsThreeMilliseconds) {
    EXPECT_EQ(voice(1, 48000)->GetRampLength(), 144);
    EXPECT_EQ(voice(1, 24000)->GetRampLength(), 72);
    EXPECT_EQ(voice(2, 44100)->GetRampLength(), 132);
}

// The first mix plays at the target at once; after a pause the voice ramps
// in from silence over 144 frames; a gain change ramps the same way.
TEST_F(MixerTest, GainRamps) {
    DriverSourceInterface* v = voice(2, RATE);
    upload(v, constant(2 * 8000, 10000));
    v->Play();
    std::vector<short> out = mix(256);
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[511], 10000);

    v->Pause();
    EXPECT_EQ(mix(16)[0], 0) << "a paused voice is not mixed";
    v->Play();
    out = mix(256);
    const int step = 16384 / 144;
    EXPECT_EQ(out[0], 10000 * step >> 14);
    for (int i = 1; i < 144; ++i)
        ASSERT_GT(out[static_cast<std::size_t>(2 * i)], out[static_cast<std::size_t>(2 * i - 2)]) << i;
    EXPECT_EQ(out[2 * 143], 10000 * (144 * step) >> 14);
    EXPECT_EQ(mix(4)[0], 10000) << "the next mix starts at the target";

    v->SetGain(0.5f);
    out = mix(256);
    EXPECT_EQ(out[0], 10000 * (16384 - 8192 / 144) >> 14);
    EXPECT_EQ(out[2 * 200], 10000 * (16384 - 144 * (8192 / 144)) >> 14);
    EXPECT_EQ(mix(4)[0], 5000);
}

// When the queued data ends inside a mix its last 3 ms fade to silence,
// or all of it when less is left; the voice then reports stopped.
TEST_F(MixerTest, FadeOutWhenTheQueueEnds) {
    struct SCase {
        int rate;
        int frames;   // queued
        int fadeFrom; // first faded output frame
        int silentFrom;
    } const cases[] = {
        {48000, 10, 0, 10},
        {48000, 500, 500 - 144, 500},
        // Half rate: 300 frames cover 600 output frames, of which 599 are
        // mixed, the last 72 fading.
        {24000, 300, 599 - 72, 599},
    };
    for (const SCase& c : cases) {
        DriverSourceInterface* v = voice(2, c.rate);
        upload(v, constant(2 * c.frames, 10000));
        v->Play();
        const std::vector<short> out = mix(FRAGMENT);
        if (c.fadeFrom > 0) {
            EXPECT_EQ(out[static_cast<std::size_t>(2 * (c.fadeFrom - 1))], 10000) << c.frames;
        }
        for (int i = c.fadeFrom + 1; i < c.silentFrom; ++i)
            ASSERT_LT(out[static_cast<std::size_t>(2 * i)], out[static_cast<std::size_t>(2 * i - 2)]) << i;
        EXPECT_LT(out[static_cast<std::size_t>(2 * (c.silentFrom - 1))], 10000 / 50) << c.frames;
        for (int i = c.silentFrom; i < FRAGMENT; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(2 * i)], 0) << i;
        EXPECT_EQ(v->GetState(), DriverSourceInterface::ES_STOPPED);
        m_mixer.DestroyDriverSource(v);
    }
    // The ten-frame case exactly: the gain drops by a tenth per frame.
    DriverSourceInterface* v = voice(2, RATE);
    upload(v, constant(2 * 10, 10000));
    v->Play();
    const std::vector<short> out = mix(FRAGMENT);
    EXPECT_EQ(out[0], 10000 * (16384 - 1638) >> 14);
    EXPECT_EQ(out[18], 10000 * (16384 - 10 * 1638) >> 14);
}

// The byte offset is the play position, whatever the step: after k mixes of
// 1024 frames a voice kept fed has passed (k x 1024 x step) >> 14 frames,
// across slot boundaries, not the frames a resampled mix copied to
// interpolate against. A queue that runs dry has passed all of it.
TEST_F(MixerTest, ByteOffsetIsWhatThePlayPositionPassed) {
    struct SCase {
        int channels;
        int rate;
        int slotFrames;
    } const cases[] = {
        {2, 48000, 1500}, // direct
        {2, 44100, 1500}, // 20 mixes: 18815 frames, 75260 bytes
        {1, 44100, 777},
        {1, 24000, 1000},
        {2, 96000, 2100},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rate);
        DriverCallbackSourceInterface* v = voice(c.channels, c.rate);
        const int frameSize = 2 * c.channels;
        int uploaded = 0; // bytes
        v->Play();
        for (int k = 1; k <= 20; ++k) {
            while (v->NeedData()) {
                upload(v, constant(c.channels * c.slotFrames, 1000));
                uploaded += c.slotFrames * frameSize;
            }
            mix(FRAGMENT);
            const long long passed = static_cast<long long>(k) * FRAGMENT * v->GetStep() >> 14;
            ASSERT_EQ(v->GetByteOffset(), passed * frameSize) << "mix " << k;
        }
        if (c.rate == 44100 && c.channels == 2) {
            EXPECT_EQ(v->GetByteOffset(), 75260);
        }
        while (v->GetState() == DriverSourceInterface::ES_PLAYING)
            mix(FRAGMENT);
        EXPECT_EQ(v->GetByteOffset(), uploaded) << "the dry queue was passed whole";
        m_mixer.DestroyDriverSource(v);
    }
}

// A voice whose queue ran dry is silent; data uploaded later ramps in over
// 3 ms as after a pause, whether it comes right after the fade-out or after
// mixes without data. Data that ends exactly with a mix fades nothing, so
// the next upload in time plays on at full gain.
TEST_F(MixerTest, RefillAfterRunningDryRampsIn) {
    struct SCase {
        const char* name;
        int rate;
        int firstFrames; // before running dry, mixed in one 1024-frame mix
        int dryMixes;
        bool ramps;
    } const cases[] = {
        {"direct, refilled after the fade", 48000, 300, 0, true},
        {"direct, refilled after a dry mix", 48000, 300, 1, true},
        {"direct, ended with the mix, late", 48000, 1024, 1, true},
        {"direct, ended with the mix, in time", 48000, 1024, 0, false},
        {"resampled, refilled after the fade", 44100, 300, 0, true},
        {"resampled, refilled after dry mixes", 44100, 300, 2, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverCallbackSourceInterface* v = voice(2, c.rate);
        upload(v, constant(2 * c.firstFrames, 10000));
        v->Play();
        mix(FRAGMENT);
        for (int i = 0; i < c.dryMixes; ++i)
            EXPECT_EQ(mix(FRAGMENT)[0], 0);
        upload(v, constant(2 * 8000, 10000));
        const std::vector<short> out = mix(FRAGMENT);
        const int ramp = v->GetRampLength();
        if (!c.ramps) {
            EXPECT_EQ(out[0], 10000);
            EXPECT_EQ(out[static_cast<std::size_t>(2 * ramp)], 10000);
        } else {
            const int step = 16384 / ramp;
            EXPECT_EQ(out[0], 10000 * step >> 14);
            for (int i = 1; i < ramp; ++i)
                ASSERT_GT(out[static_cast<std::size_t>(2 * i)], out[static_cast<std::size_t>(2 * i - 2)]) << i;
            EXPECT_EQ(out[static_cast<std::size_t>(2 * (ramp - 1))], 10000 * (ramp * step) >> 14);
        }
        EXPECT_EQ(mix(4)[0], 10000) << "the next mix starts at the target";
        m_mixer.DestroyDriverSource(v);
    }
}

// The update interval is smoothed by eighths; a pitch change glides over
// one interval, one mix at a time, and always arrives.
TEST_F(MixerTest, UpdateIntervalAndPitchGlide) {
    DriverCallbackSourceInterface* v = voice(2, RATE);
    EXPECT_EQ(v->GetUpdateInterval(), 245);
    v->Update(0.03f);
    EXPECT_EQ(v->GetUpdateInterval(), 275);

    upload(v, constant(2 * 40000, 1000));
    v->Play();
    mix(16);
    // Interval 275 is shorter than the 349 of a mix: the pitch jumps.
    v->SetPitch(1.5f);
    mix(16);
    EXPECT_EQ(v->GetStep(), 24576);

    for (int i = 0; i < 40; ++i)
        v->Update(0.1f); // towards 1638: a glide over about 4.7 mixes
    const int interval = v->GetUpdateInterval();
    EXPECT_NEAR(interval, 1638, 10);
    v->SetPitch(2.0f);
    const int perMix = (8192 * (349 * 16384 / interval)) >> 14;
    mix(16);
    EXPECT_EQ(v->GetStep(), 24576 + perMix);
    int mixes = 1;
    while (v->GetStep() != 32768 && mixes < 20) {
        mix(16);
        ++mixes;
    }
    EXPECT_EQ(mixes, 5);

    // A change too small for one step of the glide still arrives.
    v->SetPitch(2.0f - 1.0f / 16384);
    for (int i = 0; i < 3; ++i)
        mix(16);
    EXPECT_EQ(v->GetStep(), 32767);
}

// Three slots take three buffers; a fourth upload is refused with a
// content warning and its data is never played.
TEST_F(MixerTest, UploadLimit) {
    DriverSourceInterface* v = voice(2, RATE);
    EXPECT_EQ(v->GetBufferCount(), 3);
    for (int value : {1000, 2000, 3000}) {
        EXPECT_TRUE(v->NeedData());
        upload(v, constant(2 * 10, value));
    }
    EXPECT_FALSE(v->NeedData());
    const int queued = Console::GetInstance()->GetQueuedCount();
    upload(v, constant(2 * 10, 4000));
    EXPECT_EQ(Console::GetInstance()->GetQueuedCount(), queued + 1);
    v->Play();
    const std::vector<short> out = mix(30);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[20], 2000);
    EXPECT_EQ(out[40], 3000);
    EXPECT_EQ(v->GetByteOffset(), 3 * 10 * 4);
    EXPECT_EQ(mix(10)[0], 0) << "the refused buffer is not played";
    EXPECT_TRUE(v->NeedData());
}

// Discarding keeps about three mixes of data ahead of the mixer: at 48 kHz
// with 1024-frame mixes, 3 x 4 x 1027 = 12324 bytes of stereo.
TEST_F(MixerTest, FreeDisposableDataKeepsTheSafetyMargin) {
    struct SCase {
        int request;
        int buffersFreed;
        int bytesFreed;
        int keptBytes; // played before the voice runs dry
    } const cases[] = {
        {0, 0, 0, 24000},
        {6000, 0, 6000, 18000},
        {10000, 1, 10000, 14000},
        {20000, 1, 11676, 12324},
    };
    for (const SCase& c : cases) {
        DriverCallbackSourceInterface* v = voice(2, RATE);
        for (int i = 0; i < 3; ++i)
            upload(v, constant(2 * 2000, 1000 + i));
        v->Play();
        int buffers = -1;
        int bytes = -1;
        v->FreeDisposableData(c.request, buffers, bytes);
        EXPECT_EQ(buffers, c.buffersFreed) << c.request;
        EXPECT_EQ(bytes, c.bytesFreed) << c.request;
        while (v->GetState() == DriverSourceInterface::ES_PLAYING)
            mix(FRAGMENT);
        EXPECT_EQ(v->GetByteOffset(), c.keptBytes) << c.request;
        m_mixer.DestroyDriverSource(v);
    }
    // All within the margin: everything goes, and the next upload lands in
    // the slot the mixer reads next, so the queue keeps its order.
    DriverCallbackSourceInterface* v = voice(2, RATE);
    upload(v, constant(2 * 100, 1000));
    upload(v, constant(2 * 100, 2000));
    int buffers = 0;
    int bytes = 0;
    v->FreeDisposableData(100000, buffers, bytes);
    EXPECT_EQ(buffers, 2);
    EXPECT_EQ(bytes, 800);
    upload(v, constant(2 * 100, 3000));
    upload(v, constant(2 * 100, 4000));
    v->Play();
    const std::vector<short> out = mix(200);
    EXPECT_EQ(out[0], 3000);
    EXPECT_EQ(out[200], 4000);
}

// More than two channels, or samples the mixer has no reader for, never
// become voices; an inactive driver makes none.
TEST_F(MixerTest, UnplayableFormatsAreRefused) {
    struct SCase {
        int channels, rate, bits;
    } const cases[] = {{3, RATE, 16}, {6, RATE, 16}, {0, RATE, 16}, {1, 0, 16}, {2, RATE, 24}, {1, RATE, 0},
                       // rates the resampler would spend unbounded work and memory on
                       {1, 999, 16}, {1, 192001, 16}, {2, 2000000000, 16}};
    for (const SCase& c : cases)
        EXPECT_EQ(voice(c.channels, c.rate, c.bits), nullptr) << c.channels << " " << c.rate << " " << c.bits;
    EXPECT_EQ(m_mixer.GetVoiceCount(), 0);
    m_mixer.SetActive(false);
    EXPECT_EQ(voice(2, RATE), nullptr);
}

// 8-bit voices are held but not mixed; a voice that was never played or was
// stopped adds nothing.
TEST_F(MixerTest, OnlyPlayingSixteenBitVoicesSound) {
    DriverSourceInterface* eight = voice(1, RATE, 8);
    ASSERT_NE(eight, nullptr);
    std::vector<int16_t> bytes = constant(64, 0x7f7f);
    upload(eight, bytes);
    eight->Play();
    DriverSourceInterface* idle = voice(2, RATE);
    upload(idle, constant(64, 5000));
    DriverSourceInterface* stopped = voice(2, RATE);
    upload(stopped, constant(64, 5000));
    stopped->Play();
    stopped->Stop();
    EXPECT_EQ(stopped->GetByteOffset(), 0);
    EXPECT_TRUE(stopped->NeedData());
    const std::vector<short> out = mix(16);
    for (short s : out)
        ASSERT_EQ(s, 0);
}

// Mono voices are placed: panned by the listener's right axis and attenuated
// by the distance model, every mix with the listener of that mix.
TEST_F(MixerTest, MonoVoicesArePositioned) {
    DriverSourceInterface* v = voice(1, RATE);
    upload(v, constant(4000, 10000));
    float right[3] = {1, 0, 0};
    v->Set3DParameter(DriverCallbackSourceInterface::E3S_POSITION, right);
    v->Play();
    std::vector<short> out = mix(8);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 10000);
    // Turned round, the listener hears it on the left, at distance 3 a third as loud.
    float orientation[6] = {0, 0, 1, 0, 1, 0};
    m_mixer.Set3DParameter(DriverInterface::E3P_LISTENER_ORIENTATION, orientation);
    float listener[3] = {-2, 0, 0};
    m_mixer.Set3DParameter(DriverInterface::E3P_LISTENER_POSITION, listener);
    mix(256); // ramps to the new gains
    out = mix(8);
    EXPECT_EQ(out[0], 10000 * 5461 >> 14);
    EXPECT_EQ(out[1], 0);
}

// The inverse model amplifies near voices without bound; the channel gain
// stops at four times full scale, so the 32-bit sample product cannot wrap.
TEST_F(MixerTest, AmplifiedVoiceClipsInsteadOfWrapping) {
    int model = PositionalModel::EDM_INVERSE;
    m_mixer.Set3DParameter(DriverInterface::E3P_DISTANCE_MODEL, &model);
    DriverSourceInterface* v = voice(1, RATE);
    float position[3] = {0.001f, 0, 0};
    v->Set3DParameter(DriverCallbackSourceInterface::E3S_POSITION, position);
    upload(v, constant(64, 30000));
    v->Play();
    const std::vector<short> out = mix(8);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[0], 0);
}

} // namespace
