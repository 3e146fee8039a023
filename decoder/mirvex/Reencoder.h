#pragma once
// Frames of a second MP3 stream met inside the one being copied (two files
// joined into one, say), decoded and encoded again in the copied stream's
// form: one MP3 file has one rate and one channel layout, and the audio of
// the second stream keeps its place in time.
#include "LameEncoder.h"
#include "Mp3Frame.h"

#include <cstdint>
#include <vector>

struct hip_global_struct;

namespace mirvex {

class Reencoder {
public:
    // `target`: a frame of the copied stream; `source`: one of the other.
    // Throws Failure when LAME does not take that form.
    Reencoder(const Mp3Header &target, const Mp3Header &source);
    ~Reencoder();
    Reencoder(const Reencoder &) = delete;
    Reencoder &operator=(const Reencoder &) = delete;

    // Decodes one whole frame of the other stream and encodes its samples.
    void Add(const std::uint8_t *frame, std::size_t size);
    // Encodes what is left.
    void Finish();

    // The encoded frames so far; the caller clears it once taken.
    std::vector<std::uint8_t> &Output() { return encoder_.Output(); }

private:
    void Encode(int count);

    hip_global_struct *hip_ = nullptr;
    LameEncoder encoder_;
    int sourceChannels_;
    std::vector<std::uint8_t> frame_; // hip takes its input as writable
    std::vector<short> left_, right_;
    std::vector<float> samples_;
};

} // namespace mirvex
