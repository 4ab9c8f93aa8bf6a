#include "capture/portal/PipeWireStreams.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <optional>

#include "capture/portal/DmaBufMapping.h"

namespace {

std::optional<StreamLayout> LayoutOf(uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
      return StreamLayout::BGRx;
    case SPA_VIDEO_FORMAT_BGRA:
      return StreamLayout::BGRA;
    case SPA_VIDEO_FORMAT_RGBx:
      return StreamLayout::RGBx;
    case SPA_VIDEO_FORMAT_RGBA:
      return StreamLayout::RGBA;
    case SPA_VIDEO_FORMAT_xRGB:
      return StreamLayout::xRGB;
    case SPA_VIDEO_FORMAT_ARGB:
      return StreamLayout::ARGB;
    case SPA_VIDEO_FORMAT_xBGR:
      return StreamLayout::xBGR;
    case SPA_VIDEO_FORMAT_ABGR:
      return StreamLayout::ABGR;
    default:
      return std::nullopt;
  }
}

// DRM_FORMAT_MOD_LINEAR: rows one after another, as in shared memory. Only such a GPU buffer can
// be read through a mapping; the tiled layouts are each their device's own.
constexpr int64_t kLinearModifier = 0;

// The formats asked for: every four-byte layout a picture can be read from, any size; with
// modifiers, the same in GPU buffers of the linear layout. The first of the formats that a
// producer also offers is taken, so shared memory goes first.
const spa_pod* EnumFormat(spa_pod_builder& builder, bool modifiers) {
  spa_rectangle size{1280, 720}, smallest{1, 1}, largest{16384, 16384};
  spa_fraction rate{30, 1}, slowest{0, 1}, fastest{1000, 1};
  spa_pod_frame object{};
  spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(
      &builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
      SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                             SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest), 0);
  if (modifiers) {
    // Mandatory, so that a producer's GPU formats meet this one only; left open, so that the
    // producer settles the modifier among those both allow.
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier,
                         SPA_POD_PROP_FLAG_MANDATORY | SPA_POD_PROP_FLAG_DONT_FIXATE);
    spa_pod_frame choice{};
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_long(&builder, kLinearModifier);  // the default
    spa_pod_builder_long(&builder, kLinearModifier);
    spa_pod_builder_pop(&builder, &choice);
  }
  return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
}

// Where an agreed format's frames lie.
enum class Memory { Shared, LinearGpu, Unreadable };

Memory MemoryOf(const spa_pod* format) {
  const spa_pod_prop* modifier = spa_pod_find_prop(format, nullptr, SPA_FORMAT_VIDEO_modifier);
  if (modifier == nullptr) return Memory::Shared;
  uint32_t count = 0, choice = SPA_CHOICE_None;
  const spa_pod* values = spa_pod_get_values(&modifier->value, &count, &choice);
  if (!spa_pod_is_long(values) || count == 0) return Memory::Unreadable;
  // A choice not yet settled: its first value is only a default, which need not be among the
  // values that both sides allow.
  uint32_t first = 0;
  if (choice == SPA_CHOICE_Enum && count > 1)
    first = 1;
  else if (choice != SPA_CHOICE_None && choice != SPA_CHOICE_Enum)
    return Memory::Unreadable;
  const auto* modifiers = static_cast<const int64_t*>(SPA_POD_BODY_CONST(values));
  for (uint32_t i = first; i < count; ++i)
    if (modifiers[i] != kLinearModifier) return Memory::Unreadable;
  return Memory::LinearGpu;
}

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
  std::unique_ptr<pw_stream, void (*)(pw_stream*)> stream{nullptr, pw_stream_destroy};
  spa_hook listener{};
  pw_buffer* held = nullptr;
  bool failed = false;
  bool gpu = false;  // the frames are GPU buffers, mapped when read
  int width = 0;
  int height = 0;
  StreamLayout layout = StreamLayout::BGRx;

  void OnFormat(const spa_pod* format) {
    spa_video_info_raw info{};
    if (format == nullptr || spa_format_video_raw_parse(format, &info) < 0) return;
    const std::optional<StreamLayout> found = LayoutOf(info.format);
    const Memory memory = MemoryOf(format);
    if (!found || memory == Memory::Unreadable) {
      failed = true;
      return;
    }
    layout = *found;
    gpu = memory == Memory::LinearGpu;
    width = static_cast<int>(info.size.width);
    height = static_cast<int>(info.size.height);
    // Memory this process can read: a descriptor to map or plain memory, or the GPU buffers of
    // the layout agreed, which it maps itself.
    const int types = gpu ? 1 << SPA_DATA_DmaBuf : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    uint8_t space[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod* params[] = {static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                                   SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(types)))};
    pw_stream_update_params(stream.get(), params, 1);
  }

  void OnProcess() {
    // Only the newest of the waiting buffers is kept; the others go straight back.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream.get())) {
      if (newest != nullptr) pw_stream_queue_buffer(stream.get(), newest);
      newest = next;
    }
    if (newest == nullptr) return;
    if (!Whole(*newest)) {
      pw_stream_queue_buffer(stream.get(), newest);
      return;
    }
    if (held != nullptr) pw_stream_queue_buffer(stream.get(), held);
    held = newest;
  }

  // A buffer that holds the whole frame of the format agreed.
  bool Whole(const pw_buffer& buffer) const {
    if (buffer.buffer->n_datas < 1) return false;
    const spa_data& data = buffer.buffer->datas[0];
    const size_t stride = Stride(data);
    const bool readable = gpu ? data.type == SPA_DATA_DmaBuf && data.fd >= 0 : data.data != nullptr;
    return readable && width > 0 && height > 0 &&
           (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0 &&
           stride >= static_cast<size_t>(width) * 4 &&
           static_cast<size_t>(data.chunk->offset) + stride * static_cast<size_t>(height) <=
               data.maxsize;
  }

  size_t Stride(const spa_data& data) const {
    return data.chunk->stride > 0 ? static_cast<size_t>(data.chunk->stride)
                                  : static_cast<size_t>(width) * 4;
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
      if (id == PW_ID_CORE) static_cast<PipeWireStreams*>(self)->coreFailed_ = true;
    };
    return events;
  }();
  pw_core_add_listener(core_.get(), coreListener_.get(), &kCoreEvents, this);
  static const pw_stream_events kStreamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
      if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        static_cast<Stream*>(self)->failed = true;
    };
    events.param_changed = [](void* self, uint32_t id, const spa_pod* param) {
      if (id == SPA_PARAM_Format) static_cast<Stream*>(self)->OnFormat(param);
    };
    events.remove_buffer = [](void* self, pw_buffer* buffer) {
      auto* stream = static_cast<Stream*>(self);
      if (buffer == stream->held) stream->held = nullptr;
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
    const spa_pod* params[] = {EnumFormat(builder, false), EnumFormat(builder, true)};
    if (pw_stream_connect(
            stream->stream.get(), PW_DIRECTION_INPUT, node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 2) != 0)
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
    if (stream->held == nullptr) return false;
  return true;
}

bool PipeWireStreams::ReadLatest(size_t index,
                                 const std::function<void(const StreamFrame&)>& read) {
  if (!connected_ || index >= streams_.size()) return false;
  LoopLock lock(loop_->loop);
  const Stream& stream = *streams_[index];
  if (stream.held == nullptr || stream.failed || coreFailed_) return false;
  const spa_data& data = stream.held->buffer->datas[0];
  // A GPU buffer is mapped for this read alone: captures are seldom beside the frames that
  // arrive, and the mapping cannot outlive the buffer, which stays ours while the lock is held.
  std::optional<DmaBufMapping> mapping;
  const auto* bytes = static_cast<const uint8_t*>(data.data);
  if (stream.gpu)
    bytes = mapping.emplace(static_cast<int>(data.fd), data.mapoffset, data.maxsize).data();
  if (bytes == nullptr) return false;
  StreamFrame frame;
  frame.width = stream.width;
  frame.height = stream.height;
  frame.layout = stream.layout;
  frame.bytesPerLine = static_cast<int>(stream.Stride(data));
  frame.rows = bytes + data.chunk->offset;
  read(frame);
  return true;
}
