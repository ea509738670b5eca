#include "wave_player.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <cstring>

namespace rt::detail {
namespace {

std::uint32_t read_le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t read_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

WavePlayer::WavePlayer(std::vector<std::uint8_t> wave) : wave_(std::move(wave)) {
    // Finds the "fmt " and "data" chunks of a RIFF/WAVE file.
    const std::uint8_t* p = wave_.data();
    size_t size = wave_.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return;
    size_t offset = 12;
    while (offset + 8 <= size) {
        std::uint32_t chunk_size = read_le32(p + offset + 4);
        const std::uint8_t* body = p + offset + 8;
        size_t available = size - offset - 8;
        if (chunk_size > available)
            chunk_size = static_cast<std::uint32_t>(available);
        if (std::memcmp(p + offset, "fmt ", 4) == 0 && chunk_size >= 16) {
            if (read_le16(body) != 1)
                return; // only PCM
            channels_ = read_le16(body + 2);
            sample_rate_ = static_cast<int>(read_le32(body + 4));
            bits_ = read_le16(body + 14);
        } else if (std::memcmp(p + offset, "data", 4) == 0) {
            pcm_ = QByteArray(reinterpret_cast<const char*>(body), chunk_size);
        }
        offset += 8 + chunk_size + (chunk_size & 1);
    }
    parsed_ = channels_ > 0 && sample_rate_ > 0 && (bits_ == 16 || bits_ == 8) && !pcm_.isEmpty();
}

WavePlayer::~WavePlayer() {
    // Stopped first: a sink destroyed while active still takes a feed event after its stream
    // is gone, which the sound server's client library answers with an abort.
    if (sink_)
        sink_->stop();
}

void WavePlayer::play() {
    if (!parsed_)
        return;
    // A press while the sound still plays starts it over from the beginning on the same
    // sink: tearing a sink down and making another at once trips the sound server's client.
    if (sink_ && sink_->state() == QAudio::ActiveState) {
        buffer_->seek(0);
        return;
    }
    if (!sink_) {
        QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(sample_rate_);
        format.setChannelCount(channels_);
        format.setSampleFormat(bits_ == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
        if (!device.isFormatSupported(format))
            return;
        buffer_ = std::make_unique<QBuffer>();
        buffer_->setData(pcm_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, format);
    }
    buffer_->seek(0);
    sink_->start(buffer_.get());
}

} // namespace rt::detail
