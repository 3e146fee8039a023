#include "Remux.h"

#include "Failure.h"
#include "Mp3Frame.h"
#include "Transcode.h"

#include <memory>
#include <optional>
#include <vector>

namespace mirvex {

void Remux(Input &input, Mp3Sink &sink)
{
    AVStream *in = input.Audio();
    AVStream *out = sink.AddStream();
    Check(avcodec_parameters_copy(out->codecpar, in->codecpar), "cannot copy the audio stream");
    out->codecpar->codec_tag = 0;
    out->time_base = in->time_base;
    sink.Begin();

    std::optional<Mp3Header> form; // the first frame's
    // The run of another form now going on: its first frames while it is
    // too short to count, then what encodes it again.
    Mp3Header other;
    std::vector<PacketPtr> held;
    std::unique_ptr<Mp3Reform> reform;
    const auto running = [&] { return reform || !held.empty(); };
    std::int64_t end = 0; // where the last packet written ends, in the stream's time base
    const auto endOther = [&] {
        if (reform)
            reform->Finish();
        reform.reset();
        held.clear();
    };

    PacketPtr pkt = NewPacket();
    while (input.Read(pkt.get())) {
        // Only whole frames go out: a damaged input may hand over a cut frame
        // or something else altogether under the MP3 label.
        const auto frame = pkt->size >= 4 ? ParseMp3Header(pkt->data) : std::nullopt;
        if (!frame || pkt->size < frame->frameBytes)
            continue;
        // The muxer may have chosen its own time base in Begin.
        av_packet_rescale_ts(pkt.get(), in->time_base, out->time_base);
        if (!form)
            form = *frame;
        if (form->SameStream(*frame)) {
            endOther();
            if (pkt->pts != AV_NOPTS_VALUE)
                end = pkt->pts + pkt->duration;
            sink.Write(pkt.get());
            continue;
        }
        if (running() && !other.SameStream(*frame))
            endOther();
        if (!running())
            other = *frame;
        if (reform) {
            reform->Add(pkt.get());
            continue;
        }
        held.emplace_back(av_packet_clone(pkt.get()));
        if (!held.back())
            throw Failure("out of memory");
        if (held.size() < static_cast<std::size_t>(kOtherStreamRun))
            continue;
        const std::int64_t start = av_rescale_q(end, out->time_base, AVRational{1, form->sampleRate});
        reform = std::make_unique<Mp3Reform>(sink, out, *form, start);
        for (const PacketPtr &p : held)
            reform->Add(p.get());
        held.clear();
    }
    endOther();
    sink.End();
}

} // namespace mirvex
