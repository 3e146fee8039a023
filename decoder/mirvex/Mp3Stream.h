#pragma once
// Cuts the MP3 data of a stream copy into whole frames, whatever way it was
// spread over the container's records, and hands each frame to the file.
// Bytes that are no frame of the stream are left out. A run of frames of
// another stream (a second file joined on, say) is encoded again into the
// first stream's form, so its audio keeps its place.
#include "Mp3File.h"
#include "Mp3Frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mirvex {

class Reencoder;

class Mp3Stream {
public:
    explicit Mp3Stream(Mp3File &file);
    ~Mp3Stream();
    Mp3Stream(const Mp3Stream &) = delete;
    Mp3Stream &operator=(const Mp3Stream &) = delete;

    void Feed(const std::uint8_t *data, std::size_t size);
    // At the end of the data: settles what waited for more of it.
    void End();

    // At the end of the data: true when a frame was left unfinished.
    bool Unfinished() const { return pendingSize_ > 0; }

    // At the end of the data: true when bytes were left out as no frame of
    // the stream, a frame was left unfinished, or frames of another stream
    // were encoded again.
    bool Damaged() const { return skipped_ > 0 || Unfinished() || reencoded_ > 0; }

private:
    // Takes the frames in `p` that can be judged; returns the bytes taken.
    std::size_t Scan(const std::uint8_t *p, std::size_t n, bool end);
    void Emit(const std::uint8_t *frame, const Mp3Header &header);
    void Other(const std::uint8_t *frame, const Mp3Header &header);
    void EndOther();
    void TakeEncoded();

    Mp3File &file_;
    std::optional<Mp3Header> stream_; // set by the first frame
    // The data's last bytes, not yet judged: a frame begun, or one of
    // another stream waiting to see what follows it.
    std::uint8_t pending_[4096];
    std::size_t pendingSize_ = 0;
    std::uint64_t skipped_ = 0;

    // The run of another stream now going on.
    std::optional<Mp3Header> other_;
    std::vector<std::uint8_t> held_; // its first frames, until the run is long enough
    int heldFrames_ = 0;
    bool unencodable_ = false;
    std::unique_ptr<Reencoder> reencoder_;
    std::vector<std::uint8_t> encoded_; // its output not yet cut into frames
    std::uint64_t reencoded_ = 0;
};

} // namespace mirvex
