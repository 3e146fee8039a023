#include "Input.h"

#include "Failure.h"

#include <cstdio>

namespace mirvex {

namespace {

std::string Clock(double seconds)
{
    const long long centis = static_cast<long long>(seconds * 100 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", centis / 360000, centis / 6000 % 60,
                  centis / 100 % 60, centis % 100);
    return text;
}

} // namespace

Input::Input(const std::string &path) : path_(path)
{
    AVDictionary *options = nullptr;
    // Local files only: no network, no pipes, whatever the input refers to.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // "file:" keeps a path with a colon or a leading dash from being read as
    // a protocol or as standard input.
    const int rc = avformat_open_input(&format_, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        throw Failure("cannot read input " + Quoted(path) + ": " + AvError(rc));

    try {
        Probe();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        avformat_close_input(&format_);
        throw;
    }
}

void Input::Probe()
{
    // The video's frame rate is of no use here; guessing it would mean
    // reading and decoding megabytes of video before the first audio packet.
    format_->fps_probe_size = 0;
    const int found = avformat_find_stream_info(format_, nullptr);
    if (found < 0)
        throw Failure("cannot read input " + Quoted(path_) + ": " + AvError(found));

    const int best = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0)
        throw Failure("input " + Quoted(path_) + " has no audio stream");
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != best)
            format_->streams[i]->discard = AVDISCARD_ALL;
    audio_ = format_->streams[best];
}

Input::~Input() { avformat_close_input(&format_); }

bool Input::Read(AVPacket *pkt)
{
    for (;;) {
        av_packet_unref(pkt);
        const int rc = av_read_frame(format_, pkt);
        if (rc == AVERROR_EOF)
            return false;
        if (rc < 0) {
            readError_ = rc;
            return false;
        }
        if (pkt->stream_index == audio_->index)
            return true;
    }
}

std::string Input::CutShortNote(double audioSeconds) const
{
    if (readError_ < 0)
        return "input " + Quoted(path_) + " is damaged after " + Clock(audioSeconds) + " (" + AvError(readError_) +
               "); converted what could be read";
    // The container's own duration tells whether the audio ran to its end.
    if (format_->duration > 0) {
        const double whole = static_cast<double>(format_->duration) / AV_TIME_BASE;
        if (audioSeconds < whole - 0.5)
            return "input " + Quoted(path_) + " is cut short: audio up to " + Clock(audioSeconds) + " of " +
                   Clock(whole) + "; converted what could be read";
    }
    return {};
}

} // namespace mirvex
