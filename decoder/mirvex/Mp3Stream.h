#pragma once
// Cuts the MP3 data of a stream copy into whole frames, whatever way it was
// spread over the container's records, and hands each frame to the file.
// Bytes that are no frame of the stream are left out.
#include "Mp3File.h"
#include "Mp3Frame.h"

#include <cstdint>
#include <optional>

namespace mirvex {

class Mp3Stream {
public:
    explicit Mp3Stream(Mp3File &file)
        : file_(file)
    {
    }

    void Feed(const std::uint8_t *data, std::size_t size);

    // At the end of the data: true when a frame was left unfinished.
    bool Unfinished() const { return pendingSize_ > 0; }

    // Bytes left out because they were no frame of the stream.
    std::uint64_t Skipped() const { return skipped_; }

private:
    // The frame header at `p`, when it may belong to this stream.
    std::optional<Mp3Header> Check(const std::uint8_t *p) const;
    void Emit(const std::uint8_t *frame, const Mp3Header &header);

    Mp3File &file_;
    std::optional<Mp3Header> stream_; // set by the first frame
    // A frame begun in one piece of data and completed in the next.
    std::uint8_t pending_[2048];
    std::size_t pendingSize_ = 0;
    std::uint64_t skipped_ = 0;
};

} // namespace mirvex
