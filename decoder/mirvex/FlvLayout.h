#pragma once
// The FLV layout and the reader's buffer sizes, shared by FlvReader's files
// (FlvInput.cpp: the buffer and the pipe's head; FlvTags.cpp: finding and
// checking tags; FlvReader.cpp: what the tags hold).
#include <cstddef>
#include <cstdint>

namespace mirvex::flv {

// The reader's buffer; it never grows.
constexpr std::size_t kBufferSize = 1 << 20;
// Tags up to this size are checked whole in the buffer before use; larger
// ones (rare, and never audio in practice) are streamed.
constexpr std::size_t kWholeTag = kBufferSize / 2;
// While looking for the next good tag after damage, only small ones count.
constexpr std::size_t kResyncTag = 64 * 1024;

// The layout, with flvdec.c's names: a file header, then tags, each of a
// header, its data and a back-pointer; the first back-pointer stands before
// the first tag.
constexpr std::size_t kFileHeaderSize = 9;
constexpr std::size_t kHeaderSizeAt = 5; // the file header's own size, 4 bytes
constexpr std::size_t kTagHeaderSize = 11;
constexpr std::size_t kDataSizeAt = 1; // in the tag header, 3 bytes
constexpr std::size_t kStreamIdAt = 8; // in the tag header, 3 bytes, always 0
constexpr std::size_t kBackPointerSize = 4;
// An audio tag's data starts with the sound byte (codec, rate, sample size,
// channels); AAC data then has its packet type (0 config, 1 raw frame).
constexpr std::size_t kSoundByteSize = 1;
constexpr std::size_t kAacPacketTypeSize = 1;

constexpr int kAudio = 8, kVideo = 9, kScript = 18; // FLV_TAG_TYPE_*
constexpr int kTagTypeMask = 0x1f; // the bits above are flags (encryption)
constexpr std::size_t kTimeAt = 4; // in the tag header, 3 bytes, then
constexpr std::size_t kTimeHighAt = 7; // the time's upper 8 bits
// The sound byte's upper four bits name the codec (FLV_CODECID_* in FFmpeg's
// flv.h, there shifted into place).
constexpr int kSoundFormatShift = 4;
constexpr int kFormatMp3 = 2, kFormatAac = 10, kFormatMp3At8k = 14;
// An AAC tag's packet type.
constexpr std::uint8_t kAacConfig = 0, kAacRaw = 1;

inline std::uint32_t Be(const std::uint8_t *p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

inline int SoundFormat(std::uint8_t soundByte)
{
    return soundByte >> kSoundFormatShift;
}

inline bool Mp3Format(std::uint8_t soundByte)
{
    const int format = SoundFormat(soundByte);
    return format == kFormatMp3 || format == kFormatMp3At8k;
}

inline bool AacFormat(std::uint8_t soundByte)
{
    return SoundFormat(soundByte) == kFormatAac;
}

inline bool TagType(int type)
{
    return type == kAudio || type == kVideo || type == kScript;
}

// The back-pointer after a tag of `size` data bytes, with the slack FFmpeg
// allows for writers that count it differently.
inline bool BackPointerFits(std::uint32_t value, std::uint32_t size)
{
    return value == size + kTagHeaderSize || value == size + kTagHeaderSize - 1 || value == size;
}

} // namespace mirvex::flv
