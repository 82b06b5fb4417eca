#pragma once

namespace corva {

class StreamCursorInterface;

// Reads a Vorbis stream's comment header (its second packet, over as many
// Ogg pages as it spans) and checks that the vendor length, the comment
// count and every comment length fit in the bytes the packet really holds.
// stb_vorbis allocates for those fields before it reads them and, when an
// allocation fails, frees a null or half-filled comment list.
class VorbisCommentCheck {
public:
    // False (with a log line) only for a comment header that claims more
    // than its packet holds; streams that are not Ogg Vorbis at all pass,
    // for stb_vorbis to refuse. The cursor is back where it was afterwards.
    static bool Accepts(StreamCursorInterface* stream);
};

} // namespace corva
