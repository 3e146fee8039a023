#include "Remux.h"

#include "Failure.h"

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
        // The muxer may have chosen its own time base in Begin.
        av_packet_rescale_ts(pkt.get(), in->time_base, out->time_base);
        sink.Write(pkt.get());
    }
    sink.End();
}

} // namespace mirvex
