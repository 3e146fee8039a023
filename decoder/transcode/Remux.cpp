#include "Remux.h"

#include "Failure.h"
#include "Mp3Frame.h"

namespace mirvex {

void Remux(Input &input, Mp3Sink &sink)
{
    AVStream *in = input.Audio();
    AVStream *out = sink.AddStream();
    Check(avcodec_parameters_copy(out->codecpar, in->codecpar), "cannot copy the audio stream");
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    sink.Begin();

    PacketPtr pkt = NewPacket();
    while (input.Read(pkt.get())) {
        // Only whole frames go out: a damaged input may hand over a cut frame
        // or something else altogether under the MP3 label.
        const auto frame = pkt->size >= 4 ? ParseMp3Header(pkt->data) : std::nullopt;
        if (!frame || pkt->size < frame->frameBytes)
            continue;
        // The muxer may have chosen its own time base in Begin.
        av_packet_rescale_ts(pkt.get(), in->time_base, out->time_base);
        sink.Write(pkt.get());
    }
    sink.End();
}

} // namespace mirvex
