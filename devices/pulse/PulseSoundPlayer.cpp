// The program's sounds through the desktop's sound server (PulseAudio, or PipeWire's server of the
// same protocol): uploaded once into the server's sample cache, then each play is one request to
// the server, with no stream of our own.

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/scache.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/LittleEndian.h"
#include "devices/pulse/PulseSoundPlayer.h"

namespace {

struct Clip {
  pa_sample_spec spec{};
  std::vector<uint8_t> samples;  // whole frames; empty when the file is not one we can play
};

// A WAVE file of 16-bit PCM, as the program's sounds are made.
Clip ReadWave(const QString& resource) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray wave = file.readAll();
  if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE") return {};
  Clip clip;
  bool pcm16 = false;
  for (qsizetype at = 12; at + 8 <= wave.size();) {
    const char* chunk = wave.constData() + at;
    const uint32_t size = ReadLittleEndian(reinterpret_cast<const uint8_t*>(chunk + 4), 4);
    if (size > static_cast<quint64>(wave.size() - at - 8)) return {};
    const auto* body = reinterpret_cast<const uint8_t*>(chunk + 8);
    if (wave.mid(at, 4) == "fmt " && size >= 16) {
      pcm16 = ReadLittleEndian(body, 2) == 1 && ReadLittleEndian(body + 14, 2) == 16;
      clip.spec = {PA_SAMPLE_S16LE, ReadLittleEndian(body + 4, 4),
                   static_cast<uint8_t>(ReadLittleEndian(body + 2, 2))};
    } else if (wave.mid(at, 4) == "data") {
      if (!pcm16 || pa_sample_spec_valid(&clip.spec) == 0) return {};
      clip.samples.assign(body, body + (size - size % pa_frame_size(&clip.spec)));
      return clip;
    }
    at += 8 + qsizetype(size) + (size & 1);  // chunks are padded to an even size
  }
  return {};
}

class PulseSoundPlayer;

// One sound and what the server holds of it on the current connection. Guarded by the loop's lock.
struct Voice {
  PulseSoundPlayer* owner = nullptr;
  const char* name = nullptr;  // in the server's sample cache
  Clip clip;
  pa_stream* upload = nullptr;
  bool cached = false;                  // in the server's cache
  bool wanted = false;                  // asked for before it was cached
  uint32_t playing = PA_INVALID_INDEX;  // the server's playback of the last play
  int unanswered = 0;                   // plays whose playback the server has not named yet
};

// Sounds start from the event loop just after the call: the request then waits for nothing of
// the capture's, and plays asked for together are one. The server's connection lives on a thread
// of the sound library's own; every call into the library holds its lock.
class PulseSoundPlayer final : public SoundPlayer {
 public:
  PulseSoundPlayer()
      : loop_(pa_threaded_mainloop_new()),
        playProperties_(pa_proplist_new()),
        voices_{Voice{this, "glimmerbox-shutter", ReadWave(QStringLiteral(":/sounds/shutter.wav"))},
                Voice{this, "glimmerbox-tick", ReadWave(QStringLiteral(":/sounds/tick.wav"))}} {
    pa_proplist_sets(playProperties_, PA_PROP_MEDIA_ROLE, "event");
    if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) return;
    started_ = true;
    pa_threaded_mainloop_lock(loop_);
    ScheduleConnect();
    pa_threaded_mainloop_unlock(loop_);
  }
  PulseSoundPlayer(const PulseSoundPlayer&) = delete;
  PulseSoundPlayer& operator=(const PulseSoundPlayer&) = delete;

  ~PulseSoundPlayer() override {
    if (started_) {
      pa_threaded_mainloop_lock(loop_);
      if (connect_ != nullptr) pa_threaded_mainloop_get_api(loop_)->defer_free(connect_);
      Drop();
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
    }
    if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
    pa_proplist_free(playProperties_);
  }

  void Play(Sound sound) override {
    const size_t i = sound == Sound::Shutter ? 0 : 1;
    if (pending_[i]) return;  // one start plays for all asked before it
    pending_[i] = true;
    QMetaObject::invokeMethod(
        &starts_,
        [this, i] {
          pending_[i] = false;
          Start(voices_[i]);
        },
        Qt::QueuedConnection);
  }

 private:
  void Start(Voice& voice) {
    if (!started_ || voice.clip.samples.empty()) return;
    pa_threaded_mainloop_lock(loop_);
    if (voice.cached && pa_context_get_state(context_) == PA_CONTEXT_READY) {
      Issue(voice);
    } else {
      voice.wanted = true;  // played once the connection is made and the sound is uploaded
      // A server that went away may be back: each sound asked for without one tries a new
      // connection. Where there is none the attempt fails at once, and the sound is not heard.
      if (context_ == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        ScheduleConnect();
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  // The calls below are made with the loop's lock held.

  // A connection is set up on the loop's thread, not the caller's: making one reads the sound
  // library's configuration files.
  void ScheduleConnect() {
    if (connect_ == nullptr)
      connect_ = pa_threaded_mainloop_get_api(loop_)->defer_new(pa_threaded_mainloop_get_api(loop_),
                                                                OnConnect, this);
  }

  static void OnConnect(pa_mainloop_api* api, pa_defer_event* event, void* self) {
    auto& player = *static_cast<PulseSoundPlayer*>(self);
    api->defer_free(event);
    player.connect_ = nullptr;
    player.Drop();
    player.Connect();
  }

  void Connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Glimmerbox");
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, OnContextState, this);
      // Never start a server: that would wait for it.
      if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) return;
    }
    Drop();
    Silence();
  }

  // What was asked for while there was no connection is not heard late.
  void Silence() {
    for (Voice& voice : voices_)
      voice.wanted = false;
  }

  // Lets go of the connection and of all that the server held for it; plays on their way are
  // cancelled without their callbacks.
  void Drop() {
    for (Voice& voice : voices_) {
      ReleaseUpload(voice);
      voice.cached = false;
      voice.playing = PA_INVALID_INDEX;
      voice.unanswered = 0;
    }
    if (context_ == nullptr) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  static void ReleaseUpload(Voice& voice) {
    if (voice.upload == nullptr) return;
    pa_stream_set_state_callback(voice.upload, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(voice.upload))) pa_stream_disconnect(voice.upload);
    pa_stream_unref(voice.upload);
    voice.upload = nullptr;
  }

  void Upload(Voice& voice) {
    voice.upload = pa_stream_new(context_, voice.name, &voice.clip.spec, nullptr);
    if (voice.upload == nullptr) return;
    pa_stream_set_state_callback(voice.upload, OnUploadState, &voice);
    if (pa_stream_connect_upload(voice.upload, voice.clip.samples.size()) < 0) ReleaseUpload(voice);
  }

  // A new play cuts off the one before it of the same sound, if it still plays.
  void Issue(Voice& voice) {
    if (voice.playing != PA_INVALID_INDEX)
      Forget(pa_context_kill_sink_input(context_, voice.playing, nullptr, nullptr));
    voice.playing = PA_INVALID_INDEX;
    pa_operation* play = pa_context_play_sample_with_proplist(
        context_, voice.name, nullptr, PA_VOLUME_INVALID, playProperties_, OnPlaying, &voice);
    if (play != nullptr) ++voice.unanswered;
    Forget(play);
  }

  static void Forget(pa_operation* operation) {
    if (operation != nullptr) pa_operation_unref(operation);
  }

  static void OnContextState(pa_context* context, void* self) {
    auto& player = *static_cast<PulseSoundPlayer*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      for (Voice& voice : player.voices_)
        if (!voice.clip.samples.empty()) player.Upload(voice);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      player.Silence();
    }
  }

  static void OnUploadState(pa_stream* stream, void* data) {
    Voice& voice = *static_cast<Voice*>(data);
    switch (pa_stream_get_state(stream)) {
      case PA_STREAM_READY:
        pa_stream_write(stream, voice.clip.samples.data(), voice.clip.samples.size(), nullptr, 0,
                        PA_SEEK_RELATIVE);
        pa_stream_finish_upload(stream);
        break;
      case PA_STREAM_TERMINATED:  // the server has the sound
        ReleaseUpload(voice);
        voice.cached = true;
        if (voice.wanted) voice.owner->Issue(voice);
        voice.wanted = false;
        break;
      case PA_STREAM_FAILED:
        ReleaseUpload(voice);
        break;
      default:
        break;
    }
  }

  static void OnPlaying(pa_context* context, uint32_t playback, void* data) {
    Voice& voice = *static_cast<Voice*>(data);
    --voice.unanswered;
    if (playback == PA_INVALID_INDEX) return;
    if (voice.unanswered == 0)
      voice.playing = playback;
    else  // a newer play of the sound went out before this answer came
      Forget(pa_context_kill_sink_input(context, playback, nullptr, nullptr));
  }

  pa_threaded_mainloop* loop_;
  bool started_ = false;
  pa_proplist* playProperties_;
  pa_context* context_ = nullptr;
  pa_defer_event* connect_ = nullptr;  // a connection to be made on the loop's thread
  std::array<Voice, 2> voices_;
  std::array<bool, 2> pending_{};  // the event loop's, not the lock's
  QObject starts_;                 // the starts on their way go with it
};

}  // namespace

std::unique_ptr<SoundPlayer> CreateSoundPlayer() {
  return std::make_unique<PulseSoundPlayer>();
}
