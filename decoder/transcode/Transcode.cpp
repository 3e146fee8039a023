/*
 * Decodes audio and encodes it again as MP3, all on the calling thread. Decoded frames pass
 * through a resampler into a FIFO, which is cut into chunks of the encoder's frame size, and the
 * resulting packets go to the sink. Transcode creates the encoder from the first decoded frame and
 * lets it begin the sink's stream; Mp3Reform puts an MP3 decoder before the same encoder and adds
 * to a stream already begun. Both have to flush at the end, since decoder, resampler, FIFO and
 * encoder can each hold samples back.
 */
#include "Transcode.h"

#include "Failure.h"
#include "FullScale.h"
#include "Mp3Frame.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace mirvex {

namespace {

// What the encoder makes: rate, channels (1 or 2) and bit rate.
struct Mp3Form {
    int rate = 0;
    int channels = 0;
    std::int64_t bitRate = 0;
};

// The encoder and everything between it and the decoder.
class Mp3Encoder {
public:
    // Starts the sink's one stream in the form `first` asks for.
    Mp3Encoder(const AVFrame &first, Mp3Sink &sink);
    // Adds to `stream`, which the sink has begun, from `startPts` on (in
    // samples at the form's rate).
    Mp3Encoder(const Mp3Form &form, Mp3Sink &sink, AVStream *stream, std::int64_t startPts);
    // The layout is a plain C struct that can own a channel map, so it needs freeing by hand,
    // unlike the other members.
    ~Mp3Encoder() { av_channel_layout_uninit(&inLayout_); }
    Mp3Encoder(const Mp3Encoder &) = delete;
    Mp3Encoder &operator=(const Mp3Encoder &) = delete;
    // Adds decoded samples of any format, rate or layout.
    void Add(const AVFrame &frame);
    // Encodes what is left, then drains the encoder.
    void Flush();

private:
    // Null `data` with a `count` of 0 drains what the resampler holds back.
    void Resample(const uint8_t **data, int count);
    void Configure(const AVFrame &frame);
    void EncodeFifo(bool all);
    void Send(AVFrame *frame);

    Mp3Sink &sink_;
    // Not owned; it belongs to the sink's muxer.
    AVStream *stream_ = nullptr;
    CodecPtr codec_;
    SwrPtr swr_;
    FifoPtr fifo_;
    FramePtr scratch_; // resampler output
    FramePtr chunk_; // one encoder frame
    PacketPtr packet_;
    // The input format the resampler is set up for.
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    // Counted in samples at the encoder's rate from what was sent, not taken from input
    // timestamps, so a gap in the input leaves no gap in the output.
    std::int64_t nextPts_ = 0;
};

// The caller must uninit the result. A frame that states only a channel count gets the default
// layout for it, and one without a count is taken as mono.
AVChannelLayout LayoutOf(const AVFrame &frame)
{
    AVChannelLayout layout{};
    if (frame.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame.ch_layout.nb_channels > 0)
        av_channel_layout_copy(&layout, &frame.ch_layout);
    else
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 1);
    return layout;
}

// Float samples are brought to full scale (see FullScale); integer ones
// cannot leave their range.
void ClipToFullScale(AVFrame &frame, int count)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    if (format != AV_SAMPLE_FMT_FLT && format != AV_SAMPLE_FMT_FLTP)
        return;
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame.ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    // Interleaved channels share one plane: 1152 stereo samples are 2304 floats in a single plane,
    // or 1152 in each of two when planar.
    const int perPlane = planar ? count : count * channels;
    for (int p = 0; p < planes; ++p) {
        auto *x = reinterpret_cast<float *>(frame.extended_data[p]);
        int i = 0;
#if defined(__SSE2__)
        // Four at a time: it runs over every sample of the input.
        const __m128 high = _mm_set1_ps(1.0f), low = _mm_set1_ps(-1.0f);
        // Takes whole groups of four only: of 1154 floats it handles 1152 and leaves two to the
        // loop below.
        for (; i + 4 <= perPlane; i += 4) {
            __m128 v = _mm_loadu_ps(x + i);
            // Has to come before the clamp: _mm_min_ps returns its second operand when one is NaN,
            // so an unmasked NaN would come out as 1.0, a full-scale click.
            v = _mm_and_ps(v, _mm_cmpeq_ps(v, v)); // NaN becomes 0
            _mm_storeu_ps(x + i, _mm_max_ps(_mm_min_ps(v, high), low));
        }
#endif
        for (; i < perPlane; ++i)
            x[i] = FullScale(x[i]);
    }
}

// Anything but mono becomes stereo, so a 5.1 source gives 2 channels and the resampler mixes it
// down.
Mp3Form FormFor(const AVFrame &first)
{
    AVChannelLayout source = LayoutOf(first);
    const int channels = source.nb_channels == 1 ? 1 : 2;
    av_channel_layout_uninit(&source);
    return {NearestMp3Rate(first.sample_rate), channels, kEncodedBitRate};
}

// The null stream tells the other constructor to add and begin the sink's stream itself.
Mp3Encoder::Mp3Encoder(const AVFrame &first, Mp3Sink &sink)
    : Mp3Encoder(FormFor(first), sink, nullptr, 0)
{
}

Mp3Encoder::Mp3Encoder(const Mp3Form &form, Mp3Sink &sink, AVStream *stream, std::int64_t startPts)
    : sink_(sink)
    , packet_(NewPacket())
    , nextPts_(startPts)
{
    const AVCodec *encoder = avcodec_find_encoder_by_name("libmp3lame");
    if (!encoder)
        throw Failure("the LAME MP3 encoder is not available");
    codec_.reset(avcodec_alloc_context3(encoder));
    if (!codec_)
        throw Failure("out of memory");

    av_channel_layout_default(&codec_->ch_layout, form.channels);
    codec_->sample_rate = form.rate;
    // The encoder's first listed format is only the fallback; planar float wins wherever it stands
    // in the list.
    codec_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat *f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP)
            codec_->sample_fmt = *f;
    codec_->bit_rate = form.bitRate;
    codec_->time_base = AVRational{1, codec_->sample_rate};
    codec_->thread_count = 1; // the sandbox lets no thread start
    Check(avcodec_open2(codec_.get(), encoder, nullptr), "cannot start the MP3 encoder");

    if (stream) {
        stream_ = stream;
    } else {
        // The stream's parameters come from the opened codec and must be in place before Begin.
        stream_ = sink_.AddStream();
        Check(avcodec_parameters_from_context(stream_->codecpar, codec_.get()),
              "cannot start the MP3 encoder");
        stream_->time_base = codec_->time_base;
        sink_.Begin();
    }

    // Must follow avcodec_open2, which sets frame_size. Four frames is only the starting room, as
    // av_audio_fifo_write enlarges the FIFO when needed.
    fifo_.reset(
        av_audio_fifo_alloc(codec_->sample_fmt, codec_->ch_layout.nb_channels, 4 * codec_->frame_size));
    scratch_ = NewFrame();
    chunk_ = NewFrame();
    if (!fifo_)
        throw Failure("out of memory");
}

// Keeps the resampler while format, rate and layout stay the same. When a source goes from 44100
// to 48000 Hz midway, the old resampler is drained into the FIFO first and a new one carries on
// behind it, so the samples stay in order.
void Mp3Encoder::Configure(const AVFrame &frame)
{
    AVChannelLayout layout = LayoutOf(frame);
    const bool same = swr_ && frame.format == inFormat_ && frame.sample_rate == inRate_
                      && av_channel_layout_compare(&layout, &inLayout_) == 0;
    if (same) {
        av_channel_layout_uninit(&layout);
        return;
    }
    if (swr_)
        Resample(nullptr, 0); // what the old set-up still holds
    av_channel_layout_uninit(&inLayout_);
    // Moves the layout, with any channel map it owns, into the member; `layout` must not be
    // uninitialised after this.
    inLayout_ = layout;
    inFormat_ = frame.format;
    inRate_ = frame.sample_rate;

    SwrContext *swr = nullptr;
    Check(swr_alloc_set_opts2(&swr, &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate, &inLayout_,
                              static_cast<AVSampleFormat>(inFormat_), inRate_, 0, nullptr),
          "cannot convert the audio");
    // Owned before swr_init runs, so a failure there still frees it.
    swr_.reset(swr);
    Check(swr_init(swr), "cannot convert the audio");
}

// Converts into scratch_, clips, appends to the FIFO and at once encodes each full chunk, so less
// than one encoder frame is left waiting.
void Mp3Encoder::Resample(const uint8_t **data, int count)
{
    // An upper bound that counts samples buffered by earlier calls; the true number is what
    // swr_convert returns.
    const int room = swr_get_out_samples(swr_.get(), count);
    if (room <= 0)
        return;
    // The buffer is reused and only grows. Its nb_samples is therefore the capacity, and `made`
    // says how much of it is valid.
    if (scratch_->nb_samples < room) {
        av_frame_unref(scratch_.get());
        scratch_->format = codec_->sample_fmt;
        Check(av_channel_layout_copy(&scratch_->ch_layout, &codec_->ch_layout), "out of memory");
        scratch_->nb_samples = room;
        Check(av_frame_get_buffer(scratch_.get(), 0), "out of memory");
    }
    const int made = swr_convert(swr_.get(), scratch_->extended_data, scratch_->nb_samples, data, count);
    Check(made, "cannot convert the audio");
    // Clipping follows the conversion because resampling and mixing down can overshoot full scale
    // even when the source stays within it.
    ClipToFullScale(*scratch_, made);
    if (made > 0
        && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void **>(scratch_->extended_data), made) < made)
        throw Failure("out of memory");
    EncodeFifo(false);
}

void Mp3Encoder::Add(const AVFrame &frame)
{
    // A frame without a rate could not set up the resampler.
    if (frame.nb_samples <= 0 || frame.sample_rate <= 0)
        return;
    Configure(frame);
    Resample(const_cast<const uint8_t **>(frame.extended_data), frame.nb_samples);
}

// With 3000 samples waiting and a frame size of 1152, two chunks go out and 696 samples stay for
// later; with `all` they go out as a short third chunk. Only the last frame given to the encoder
// may be short, so `all` is for Flush alone.
void Mp3Encoder::EncodeFifo(bool all)
{
    const int size = codec_->frame_size;
    while (av_audio_fifo_size(fifo_.get()) >= size || (all && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int count = std::min(size, av_audio_fifo_size(fifo_.get()));
        // Each chunk gets a new buffer, since the encoder may still hold a reference to the one
        // sent before.
        av_frame_unref(chunk_.get());
        chunk_->format = codec_->sample_fmt;
        Check(av_channel_layout_copy(&chunk_->ch_layout, &codec_->ch_layout), "out of memory");
        chunk_->sample_rate = codec_->sample_rate;
        chunk_->nb_samples = count;
        Check(av_frame_get_buffer(chunk_.get(), 0), "out of memory");
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void **>(chunk_->data), count) < count)
            throw Failure("cannot convert the audio");
        chunk_->pts = nextPts_;
        nextPts_ += count;
        Send(chunk_.get());
    }
}

// A null frame starts the encoder's drain. Packets are taken until it asks for more input or
// reports its end, so it is ready for the next frame.
void Mp3Encoder::Send(AVFrame *frame)
{
    Check(avcodec_send_frame(codec_.get(), frame), "cannot encode MP3");
    for (;;) {
        const int rc = avcodec_receive_packet(codec_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        Check(rc, "cannot encode MP3");
        // The muxer may have replaced the stream's time base in Begin, so the two can differ.
        av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
        sink_.Write(packet_.get());
    }
}

// The order follows the data: the resampler's rest goes into the FIFO, the FIFO's into the
// encoder. After the null frame the encoder takes no more, so Add must not follow.
void Mp3Encoder::Flush()
{
    if (swr_)
        Resample(nullptr, 0);
    EncodeFifo(true);
    Send(nullptr);
}

} // namespace

void Transcode(Input &input, Mp3Sink &sink)
{
    AVStream *in = input.Audio();
    const AVCodec *decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder)
        throw Failure(std::string("cannot decode audio of type ") + avcodec_get_name(in->codecpar->codec_id));
    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec)
        throw Failure("out of memory");
    Check(avcodec_parameters_to_context(codec.get(), in->codecpar), "cannot decode the audio");
    codec->pkt_timebase = in->time_base;
    // Frame and slice threads would need new threads, which the sandbox refuses.
    codec->thread_count = 1;
    Check(avcodec_open2(codec.get(), decoder, nullptr), "cannot decode the audio");

    // The encoder starts with the first decoded frame, which is the first
    // sure word on rate and channels.
    std::unique_ptr<Mp3Encoder> encoder;
    PacketPtr pkt = NewPacket();
    FramePtr frame = NewFrame();
    // One packet can give several frames or none, so this takes all that are ready.
    const auto drain = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc == AVERROR(ENOMEM))
                throw Failure("out of memory");
            if (rc < 0)
                return; // a damaged packet: skipped, as FFmpeg does
            if (!encoder)
                encoder = std::make_unique<Mp3Encoder>(*frame, sink);
            encoder->Add(*frame);
            av_frame_unref(frame.get());
        }
    };

    bool more = true;
    // The body runs once more after Read returns false: that pass sends the null packet, which
    // makes the decoder release the frames it still holds. A read error midway ends the same way,
    // keeping what was decoded.
    while (more) {
        more = input.Read(pkt.get());
        const int rc = avcodec_send_packet(codec.get(), more ? pkt.get() : nullptr);
        if (rc == AVERROR(ENOMEM))
            throw Failure("out of memory");
        // Other errors mean a damaged packet, which is skipped.
        drain();
    }
    // Without an encoder no frame was ever decoded and the sink was never begun; End then throws,
    // as no audio was written.
    if (encoder)
        encoder->Flush();
    sink.End();
}

// Holds the Mp3Encoder out of the header, which cannot name a class from an unnamed namespace.
struct Mp3Reform::Work {
    CodecPtr decoder;
    std::unique_ptr<Mp3Encoder> encoder;
    FramePtr frame = NewFrame();
};

// `startPts` counts samples at the rate of `form`: a run that begins after 10 s of 44100 Hz audio
// starts at 441000.
Mp3Reform::Mp3Reform(Mp3Sink &sink, AVStream *stream, const Mp3Header &form, std::int64_t startPts)
    : work_(std::make_unique<Work>())
{
    const AVCodec *decoder = avcodec_find_decoder(AV_CODEC_ID_MP3);
    if (!decoder)
        throw Failure("cannot decode audio of type mp3");
    work_->decoder.reset(avcodec_alloc_context3(decoder));
    if (!work_->decoder)
        throw Failure("out of memory");
    work_->decoder->thread_count = 1;
    // Opened without stream parameters, since MP3 frames state their rate and channels in their
    // own headers.
    Check(avcodec_open2(work_->decoder.get(), decoder, nullptr), "cannot decode the audio");
    work_->encoder = std::make_unique<Mp3Encoder>(Mp3Form{form.sampleRate, form.channels, form.bitRate}, sink,
                                                  stream, startPts);
}

// Work is complete only from here on, and deleting it requires that.
Mp3Reform::~Mp3Reform() = default;

// A null `pkt` drains the decoder, which Finish relies on; no packet can be added after that.
void Mp3Reform::Add(const AVPacket *pkt)
{
    AVCodecContext *decoder = work_->decoder.get();
    const int rc = avcodec_send_packet(decoder, pkt);
    if (rc == AVERROR(ENOMEM))
        throw Failure("out of memory");
    // Other errors mean a damaged frame, which is skipped.
    while (avcodec_receive_frame(decoder, work_->frame.get()) >= 0) {
        work_->encoder->Add(*work_->frame);
        av_frame_unref(work_->frame.get());
    }
}

// The decoder is emptied first, because its last frames still have to pass through the encoder.
// The sink stays open for the packets that follow the run.
void Mp3Reform::Finish()
{
    Add(nullptr);
    work_->encoder->Flush();
}

} // namespace mirvex
