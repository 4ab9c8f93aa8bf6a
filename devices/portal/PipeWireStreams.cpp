#include "devices/portal/PipeWireStreams.h"

#include <pipewire/pipewire.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "devices/portal/BufferMapping.h"
#include "devices/portal/LinkWatch.h"
#include "devices/portal/StreamFormat.h"

namespace {

// How long a question to the server is awaited on the spot.
constexpr std::chrono::nanoseconds kAnswerAwaited = std::chrono::milliseconds(5);

// Holds the loop's lock for a scope; the loop's own thread holds it while it calls us.
class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;
  ~LoopLock() { pw_thread_loop_unlock(loop_); }

 private:
  pw_thread_loop* loop_;
};

}  // namespace

// The loop's thread, and the library's set-up, which outlive every other object here.
struct PipeWireStreams::Loop {
  Loop() {
    pw_init(nullptr, nullptr);
    loop = pw_thread_loop_new("glimmerbox-screen", nullptr);
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  ~Loop() {
    if (loop != nullptr) pw_thread_loop_destroy(loop);
    pw_deinit();
  }
  pw_thread_loop* loop = nullptr;
};

// One screen's stream. Its fields change on the loop's thread and are read under its lock.
struct PipeWireStreams::Stream {
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  // The stream goes first: it removes its buffers as it goes, which its listener hears of.
  ~Stream() { stream.reset(); }

  std::unique_ptr<pw_stream, void (*)(pw_stream*)> stream{nullptr, pw_stream_destroy};
  spa_hook listener{};
  bool failed = false;
  bool streaming = false;
  StreamFormat format;
  // Each buffer's own mapping, made as the stream adds it.
  std::map<pw_buffer*, std::shared_ptr<const BufferMapping>> mappings;
  pw_buffer* latest = nullptr;  // the newest whole frame
  // The frame held for a reader, kept from the stream until given back. Its mapping outlives the
  // buffer, which the stream removes at a change of format whoever holds it.
  pw_buffer* lent = nullptr;
  std::shared_ptr<const BufferMapping> lentMapping;
  StreamFrame lentFrame;

  void OnFormat(const spa_pod* param) {
    if (param == nullptr) return;
    const std::optional<StreamFormat> agreed = StreamFormat::Agreed(param);
    if (!agreed) {
      failed = true;
      return;
    }
    format = *agreed;
    // Memory this process can read: a descriptor to map or plain memory, or the GPU buffers of
    // the layout agreed, which it maps itself. One buffer is held by a reader and one is the
    // latest, so a third at least is left for the producer to draw the next frame into.
    const int types =
        format.gpu ? 1 << SPA_DATA_DmaBuf : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    uint8_t space[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod* params[] = {static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                                   SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 3, 32),
                                   SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(types)))};
    pw_stream_update_params(stream.get(), params, 1);
  }

  void OnAddBuffer(pw_buffer* buffer) {
    if (buffer->buffer->n_datas < 1) return;
    const spa_data& data = buffer->buffer->datas[0];
    if ((data.type == SPA_DATA_MemFd || data.type == SPA_DATA_DmaBuf) && data.fd >= 0)
      mappings[buffer] = std::make_shared<const BufferMapping>(static_cast<int>(data.fd),
                                                               data.mapoffset, data.maxsize);
  }

  void OnRemoveBuffer(pw_buffer* buffer) {
    mappings.erase(buffer);
    if (buffer == latest) latest = nullptr;
    if (buffer == lent) lent = nullptr;
  }

  void OnProcess() {
    // Only the newest of the waiting buffers is kept; the others go straight back.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream.get())) {
      if (newest != nullptr) pw_stream_queue_buffer(stream.get(), newest);
      newest = next;
    }
    if (newest == nullptr) return;
    if (!Whole(newest)) {
      pw_stream_queue_buffer(stream.get(), newest);
      return;
    }
    if (latest != nullptr && latest != lent) pw_stream_queue_buffer(stream.get(), latest);
    latest = newest;
  }

  // Holds the latest frame for a reader, giving back the one held before.
  std::optional<StreamFrame> HoldLatest() {
    if (latest == nullptr) return std::nullopt;
    if (lent == latest) return lentFrame;
    Release();
    const spa_data& data = latest->buffer->datas[0];
    const auto found = mappings.find(latest);
    std::shared_ptr<const BufferMapping> mapping =
        found != mappings.end() ? found->second : nullptr;
    const auto* bytes =
        mapping != nullptr ? mapping->data() : static_cast<const uint8_t*>(data.data);
    if (bytes == nullptr) return std::nullopt;
    if (mapping != nullptr) mapping->StartRead();
    lent = latest;
    lentMapping = std::move(mapping);
    lentFrame.width = format.width;
    lentFrame.height = format.height;
    lentFrame.layout = format.layout;
    lentFrame.bytesPerLine = static_cast<int>(Stride(data));
    lentFrame.rows = bytes + data.chunk->offset;
    return lentFrame;
  }

  void Release() {
    if (lentMapping != nullptr) lentMapping->EndRead();
    lentMapping.reset();
    if (lent != nullptr && lent != latest) pw_stream_queue_buffer(stream.get(), lent);
    lent = nullptr;
  }

  // A buffer that holds the whole frame of the format agreed, in memory that can be read.
  bool Whole(pw_buffer* buffer) const {
    if (buffer->buffer->n_datas < 1) return false;
    const spa_data& data = buffer->buffer->datas[0];
    const size_t stride = Stride(data);
    const auto mapping = mappings.find(buffer);
    const bool mapped = mapping != mappings.end() && mapping->second->data() != nullptr;
    // Plain memory, which only a producer in this process hands out, is read where it lies.
    const bool readable = format.gpu ? data.type == SPA_DATA_DmaBuf && mapped
                                     : mapped || (data.type == SPA_DATA_MemPtr && data.data);
    return readable && format.width > 0 && format.height > 0 &&
           (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0 &&
           stride >= static_cast<size_t>(format.width) * 4 &&
           static_cast<size_t>(data.chunk->offset) + stride * static_cast<size_t>(format.height) <=
               data.maxsize;
  }

  size_t Stride(const spa_data& data) const {
    return data.chunk->stride > 0 ? static_cast<size_t>(data.chunk->stride)
                                  : static_cast<size_t>(format.width) * 4;
  }
};

PipeWireStreams::PipeWireStreams(UniqueFd remote, const std::vector<uint32_t>& nodes)
    : loop_(std::make_unique<Loop>()),
      context_(nullptr, pw_context_destroy),
      coreListener_(std::make_unique<spa_hook>()),
      core_(nullptr, pw_core_disconnect) {
  if (loop_->loop == nullptr || !remote.valid() || nodes.empty()) return;
  context_.reset(pw_context_new(pw_thread_loop_get_loop(loop_->loop), nullptr, 0));
  if (!context_ || pw_thread_loop_start(loop_->loop) != 0) return;
  LoopLock lock(loop_->loop);
  // The connection takes the descriptor over, and closes it.
  core_.reset(pw_context_connect_fd(context_.get(), remote.release(), nullptr, 0));
  if (!core_) return;
  static const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = [](void* self, uint32_t id, int, int, const char*) {
      if (id != PW_ID_CORE) return;
      auto* streams = static_cast<PipeWireStreams*>(self);
      streams->coreFailed_ = true;
      pw_thread_loop_signal(streams->loop_->loop, false);
    };
    events.done = [](void* self, uint32_t id, int seq) {
      auto* streams = static_cast<PipeWireStreams*>(self);
      if (id != PW_ID_CORE || seq != streams->question_) return;
      streams->answered_ = true;
      pw_thread_loop_signal(streams->loop_->loop, false);
    };
    return events;
  }();
  pw_core_add_listener(core_.get(), coreListener_.get(), &kCoreEvents, this);
  // A producer whose formats all differ from ours is refused by the link alone.
  links_ = std::make_unique<LinkWatch>(core_.get(), [this](uint32_t node) {
    for (const auto& stream : streams_)
      if (pw_stream_get_node_id(stream->stream.get()) == node) stream->failed = true;
  });
  static const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
      auto* stream = static_cast<Stream*>(self);
      if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        stream->failed = true;
      // A paused stream sends nothing, however the screen changes.
      stream->streaming = state == PW_STREAM_STATE_STREAMING;
    };
    events.param_changed = [](void* self, uint32_t id, const spa_pod* param) {
      if (id == SPA_PARAM_Format) static_cast<Stream*>(self)->OnFormat(param);
    };
    events.add_buffer = [](void* self, pw_buffer* buffer) {
      static_cast<Stream*>(self)->OnAddBuffer(buffer);
    };
    events.remove_buffer = [](void* self, pw_buffer* buffer) {
      static_cast<Stream*>(self)->OnRemoveBuffer(buffer);
    };
    events.process = [](void* self) { static_cast<Stream*>(self)->OnProcess(); };
    return events;
  }();
  for (const uint32_t node : nodes) {
    auto stream = std::make_unique<Stream>();
    stream->stream.reset(
        pw_stream_new(core_.get(), "glimmerbox",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                        "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
    if (!stream->stream) return;
    pw_stream_add_listener(stream->stream.get(), &stream->listener, &kStreamEvents, stream.get());
    uint8_t space[2048];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod* params[] = {StreamFormat::Asked(builder, false),
                               StreamFormat::Asked(builder, true)};
    if (pw_stream_connect(stream->stream.get(), PW_DIRECTION_INPUT, node,
                          PW_STREAM_FLAG_AUTOCONNECT, params, 2) != 0)
      return;
    streams_.push_back(std::move(stream));
  }
  connected_ = true;
}

PipeWireStreams::~PipeWireStreams() {
  // The loop's thread ends first, so that no callback runs while the objects go.
  if (loop_->loop != nullptr) pw_thread_loop_stop(loop_->loop);
  streams_.clear();
}

bool PipeWireStreams::Failed() const {
  if (!connected_) return true;
  LoopLock lock(loop_->loop);
  if (coreFailed_) return true;
  for (const auto& stream : streams_)
    if (stream->failed) return true;
  return false;
}

bool PipeWireStreams::HaveFrames() const {
  if (!connected_) return false;
  LoopLock lock(loop_->loop);
  for (const auto& stream : streams_)
    if (stream->latest == nullptr) return false;
  return true;
}

std::optional<std::pair<int, int>> PipeWireStreams::LatestSize(size_t index) const {
  if (!connected_ || index >= streams_.size()) return std::nullopt;
  LoopLock lock(loop_->loop);
  const Stream& stream = *streams_[index];
  if (stream.latest == nullptr || stream.failed || coreFailed_) return std::nullopt;
  return std::pair(stream.format.width, stream.format.height);
}

std::optional<StreamFrame> PipeWireStreams::HoldLatest(size_t index) {
  if (!connected_ || index >= streams_.size()) return std::nullopt;
  LoopLock lock(loop_->loop);
  Stream& stream = *streams_[index];
  if (stream.failed || coreFailed_) return std::nullopt;
  return stream.HoldLatest();
}

void PipeWireStreams::Release(size_t index) {
  if (!connected_ || index >= streams_.size()) return;
  LoopLock lock(loop_->loop);
  streams_[index]->Release();
}

bool PipeWireStreams::HeldIsLatest(size_t index) const {
  if (!connected_ || index >= streams_.size()) return false;
  LoopLock lock(loop_->loop);
  const Stream& stream = *streams_[index];
  return !coreFailed_ && !stream.failed && stream.streaming && stream.lent != nullptr &&
         stream.lent == stream.latest;
}

bool PipeWireStreams::AskForAnswer() {
  if (!connected_) return false;
  LoopLock lock(loop_->loop);
  answered_ = false;
  question_ = pw_core_sync(core_.get(), PW_ID_CORE, 0);
  if (question_ < 0) return false;
  // A server that runs answers in a fraction of a millisecond: the caller is held that long,
  // not until its next look a few milliseconds on. The wait lets the loop's thread run.
  timespec until{};
  pw_thread_loop_get_time(loop_->loop, &until, kAnswerAwaited.count());
  while (!answered_ && !coreFailed_ && pw_thread_loop_timed_wait_full(loop_->loop, &until) == 0) {
  }
  return true;
}

bool PipeWireStreams::Answered() const {
  if (!connected_) return false;
  LoopLock lock(loop_->loop);
  return answered_;
}
