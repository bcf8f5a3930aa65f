/*
 * Trial-runs an export job's encoder and muxer through ffmpeg's libraries to learn whether the
 * job's video can be written. The constructor settles the mode and options once; refusal() then
 * picks a format and an encoder and calls tryWrite() for one pixel format after another, which
 * opens the encoder and passes it to tryMux(). There the header, and for intra-only video one
 * frame, go into a memory buffer. Outcomes travel back up, and a reason is given only when every
 * candidate was Refused: Undecided stays as silent as Writable.
 */
#include "videomodecheck.h"

#include "ffmpegerrors.h"
#include "logger.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <Mlt.h>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/samplefmt.h>
#include <libavutil/pixdesc.h>
}

namespace {

bool isHardware(const AVCodec* codec)
{
    static const char* const suffixes[] = {"_vaapi", "_nvenc", "_qsv", "_amf", "_videotoolbox", "_v4l2m2m",
                                           "_mf", "_omx", "_vulkan", "_cuvid"};
    // The capability flag is not enough by itself, so the name decides too: "h264_nvenc" counts as
    // hardware by its ending.
    if (codec->capabilities & AV_CODEC_CAP_HARDWARE)
        return true;
    const QByteArray name(codec->name);
    for (const char* suffix : suffixes)
        if (name.endsWith(suffix))
            return true;
    return false;
}

// The muxer may open files of its own (segments, playlists): the check writes none.
int refuseOpen(AVFormatContext* context, AVIOContext**, const char*, int, AVDictionary**)
{
    *static_cast<bool*>(context->opaque) = true;
    // The error makes the muxer's own call fail, while the flag set above lets tryMux() tell this
    // failure from a real refusal.
    return AVERROR(EPERM);
}

// These deleters let each early return free its ffmpeg object. The free functions take the
// pointer's address and null it, which here touches only the local copy.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Every frame stands alone: one is cheap to encode and shows what the muxer makes of a packet.
bool isIntraOnly(const AVCodecContext* c)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(c->codec_id);
    // The descriptor may be null for an unknown codec id; then the GOP size alone decides.
    return c->gop_size <= 1 || (descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY));
}

} // namespace

VideoModeCheck::VideoModeCheck(const QDomElement& consumer, Mlt::Profile& profile, const QString& target)
    : m_target(target)
    , m_width(profile.width())
    , m_height(profile.height())
    , m_rateNum(profile.frame_rate_num())
    , m_rateDen(profile.frame_rate_den())
    , m_sarNum(profile.sample_aspect_num())
    , m_sarDen(profile.sample_aspect_den())
    , m_progressive(profile.progressive())
{
    // Every attribute of the consumer is kept by name, so later lookups and applyOptions() see the
    // job's settings unfiltered.
    const QDomNamedNodeMap attributes = consumer.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        m_options.insert(attribute.name(), attribute.value());
    }
    // What the avformat consumer reads over the profile's mode.
    m_width = m_options.value("width", QString::number(m_width)).toInt();
    // Text that is no number becomes 0, and refusal() gives no verdict on such a size.
    m_height = m_options.value("height", QString::number(m_height)).toInt();
    if (m_options.contains("s"))
        av_parse_video_size(&m_width, &m_height, m_options.value("s").toUtf8().constData());
    // The pair of frame_rate_num and frame_rate_den wins over "r", and one of the pair without the
    // other is ignored.
    AVRational rate {m_rateNum, m_rateDen};
    if (m_options.contains("frame_rate_num") && m_options.contains("frame_rate_den"))
        rate = {m_options.value("frame_rate_num").toInt(), m_options.value("frame_rate_den").toInt()};
    else if (m_options.contains("r"))
        av_parse_video_rate(&rate, m_options.value("r").toUtf8().constData());
    m_rateNum = rate.num;
    // Keeps the division in modeText() defined; a numerator of 0 or less is left for refusal() to
    // turn away.
    m_rateDen = rate.den > 0 ? rate.den : 1;
    // "aspect" is the shape of the whole picture, while the encoder wants that of a pixel. For
    // 1440×1080 and an aspect of 1.7777777778, the value is 1.7777777778 * 1080 / 1440 = 1.3333,
    // stored as 4:3.
    if (m_options.contains("aspect") && m_width > 0) {
        const AVRational sar = av_d2q(m_options.value("aspect").toDouble() * m_height / m_width, 255);
        m_sarNum = sar.num;
        m_sarDen = sar.den;
    }
    if (m_options.contains("progressive"))
        m_progressive = m_options.value("progressive").toInt() != 0;
    m_topFieldFirst = m_options.value("top_field_first", "1").toInt() != 0;
    m_channels = qMax(1, m_options.value("channels", "2").toInt());
    // At least 1, because the rate becomes the denominator of the sound time base in addSound().
    m_sampleRate = qMax(1, m_options.value("ar", "48000").toInt());
}

QString VideoModeCheck::modeText() const
{
    // Five significant digits keep the fractional rates apart from the whole ones: 30000/1001
    // reads "29.97" and 24000/1001 reads "23.976".
    const double fps = double(m_rateNum) / m_rateDen;
    QString text = QStringLiteral("%1×%2, %3 fps").arg(m_width).arg(m_height).arg(QString::number(fps, 'g', 5));
    if (!m_progressive)
        text += QStringLiteral(", interlaced");
    if (!isOn("an") && !isOn("audio_off"))
        text += QStringLiteral("; sound %1 ch, %2 Hz").arg(m_channels).arg(m_sampleRate);
    return text;
}

QString VideoModeCheck::message() const
{
    const QString reason = refusal();
    if (reason.isEmpty())
        return reason;
    // Both texts go into one arg() call, so a percent sign followed by a digit in ffmpeg's reason
    // is not taken for a placeholder.
    return QCoreApplication::translate("VideoModeCheck",
                                       "This preset cannot be written from the project's video mode (%1): %2")
        .arg(modeText(), reason);
}

bool VideoModeCheck::isOn(const char* name) const
{
    // A missing option reads as an empty string, hence 0 and off; so does any text that is not a
    // number.
    return m_options.value(name).toInt() != 0;
}

QString VideoModeCheck::refusal() const
{
    // An empty string means "no objection", so a job without video, or with a mode that makes no
    // sense, passes here without a trial.
    if (isOn("vn") || isOn("video_off") || m_width <= 0 || m_height <= 0 || m_rateNum <= 0)
        return QString();
    // A first pass would write its statistics now, a second reads those not yet written.
    if (m_options.value("x265-params").contains("pass=") || m_options.value("x264-params").contains("pass="))
        return QString();
    const QByteArray name = m_options.value("f").toUtf8();
    // The job's "f" names the format; without it the file name of the target decides.
    const AVOutputFormat* format = av_guess_format(name.isEmpty() ? nullptr : name.constData(),
                                                   m_target.toUtf8().constData(), nullptr);
    if (!format)
        return QString();
    const QByteArray codecName = m_options.value("vcodec").toUtf8();
    // Without a "vcodec" the format's default video encoder is tried.
    const AVCodec* codec = codecName.isEmpty() ? avcodec_find_encoder(format->video_codec)
                                               : avcodec_find_encoder_by_name(codecName.constData());
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO || isHardware(codec))
        return QString();
    const QList<int> candidates = pixelFormats(codec);
    if (candidates.isEmpty())
        return QString();
    // Must exist before the first trial, whose messages give the reason.
    FfmpegErrors errors;
    // Undecided ends the check as Writable does: a trial that could not be carried out must not
    // block an export.
    if (tryWrite(codec, format, candidates.first()) != Outcome::Refused)
        return QString();
    // The reason is the one of the consumer's likely choice; the others only confirm it.
    const QStringList lines = errors.lines();
    for (int i = 1; i < candidates.size(); ++i)
        if (tryWrite(codec, format, candidates.at(i)) != Outcome::Refused)
            return QString();
    LOG_WARNING() << "the video of" << m_target << "cannot be written at" << modeText() << lines;
    // At most two lines reach the user; with none collected, the encoder's name stands in.
    return lines.isEmpty() ? QStringLiteral("%1 refuses it").arg(QString::fromUtf8(codec->name))
                           : lines.mid(0, 2).join(' ');
}

// Without a pixel format in the job the consumer's choice is not known here: any the
// encoder takes that writes will do, 4:2:0 first.
QList<int> VideoModeCheck::pixelFormats(const AVCodec* codec) const
{
    if (m_options.contains("pix_fmt")) {
        const int given = av_get_pix_fmt(m_options.value("pix_fmt").toUtf8().constData());
        // A name ffmpeg does not know gives an empty list, which refusal() treats as undecidable.
        return given == AV_PIX_FMT_NONE ? QList<int>() : QList<int> {given};
    }
    QList<int> formats;
    // The encoder's list ends with AV_PIX_FMT_NONE and may be null when the encoder states no
    // formats.
    for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        formats << *f;
    // The test also edits the list: removeAll() takes 4:2:0 out so it can go back in at the front.
    // {yuv422p, yuv420p} becomes {yuv420p, yuv422p}, an empty list becomes {yuv420p}, and a list
    // without 4:2:0 keeps its order.
    if (formats.isEmpty() || formats.removeAll(AV_PIX_FMT_YUV420P) > 0)
        formats.prepend(AV_PIX_FMT_YUV420P);
    return formats;
}

// One full trial with a fresh encoder context, so nothing carries over from one pixel format to
// the next.
VideoModeCheck::Outcome VideoModeCheck::tryWrite(const AVCodec* codec, const AVOutputFormat* format,
                                                 int pixelFormat) const
{
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    if (!context)
        return Outcome::Undecided;
    if (!applyOptions(context.get(), AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM))
        return Outcome::Undecided;
    // After the options, so that the mode worked out in the constructor wins over whatever they
    // set in the same fields.
    setUp(context.get(), pixelFormat);
    // Has to be set before the encoder opens: it then puts its headers in the context's extradata,
    // which tryMux() copies to the stream.
    if (format->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return Outcome::Refused;
    return tryMux(context.get(), format);
}

void VideoModeCheck::setUp(AVCodecContext* c, int pixelFormat) const
{
    c->width = m_width;
    c->height = m_height;
    // The time base is the rate turned over, one tick per frame: 30000/1001 fps gives ticks of
    // 1001/30000 s.
    c->time_base = AVRational {m_rateDen, m_rateNum};
    c->framerate = AVRational {m_rateNum, m_rateDen};
    c->sample_aspect_ratio = AVRational {m_sarNum, m_sarDen};
    c->pix_fmt = AVPixelFormat(pixelFormat);
    if (!m_progressive) {
        c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        c->field_order = m_topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
    }
}

// Builds the output with video as stream 0 and sound, if any, as stream 1, then lets the muxer
// judge the header. The encoder stays the caller's; the output, its buffer and the sound encoder
// are released here.
VideoModeCheck::Outcome VideoModeCheck::tryMux(AVCodecContext* c, const AVOutputFormat* format) const
{
    // Such a muxer writes its own files: nothing to judge in memory.
    if (format->flags & AVFMT_NOFILE)
        return Outcome::Writable;
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, format, nullptr, m_target.toUtf8().constData()) < 0 || !output)
        return Outcome::Undecided;
    bool opened = false;
    output->opaque = &opened;
    // Set before the header is written, since a muxer may ask for further files at that moment.
    output->io_open = refuseOpen;
    AVStream* stream = avformat_new_stream(output, nullptr);
    Outcome outcome = Outcome::Undecided;
    AVCodecContext* soundContext = nullptr;
    // The muxer judges the streams together: sound too.
    if (stream && applyOptions(output, AV_OPT_FLAG_ENCODING_PARAM)
        && avcodec_parameters_from_context(stream->codecpar, c) >= 0) {
        // Only a proposal: the muxer may change it while writing the header, which is why encode()
        // rescales each packet.
        stream->time_base = c->time_base;
        stream->avg_frame_rate = c->framerate;
        stream->sample_aspect_ratio = c->sample_aspect_ratio;
        outcome = addSound(output, format, &soundContext);
    }
    // Takes ownership right after addSound(); it stays null when the job has no sound or the sound
    // encoder failed.
    std::unique_ptr<AVCodecContext, CodecContextFree> sound(soundContext);
    if (outcome == Outcome::Writable && avio_open_dyn_buf(&output->pb) >= 0) {
        const int written = avformat_write_header(output, nullptr);
        // A header that failed after the muxer asked for a file of its own proves nothing about
        // the video, so it counts as Undecided.
        outcome = written >= 0 ? Outcome::Writable : opened ? Outcome::Undecided : Outcome::Refused;
        if (outcome == Outcome::Writable && isIntraOnly(c))
            outcome = writeFrame(c, output, sound.get());
    }
    // Remembered because avformat_free_context() does not release the I/O buffer and the pointer
    // to it is gone afterwards.
    AVIOContext* memory = output->pb;
    avformat_free_context(output);
    if (memory) {
        uint8_t* buffer = nullptr;
        // Closing hands over the written bytes, which are of no interest but have to be freed.
        avio_close_dyn_buf(memory, &buffer);
        av_free(buffer);
    }
    return outcome;
}

// Some muxers accept the header but refuse the first packet (a frame larger than their index unit);
// an interleaving muxer writes nothing until every stream has a packet, so sound gets one of silence.
VideoModeCheck::Outcome VideoModeCheck::writeFrame(AVCodecContext* c, AVFormatContext* output,
                                                   AVCodecContext* sound) const
{
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame)
        return Outcome::Undecided;
    // Format and size must be known before av_frame_get_buffer(), which computes the planes from
    // them.
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    frame->interlaced_frame = !m_progressive;
    frame->top_field_first = m_topFieldFirst;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return Outcome::Undecided;
    // The frame holds its line sizes as int, while the fill function wants ptrdiff_t.
    const ptrdiff_t lines[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
    if (av_image_fill_black(frame->data, lines, c->pix_fmt, AVCOL_RANGE_MPEG, c->width, c->height) < 0)
        return Outcome::Undecided;
    Outcome outcome = encode(c, frame.get(), output, 0);
    if (outcome == Outcome::Writable && sound)
        outcome = writeSilence(sound, output);
    if (outcome != Outcome::Writable)
        return outcome;
    // The trailer sends out packets still held for interleaving, so a muxer's objection to them
    // can surface as late as here.
    return av_write_trailer(output) < 0 ? Outcome::Refused : Outcome::Writable;
}

// One frame's worth of sound at the video rate.
VideoModeCheck::Outcome VideoModeCheck::writeSilence(AVCodecContext* sound, AVFormatContext* output) const
{
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!frame)
        return Outcome::Undecided;
    frame->format = sound->sample_fmt;
    frame->sample_rate = sound->sample_rate;
    // An encoder with a fixed frame size gets exactly that many samples. Otherwise one video
    // frame's worth is used: 48000 Hz at 25 fps gives 48000 * 1 / 25 = 1920. The video rate is
    // above 0 here, as refusal() checked.
    frame->nb_samples = sound->frame_size > 0
                            ? sound->frame_size
                            : int(av_rescale(sound->sample_rate, m_rateDen, m_rateNum));
    if (av_channel_layout_copy(&frame->ch_layout, &sound->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return Outcome::Undecided;
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, sound->ch_layout.nb_channels,
                           sound->sample_fmt);
    return encode(sound, frame.get(), output, 1);
}

// The frame at time 0, then the encoder flushed; every packet goes to the muxer.
VideoModeCheck::Outcome VideoModeCheck::encode(AVCodecContext* c, AVFrame* frame, AVFormatContext* output,
                                               int streamIndex) const
{
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet)
        return Outcome::Undecided;
    frame->pts = 0;
    // The null frame tells the encoder that no more input comes, so it gives out packets it would
    // otherwise hold back.
    if (avcodec_send_frame(c, frame) < 0 || avcodec_send_frame(c, nullptr) < 0)
        return Outcome::Refused;
    const AVStream* stream = output->streams[streamIndex];
    int received = 0;
    while ((received = avcodec_receive_packet(c, packet.get())) >= 0) {
        packet->stream_index = streamIndex;
        // The encoder counts in its own ticks and the muxer in the stream's: a duration of 1 at
        // 1/25 s becomes 3600 at 1/90000 s.
        av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
        // The call takes over the packet's data and leaves it blank, so the same packet serves the
        // next round.
        if (av_interleaved_write_frame(output, packet.get()) < 0)
            return Outcome::Refused;
    }
    // Only the end-of-stream code means that the encoder was drained completely; any other code is
    // an error.
    return received == AVERROR_EOF ? Outcome::Writable : Outcome::Refused;
}

// Adds the sound stream after the video one, so its index is 1, as writeSilence() expects.
// Writable also covers a job without sound, and *sound is then left untouched.
VideoModeCheck::Outcome VideoModeCheck::addSound(AVFormatContext* output, const AVOutputFormat* format,
                                               AVCodecContext** sound) const
{
    if (isOn("an") || isOn("audio_off"))
        return Outcome::Writable;
    const QByteArray name = m_options.value("acodec").toUtf8();
    const AVCodec* codec = name.isEmpty() ? avcodec_find_encoder(format->audio_codec)
                                          : avcodec_find_encoder_by_name(name.constData());
    // A format that has no default sound codec is fine without sound. An encoder that was asked
    // for or is the default, but cannot be found, leaves the question open.
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
        return name.isEmpty() && format->audio_codec == AV_CODEC_ID_NONE ? Outcome::Writable : Outcome::Undecided;
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    if (!context || !applyOptions(context.get(), AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM))
        return Outcome::Undecided;
    context->sample_rate = m_sampleRate;
    av_channel_layout_uninit(&context->ch_layout);
    av_channel_layout_default(&context->ch_layout, m_channels);
    // The first format the encoder lists, or 16-bit when it lists none.
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // One tick per sample.
    context->time_base = AVRational {1, m_sampleRate};
    if (format->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return Outcome::Refused;
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, context.get()) < 0)
        return Outcome::Undecided;
    stream->time_base = context->time_base;
    *sound = context.release();
    return Outcome::Writable;
}

// As the avformat consumer does: a known option takes the job's value, also under its
// "v" prefix for video and "a" for sound; unknown names are left alone.
bool VideoModeCheck::applyOptions(void* object, int flags) const
{
    // Stops at the first value ffmpeg rejects. Options set before it remain, but the callers then
    // answer Undecided and drop the object.
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const char* name = key.constData();
        // The full name is tried first, and the prefix is cut only if it is unknown: "vb" reaches
        // a video encoder as "b", and "ab" a sound encoder. A muxer is asked with neither media
        // flag, so no prefix is cut. Searching the children finds the private options of the
        // encoder or muxer as well.
        const AVOption* option = av_opt_find(object, name, nullptr, flags, AV_OPT_SEARCH_CHILDREN);
        if (!option
            && ((name[0] == 'v' && (flags & AV_OPT_FLAG_VIDEO_PARAM))
                || (name[0] == 'a' && (flags & AV_OPT_FLAG_AUDIO_PARAM))))
            option = av_opt_find(object, ++name, nullptr, flags, AV_OPT_SEARCH_CHILDREN);
        if (option && av_opt_set(object, name, it.value().toUtf8().constData(), AV_OPT_SEARCH_CHILDREN) < 0) {
            LOG_INFO() << "the video mode check cannot set" << it.key() << "=" << it.value();
            return false;
        }
    }
    return true;
}
