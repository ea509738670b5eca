// Plays a RIFF/WAVE file (PCM) held in memory, for the super buttons' sounds.
#pragma once

#include "media_engine.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;
class QBuffer;

namespace rt::detail {

// Silent where no audio output exists or the file is not 8- or 16-bit PCM.
class WavePlayer : public ButtonSound {
  public:
    explicit WavePlayer(std::vector<std::uint8_t> wave);
    ~WavePlayer() override;
    void play() override;

  private:
    std::vector<std::uint8_t> wave_;
    QByteArray pcm_;
    int sample_rate_ = 0;
    int channels_ = 0;
    int bits_ = 0;
    bool parsed_ = false;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
};

} // namespace rt::detail
