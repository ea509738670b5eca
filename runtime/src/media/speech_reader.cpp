// Reading aloud. The engine synthesizes on a thread of its own into a bounded sample queue;
// on the GUI thread a pump hands the queue to the sound output as fast as the output takes it,
// so pausing is suspending the output, and stopping is dropping the queue and starting a new
// generation of samples.
#include "speech_reader.h"

#include "../os/speech_engine.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace rt::detail::reading {
namespace {

using speech::ReadingState;

// Mandarin with pinyin rules says Chinese characters correctly; the plain Mandarin voice reads
// many of them with English rules, so it is only the fallback.
constexpr const char* preferred_voices[] = {"cmn-latn-pinyin", "cmn"};
// About two seconds of sound ahead of what is heard: a long story is never held whole.
constexpr std::size_t queue_capacity_samples = 44100;

std::atomic<std::int64_t> samples_played_total{0};
// The sum of the squared samples played (full scale 1), for tests of how loud reading is.
double energy_played_total = 0;

// Samples from the engine's thread to the sound output. Only samples of the current
// generation are accepted; a new generation drops the old one's.
class SampleQueue {
  public:
    // Engine thread: waits while the queue is full; false when the generation is over.
    bool push(std::uint64_t generation, const std::int16_t* samples, std::size_t count) {
        std::unique_lock lock(mutex_);
        for (std::size_t done = 0; done < count;) {
            space_.wait(lock, [&] {
                return closed_ || generation != generation_ ||
                       samples_.size() < queue_capacity_samples;
            });
            if (closed_ || generation != generation_)
                return false;
            std::size_t room = queue_capacity_samples - samples_.size();
            std::size_t piece = std::min(room, count - done);
            samples_.insert(samples_.end(), samples + done, samples + done + piece);
            done += piece;
        }
        return true;
    }
    void finish(std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        if (generation == generation_)
            synthesis_done_ = true;
    }

    // GUI thread.
    void restart(std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        generation_ = generation;
        samples_.clear();
        synthesis_done_ = false;
        space_.notify_all();
    }
    void close_down() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        space_.notify_all();
    }
    // Moves up to `max_samples` into `out`; true once the text is synthesized and all taken.
    bool take(std::size_t max_samples, std::vector<std::int16_t>& out) {
        std::lock_guard lock(mutex_);
        const std::size_t count = std::min(max_samples, samples_.size());
        out.assign(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
        space_.notify_all();
        return synthesis_done_ && samples_.empty();
    }

  private:
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<std::int16_t> samples_;
    std::uint64_t generation_ = 0;
    bool synthesis_done_ = false;
    bool closed_ = false;
};

struct Request {
    std::uint64_t generation = 0;
    std::string utf8;
    std::optional<std::string> voice; // empty: the preferred voices in turn
};

// The engine's thread: takes the newest request and synthesizes it into the queue.
class EngineThread {
  public:
    explicit EngineThread(SampleQueue& queue) : queue_(queue) {
        std::promise<int> started;
        ready_ = started.get_future();
        thread_ = std::thread([this, started = std::move(started)]() mutable {
            started.set_value(os::initialise_speech_engine() ? os::speech_sample_rate() : 0);
            run();
        });
    }
    ~EngineThread() {
        {
            std::lock_guard lock(mutex_);
            quitting_ = true;
        }
        wake_.notify_all();
        queue_.close_down();
        thread_.join();
    }
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // 0 when the engine cannot speak at all.
    int sample_rate() {
        if (!sample_rate_)
            sample_rate_ = ready_.get();
        return *sample_rate_;
    }

    void submit(Request request) {
        {
            std::lock_guard lock(mutex_);
            pending_ = std::move(request);
        }
        wake_.notify_all();
    }

  private:
    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return quitting_ || pending_; });
                if (quitting_)
                    return;
                request = std::move(*pending_);
                pending_.reset();
            }
            if (choose_voice(request.voice))
                os::synthesize_speech(request.utf8,
                                      [this, generation = request.generation](
                                          const std::int16_t* samples, std::size_t count) {
                                          return queue_.push(generation, samples, count);
                                      });
            queue_.finish(request.generation);
        }
    }

    static bool choose_voice(const std::optional<std::string>& voice) {
        if (voice)
            return os::select_speech_voice(*voice);
        for (const char* name : preferred_voices)
            if (os::select_speech_voice(name))
                return true;
        return false;
    }

    SampleQueue& queue_;
    std::future<int> ready_;
    std::optional<int> sample_rate_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool quitting_ = false;
    std::thread thread_;
};

// Lives as long as the application object, which deletes it (and so joins the engine's thread).
class Reader : public QObject {
  public:
    Reader() : QObject(QCoreApplication::instance()), engine_(queue_) {
        pump_.setInterval(pump_interval_ms);
        QObject::connect(&pump_, &QTimer::timeout, this, [this] { pump(); });
    }
    ~Reader() override {
        pump_.stop();
        delete sink_;
        instance_ = nullptr;
    }

    static Reader* existing() { return instance_; }
    static Reader& instance() {
        if (!instance_)
            instance_ = new Reader;
        return *instance_;
    }

    void read_aloud(const std::string& utf8, const std::optional<std::string>& voice) {
        stop();
        if (!ready_sink())
            return;
        queue_.restart(++generation_);
        engine_.submit({generation_, utf8, voice});
        if (sink_->state() == QAudio::StoppedState)
            output_ = sink_->start();
        if (!output_)
            return;
        state_ = ReadingState::Reading;
        pump_.start();
    }

    void pause() {
        if (state_ != ReadingState::Reading)
            return;
        pump_.stop();
        sink_->suspend();
        state_ = ReadingState::Paused;
    }

    void resume() {
        if (state_ != ReadingState::Paused)
            return;
        sink_->resume();
        state_ = ReadingState::Reading;
        pump_.start();
    }

    void stop() {
        if (state_ == ReadingState::Idle)
            return;
        pump_.stop();
        queue_.restart(++generation_);
        // Stopping drops what the output still holds; the next reading starts it again.
        sink_->stop();
        output_ = nullptr;
        state_ = ReadingState::Idle;
    }

    ReadingState state() const { return state_; }

  private:
    static constexpr int pump_interval_ms = 20;

    // The output for the engine's samples, made on first use; false when there is no engine
    // or no sound output.
    bool ready_sink() {
        if (sink_)
            return true;
        const int sample_rate = engine_.sample_rate();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (sample_rate <= 0 || device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(sample_rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return false;
        sink_ = new QAudioSink(device, format, this);
        return true;
    }

    // Hands the output as many samples as it has room for; the reading is over once the
    // engine is done and the queue is empty.
    void pump() {
        // An output left held or stopped under the reading (a suspend that landed after the
        // resume, a stream the sound server dropped) would take no more samples: go on.
        if (sink_->state() == QAudio::SuspendedState)
            sink_->resume();
        else if (sink_->state() == QAudio::StoppedState)
            output_ = sink_->start();
        if (!output_)
            return;
        const auto room = static_cast<std::size_t>(std::max<qsizetype>(0, sink_->bytesFree())) /
                          sizeof(std::int16_t);
        const bool done = queue_.take(room, chunk_);
        if (!chunk_.empty()) {
            const auto bytes = static_cast<qint64>(chunk_.size() * sizeof(std::int16_t));
            output_->write(reinterpret_cast<const char*>(chunk_.data()), bytes);
            samples_played_total += static_cast<std::int64_t>(chunk_.size());
            for (std::int16_t sample : chunk_)
                energy_played_total += (sample / 32768.0) * (sample / 32768.0);
        }
        if (done) {
            pump_.stop();
            state_ = ReadingState::Idle;
        }
    }

    static inline Reader* instance_ = nullptr;
    SampleQueue queue_;
    EngineThread engine_;
    QPointer<QAudioSink> sink_;
    QIODevice* output_ = nullptr;
    QTimer pump_;
    std::vector<std::int16_t> chunk_;
    std::uint64_t generation_ = 0;
    ReadingState state_ = ReadingState::Idle;
};

} // namespace

void read_aloud(const std::string& utf8, const std::optional<std::string>& voice) {
    Reader::instance().read_aloud(utf8, voice);
}
// Only a reading starts the engine: the other calls have nothing to act on before one.
void pause() {
    if (Reader* reader = Reader::existing())
        reader->pause();
}
void resume() {
    if (Reader* reader = Reader::existing())
        reader->resume();
}
void stop() {
    if (Reader* reader = Reader::existing())
        reader->stop();
}
ReadingState state() {
    Reader* reader = Reader::existing();
    return reader ? reader->state() : ReadingState::Idle;
}
std::int64_t samples_played() {
    return samples_played_total.load();
}
double energy_played() {
    return energy_played_total;
}

} // namespace rt::detail::reading
