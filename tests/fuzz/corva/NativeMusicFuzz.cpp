// Interactive-music files from arbitrary bytes: the description is parsed,
// its playlists walked for a bounded number of elements, and, when a
// reader exists for its format, every segment is read in requests of a
// size the first byte picks, then sought into and skipped. Last the file
// is played through the decoder's cursor, with state changes, rewinds
// and a reset on the way.
#include "corva/Console.h"
#include "corva/DecoderNative.h"
#include "corva/DecoderNativeCursor.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativePlaylists.h"
#include "corva/NativeSegmentReader.h"
#include "corva/StreamMemoryBuffer.h"

#include "driver/FuzzSeeds.h"
#include "writers/NativeMusicWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

// Fills a writer whose format is already set with two segments, two playlists and two states. The
// writer is taken by value and returned, so calls can be chained. The channels must match the
// format, because the sample buffers are sized by them.
kvwriters::NativeMusicWriter sample(kvwriters::NativeMusicWriter writer, int channels) {
    std::vector<int16_t> samples(static_cast<std::size_t>(300 * channels));
    // A repeatable ramp from -10000 to 9999: index 0 gives -10000, 1 gives -9387, and 33 wraps
    // round to -9771.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 613) % 20000 - 10000);
    writer.segment(samples);
    // The second segment is the first 41 frames of the first one.
    samples.resize(static_cast<std::size_t>(41 * channels));
    writer.segment(samples);
    writer.cue(0, 40).cue(0, 200).cue(1, 10);
    kvwriters::NativeMusicWriter::SRule rule;
    rule.sync = 6;
    rule.fadeIn = rule.fadeInEnd = rule.fadeOut = 0.5f;
    writer.rule(rule);
    const int a = writer.playlist(0, -1), b = writer.playlist(1, 2);
    writer.group(a, 0, 0, 2, 2);
    writer.group(b, 1, -1, 1, 3);
    writer.element(a, 0, 0, 0, 0, 1, 1);
    writer.element(a, 0, 1, 1, 1, 1, 1);
    writer.element(b, 0, 1, 0, 1, 2, 5);
    // These names are the ones play() switches between and the target looks up; renamed here only,
    // the seeds would no longer reach those states.
    writer.state("calm", a);
    writer.state("fight", b);
    writer.transition(0, -1, false).transition(0, 0, true).transition(1, 0, false).transition(1, -1, false);
    return writer;
}

// Plays the file through a cursor of its own, so it does not depend on where earlier reading left
// off. At most 48 requests are made, since music that loops might never run out.
void play(corva::StreamMemoryBuffer& stream, int request) {
    corva::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    if (!streamCursor)
        return;
    corva::DecoderNative decoder;
    corva::DecoderNativeCursor* music = static_cast<corva::DecoderNativeCursor*>(decoder.CreateNewCursor(streamCursor));
    if (music && music->GetTrackParams().numChannels > 0) {
        // Room for 1800 stereo frames of 16 bits. The largest request is 1786 frames, or 7144 of
        // these 7200 bytes.
        static unsigned char buffer[2 * 2 * 1800];
        const int bytes = request * 2 * music->GetTrackParams().numChannels;
        for (int i = 0; i < 48 && music->HasData(); ++i) {
            // True for 3, 10, 17 and so on. The step of 7 flips odd and even, so the states
            // alternate: "fight" at 3, "calm" at 10.
            if (i % 7 == 3)
                music->SetInteractiveMusicState(i % 2 ? "fight" : "calm");
            music->Decode(buffer, bytes);
            if (i % 11 == 10)
                music->Rewind(music->GetRewindLimit() / 2);
            if (i == 40)
                music->Reset();
        }
    }
    decoder.DestroyCursor(music);
    stream.DestroyCursor(streamCursor);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvfuzz::writeSeed("pcm-stereo.crn", 0x10, sample(kvwriters::NativeMusicWriter().formatPcm(2, 22050), 2).build());
    kvfuzz::writeSeed("ima-mono.crn", 0x03,
                      sample(kvwriters::NativeMusicWriter().formatImaAdpcm(1, 11025, 64), 1).build());
    kvfuzz::writeSeed("ima-stereo.crn", 0x21,
                      sample(kvwriters::NativeMusicWriter().formatImaAdpcm(2, 11025, 72), 2).build());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // In frames, from 1 to 1 + 255 * 7 = 1786; a first byte of 0x10 gives 113. Both buffers in
    // this file hold 1800 stereo frames, so a larger factor needs larger buffers.
    const int request = 1 + data[0] * 7;
    corva::StreamMemoryBufferParams params{const_cast<uint8_t*>(data + 1), static_cast<int>(size - 1), false, false};
    corva::StreamMemoryBuffer stream(&params);
    corva::StreamCursorInterface* cursor = stream.CreateNewCursor();
    if (!cursor)
        return 0;
    corva::NativeMusicFile file;
    if (file.Parse(cursor)) {
        file.GetStateIndex("calm");
        file.GetTransition(1, 0);
        corva::NativePlaylistsManager master;
        if (master.Build(file)) {
            // The walk changes the state of the playlists, so it works on a copy and leaves the
            // built master as it was.
            corva::NativePlaylistsManager playback = master.PlaybackCopy();
            // At most 16 playlists of 64 steps, as a playlist may repeat without end.
            for (int p = 0; p < playback.GetNbPlaylists() && p < 16; ++p) {
                for (int i = 0; i < 64; ++i) {
                    // The peek prepares the NEXT element that the following line tests; a null
                    // there ends the walk.
                    playback.PeekAtNextPlaylistElement(p);
                    if (!playback.GetPlaylistElement(p, corva::NativePlaylistsManager::NEXT))
                        break;
                    // Steps back after every fifth peek, so that undoing is mixed with advancing.
                    if (i % 5 == 4)
                        playback.SetPlaylistToPreviousState(p);
                }
                playback.TransposePlaylistParameters(p, 0);
                playback.ResetPlaylist(p);
            }
        }
        corva::NativeSegmentReader* reader = corva::NativeSegmentReader::Create(cursor, &file);
        if (reader) {
            static int16_t buffer[2 * 1800];
            // Bounded work: a segment's length may claim far more than its data.
            const int segments = static_cast<int>(file.GetSegments().size());
            for (int s = 0; s < segments && s < 64; ++s) {
                reader->Seek(s, 0);
                for (int i = 0; i < 16 && reader->Read(buffer, request) > 0; ++i) {
                }
                // The length is what the file claims, so this position may lie beyond the real
                // data. For a segment of 41 frames it is 20.
                reader->Seek(s, file.GetSegments()[static_cast<std::size_t>(s)].length / 2);
                reader->Skip(request);
                reader->Read(buffer, request);
            }
            // The reader was made from the cursor and the file, so it goes before either of them.
            corva::CorvaDelete(reader);
        }
    }
    stream.DestroyCursor(cursor);
    play(stream, request);
    // Drops the messages of this input, so that they do not pile up over a long run in one
    // process.
    corva::Console::DestroyInstance();
    return 0;
}
