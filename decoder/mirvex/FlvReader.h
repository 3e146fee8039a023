#pragma once
// Reads an FLV file without any library: a 9-byte header, then records
// ("tags") of an 11-byte header (type, size, time), the data and a 4-byte
// back-pointer. Reads in large blocks, skips video and script data without
// copying it, and hands over the MP3 data of the audio tags piece by piece,
// so its memory stays the same whatever a tag claims to hold, or AAC data a
// tag at a time. A damaged stretch is skipped up to the next tag that checks
// out.
#include "common/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirvex {

class FlvReader {
public:
    // Reads from `fd`, which it does not own; `path` names the input in notes.
    FlvReader(int fd, std::string path);
    ~FlvReader();
    FlvReader(const FlvReader &) = delete;
    FlvReader &operator=(const FlvReader &) = delete;

    enum class Content { NotFlv, NoAudio, Mp3, Aac, OtherAudio };
    // Reads up to the first audio tag that holds data and says what it is.
    // Throws Failure when the input cannot be read.
    Content Probe();

    // After Probe said Aac, while it is still open whether this reader or
    // another one (Rewind) takes the input: from here on it is this one's.
    void KeepInput();

    // One AAC tag's data: the decoder's set-up (AudioSpecificConfig) or one
    // raw frame. The bytes stay valid until the next call.
    struct AacPacket {
        bool config = false;
        const std::uint8_t *data = nullptr;
        std::size_t size = 0;
    };
    // After Probe said Aac: the next AAC packet, in file order; false at the
    // end of the input. Audio tags of other codecs are skipped.
    bool NextAac(AacPacket &packet);

    bool Seekable() const { return seekable_; }

    // The input's length in seconds: the metadata's duration, else for a
    // file the time stamp of its last tag; 0 when neither is known.
    double Duration() const;

    // After Probe said Mp3: the next piece of MP3 data, in file order; false
    // at the end of the input. Audio tags of other codecs are skipped.
    bool NextMp3(const std::uint8_t *&data, std::size_t &size);

    // For another reader after Probe: puts a seekable input back at its
    // start and returns none; for a pipe, returns a descriptor of a memory
    // file holding every byte read so far, to be read before the rest.
    UniqueFd Rewind();

    // After the last NextMp3 or NextAac: empty when the input was read to its end, else
    // a one-line note on how it was damaged or cut short. `badAudio` says
    // that the audio data itself had parts that were left out.
    std::string Note(double audioSeconds, bool badAudio) const;

private:
    struct Tag {
        int type = 0;
        std::uint32_t size = 0;
    };

    // The buffer and the pipe's head (FlvInput.cpp).
    std::size_t Available() const { return end_ - begin_; }
    void Compact();
    bool Fill();
    bool Ensure(std::size_t n);
    bool Skip(std::uint64_t n);
    void KeepHead();
    // From tag to tag, past damage (FlvTags.cpp).
    bool ReadTag(Tag &tag);
    void Resync();
    static bool TagAt(const std::uint8_t *p, std::size_t available);
    static bool TwoTagsAt(const std::uint8_t *p, std::size_t available, bool end);
    bool TagAhead();
    bool Checks(std::size_t limit);
    // What the tags hold (FlvReader.cpp).
    bool NextTag(Tag &tag);
    bool NextAudioTag(Tag &tag);
    void ReadScript(const Tag &tag);
    Content MostAudio();
    bool SkipTag(const Tag &tag);

    int fd_;
    std::string path_;
    bool seekable_ = false;
    std::uint64_t fileSize_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_; // not zeroed: a short input touches little of it
    std::size_t begin_ = 0, end_ = 0;
    std::uint64_t bufferAt_ = 0; // file offset of buffer_[0]
    bool eof_ = false;
    // The first reads are small: a probe that hands the input on touches
    // little memory; a copy soon reads whole buffers.
    std::size_t readSize_ = 64 * 1024;
    UniqueFd headFd_; // copy of what a pipe delivered, while probing

    bool haveTag_ = false; // Probe stopped at `tag_`
    Tag tag_;
    std::uint64_t payloadLeft_ = 0;

    double duration_ = 0; // from the file's metadata; 0 when unknown
    bool cutShort_ = false;
    bool damaged_ = false;
};

} // namespace mirvex
