/*
 * Chooses a decoder for a parsed music file and holds the position handling that the PCM and IMA
 * ADPCM readers share. Create checks the format and returns a matching reader, or null. CheckSeek
 * validates a target, SeekData moves the stream to a byte offset within the current segment's
 * data, and Skip advances by going through Seek.
 */
#include "corva/NativeSegmentReader.h"

#include "corva/Console.h"
#include "corva/CorvaMemory.h"
#include "corva/FileInterface.h"
#include "corva/NativeMusicFile.h"
#include "corva/NativeSegmentReaderIMAADPCM.h"
#include "corva/NativeSegmentReaderPCM.h"
#include "corva/StreamCursorInterface.h"
#include "corva/TrackParams.h"

namespace corva {

NativeSegmentReader* NativeSegmentReader::Create(StreamCursorInterface* stream, const NativeMusicFile* file) {
    if (!stream || !file || !file->IsParsed())
        return nullptr;
    const NativeFormat& format = file->GetFormat();
    const int channels = format.channels;
    if (channels < 1 || channels > CORVA_MAX_PLAYABLE_CHANNELS || !IsPlayableRate(static_cast<int>(format.samplingRate))) {
        CorvaLog(2, "Native music format refused: %d channels at %u Hz\n", channels, format.samplingRate);
        return nullptr;
    }
    if (format.formatTag == NativeFormat::TAG_PCM) {
        // A frame is one 16-bit sample per channel, so stereo needs a blockSize of 2 * 2 = 4.
        if (format.blockSize != 2 * channels) {
            CorvaLog(2, "Native music PCM frame of %d bytes for %d channels (16-bit samples only)\n",
                     format.blockSize, channels);
            return nullptr;
        }
        return CorvaNew<NativeSegmentReaderPCM>(stream, file, channels);
    }
    if (format.formatTag == NativeFormat::TAG_IMA_ADPCM) {
        NativeSegmentReaderIMAADPCM* reader =
            CorvaNew<NativeSegmentReaderIMAADPCM>(stream, file, channels, format.blockSize);
        // The block size is judged by the reader itself, so a refused one has to be deleted here
        // before null is returned.
        if (reader && !reader->IsValid()) {
            CorvaLog(2, "Native music IMA ADPCM block of %d bytes holds no frame of %d channels\n", format.blockSize,
                     channels);
            CorvaDelete(reader);
            return nullptr;
        }
        return reader;
    }
    CorvaLog(2, "Native music format tag %d has no reader\n", format.formatTag);
    return nullptr;
}

// Returns the segment's length, or -1 for a bad target. The end itself is allowed: with 1000
// frames, 1000 passes and 1001 fails.
int NativeSegmentReader::CheckSeek(int segment, int frame) const {
    const CorvaVector<AudioSegment>& segments = m_file->GetSegments();
    if (segment < 0 || static_cast<std::size_t>(segment) >= segments.size() || frame < 0 ||
        frame > segments[static_cast<std::size_t>(segment)].length) {
        CorvaLog(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    return segments[static_cast<std::size_t>(segment)].length;
}

// Needs a valid m_segment. A stream already at the target is not moved.
bool NativeSegmentReader::SeekData(uint32_t offset) {
    const AudioSegment& s = m_file->GetSegments()[static_cast<std::size_t>(m_segment)];
    // The parse proved the segment's data lies inside the file, whose size fits an int.
    const int target = static_cast<int>(m_file->GetAudioStart() + s.dataOffset + offset);
    return m_stream->Tell() == target || m_stream->Seek(target, CFSO_START) == 0;
}

// Returns the frames really skipped, cut at the segment's end: at 990 of 1000, Skip(50) gives 10.
// If Seek fails, the answer is how far m_position moved.
int NativeSegmentReader::Skip(int frames) {
    if (m_segment < 0 || frames <= 0)
        return 0;
    const int length = m_file->GetSegments()[static_cast<std::size_t>(m_segment)].length;
    const int step = frames < length - m_position ? frames : length - m_position;
    const int from = m_position;
    return Seek(m_segment, m_position + step) == 0 ? step : (m_position - from);
}

} // namespace corva
