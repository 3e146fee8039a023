#pragma once
// The MP3 file of a stream copy or an encoding: an ID3v2.3 tag that holds only the title,
// an Info (or Xing) frame that tells players the length, then the frames as
// they came. The layout of tag and Info frame is the one FFmpeg's MP3 muxer
// writes in its bit-exact mode, which is what this program wrote before it
// copied MP3 on its own. Frames go out through one large buffer.
#include "Mp3Frame.h"
#include "Progress.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirvex {

class Mp3File {
public:
    // `fd`: an empty file open for writing; `outputPath` names the title
    // and the messages.
    Mp3File(int fd, std::string outputPath, Progress &progress);

    // Appends one whole frame described by `header`.
    void Add(const std::uint8_t *frame, std::size_t size, const Mp3Header &header);

    // Shows progress now and then; cheap enough to call for every piece.
    void Tick() { progress_.Update(Bytes(), Seconds()); }

    // For an encoded stream: the encoder's silence before and after the
    // audio, in samples, for players that leave it out (LAME tag).
    void SetEncoderGap(int delay, int padding)
    {
        delay_ = delay;
        padding_ = padding;
    }

    // Writes what is left and completes the Info frame. Throws Failure when
    // too few frames came (TooLittleAudio), or on a write error.
    void Finish();

    double Seconds() const { return rate_ > 0 ? static_cast<double>(samples_) / rate_ : 0.0; }
    std::int64_t Bytes() const { return written_ + static_cast<std::int64_t>(used_); }

private:
    void Start(const Mp3Header &first);
    void Flush();
    void Fail(int err) const;

    int fd_;
    std::string path_;
    Progress &progress_;
    std::unique_ptr<std::uint8_t[]> buffer_; // not zeroed: a short output touches little of it
    std::size_t used_ = 0;
    std::int64_t written_ = 0; // bytes already in the file

    std::int64_t samples_ = 0;
    std::int64_t count_ = 0; // frames
    int rate_ = 0;

    // The Info frame and what it sums up, kept the way FFmpeg keeps them.
    static constexpr int kBags = 400;
    std::vector<std::uint8_t> info_; // empty when no Info frame fits
    std::int64_t infoAt_ = 0; // its offset in the file
    int infoTag_ = 0; // offset of "Info" in the frame
    std::uint32_t frames_ = 0;
    std::uint32_t size_ = 0; // Info frame and audio frames, in bytes
    std::uint32_t want_ = 1, seen_ = 0, pos_ = 0;
    std::array<std::uint64_t, kBags> bag_{};
    int firstBitRate_ = 0;
    bool variable_ = false;
    std::uint16_t crc_ = 0;
    int delay_ = 0, padding_ = 0;
};

// The ID3v2.3 tag for an output path: the title alone, or no frame at all
// when the title is empty or not UTF-8.
std::vector<std::uint8_t> Id3Tag(const std::string &outputPath);

} // namespace mirvex
