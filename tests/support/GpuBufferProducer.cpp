// A screen's producer for the media server, as a compositor that draws with a GPU would be one,
// on a machine that has no GPU: gpu_buffer_producer OFFER LAYOUT [SIZE]
// OFFER is what it offers: "linear" (GPU buffers, DRM_FORMAT_MOD_LINEAR), "tiled" (GPU buffers of
// tiled modifiers only), "tiled-first" (a tiled modifier before the linear one), "open" (the
// same, the modifier settled after the link has agreed), "shared" (shared memory only), "both"
// (linear GPU buffers first, then shared memory) or "silent" (shared memory, and never a frame).
// LAYOUT is one of BGRx BGRA RGBx RGBA xRGB ARGB xBGR ABGR. Its buffers are its own memfds, handed
// out as dmabufs where a GPU buffer was agreed, each frame TestPattern at SIZE (WxH), TestPattern's
// own unless told, with its number (modulo 256) in the first pixel's byte of no colour. It prints
// "node ID" once it can be linked and "memory gpu" or "memory shared" when the format is agreed,
// and runs until it is killed.
#include <drm_fourcc.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/mman.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/UniqueFd.h"
#include "support/TestPattern.h"

namespace {

struct Layout {
  const char* name;
  uint32_t format;
  const char* bytes;  // which channel each byte of a pixel is; 'x' is no colour
};
constexpr Layout kLayouts[] = {
    {"BGRx", SPA_VIDEO_FORMAT_BGRx, "bgrx"}, {"BGRA", SPA_VIDEO_FORMAT_BGRA, "bgrx"},
    {"RGBx", SPA_VIDEO_FORMAT_RGBx, "rgbx"}, {"RGBA", SPA_VIDEO_FORMAT_RGBA, "rgbx"},
    {"xRGB", SPA_VIDEO_FORMAT_xRGB, "xrgb"}, {"ARGB", SPA_VIDEO_FORMAT_ARGB, "xrgb"},
    {"xBGR", SPA_VIDEO_FORMAT_xBGR, "xbgr"}, {"ABGR", SPA_VIDEO_FORMAT_ABGR, "xbgr"},
};

// The frames' size, their rows padded past the pixels as a GPU's often are.
struct FrameSize {
  uint32_t width, height;
  uint32_t stride() const { return width * 4 + 12; }
  uint32_t bytes() const { return stride() * height; }
};

// One buffer's memory, written through a mapping of its own.
class OwnMemory {
 public:
  explicit OwnMemory(size_t size) : fd_(memfd_create("gpu-buffer", MFD_CLOEXEC)), size_(size) {
    if (!fd_.valid() || ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0) return;
    void* bytes = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    if (bytes != MAP_FAILED) bytes_ = static_cast<uint8_t*>(bytes);
  }
  OwnMemory(const OwnMemory&) = delete;
  OwnMemory& operator=(const OwnMemory&) = delete;
  ~OwnMemory() {
    if (bytes_ != nullptr) munmap(bytes_, size_);
  }
  int fd() const { return fd_.get(); }
  uint8_t* bytes() const { return bytes_; }

 private:
  UniqueFd fd_;
  size_t size_;
  uint8_t* bytes_ = nullptr;
};

// What a producer offers: GPU buffers of its modifiers, first, and shared memory if shared. An
// open offer leaves the modifier to be settled once the link has agreed on the rest, as a
// compositor does that asks its GPU which modifiers it can draw in.
struct Offer {
  std::vector<uint64_t> modifiers;
  bool shared;
  bool open;
  bool frames = true;
};

class Producer {
 public:
  Producer(const Layout& layout, FrameSize size, Offer offer)
      : layout_(layout), size_(size), offer_(std::move(offer)) {
    pw_init(nullptr, nullptr);
    static const pw_stream_events kEvents = [] {
      pw_stream_events events{};
      events.version = PW_VERSION_STREAM_EVENTS;
      events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<Producer*>(self)->OnState(state);
      };
      events.param_changed = [](void* self, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format) static_cast<Producer*>(self)->OnFormat(param);
      };
      events.add_buffer = [](void* self, pw_buffer* buffer) {
        static_cast<Producer*>(self)->OnAddBuffer(buffer);
      };
      events.remove_buffer = [](void* self, pw_buffer* buffer) {
        static_cast<Producer*>(self)->memories_.erase(buffer);
      };
      return events;
    }();
    loop_.reset(pw_main_loop_new(nullptr));
    stream_.reset(pw_stream_new_simple(
        pw_main_loop_get_loop(loop_.get()), "gpu-buffer-producer",
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr), &kEvents, this));
    pw_loop* loop = pw_main_loop_get_loop(loop_.get());
    timer_ = pw_loop_add_timer(loop, OnTimer, this);
    // Killed, it ends as it would on its own, its buffers given back.
    ended_ = pw_loop_add_signal(
        loop, SIGTERM,
        [](void* self, int) { pw_main_loop_quit(static_cast<Producer*>(self)->loop_.get()); },
        this);
    uint8_t space[2048];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    std::vector<const spa_pod*> params;
    if (!offer_.modifiers.empty()) params.push_back(Format(builder, offer_.modifiers, offer_.open));
    if (offer_.shared) params.push_back(Format(builder, {}, false));
    pw_stream_connect(
        stream_.get(), PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS),
        params.data(), params.size());
  }
  Producer(const Producer&) = delete;
  Producer& operator=(const Producer&) = delete;
  ~Producer() {
    stream_.reset();
    pw_loop_destroy_source(pw_main_loop_get_loop(loop_.get()), timer_);
    pw_loop_destroy_source(pw_main_loop_get_loop(loop_.get()), ended_);
    loop_.reset();
    pw_deinit();
  }

  void Run() { pw_main_loop_run(loop_.get()); }

 private:
  // The layout at the stand-in's size; with modifiers, in GPU buffers, which only they allow.
  const spa_pod* Format(spa_pod_builder& builder, const std::vector<uint64_t>& modifiers,
                        bool open) const {
    spa_pod_frame object{};
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_rectangle size{size_.width, size_.height};
    spa_fraction rate{50, 1};
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                        SPA_FORMAT_VIDEO_format, SPA_POD_Id(layout_.format), SPA_FORMAT_VIDEO_size,
                        SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_Fraction(&rate), 0);
    if (!modifiers.empty()) {
      spa_pod_builder_prop(
          &builder, SPA_FORMAT_VIDEO_modifier,
          SPA_POD_PROP_FLAG_MANDATORY | (open ? SPA_POD_PROP_FLAG_DONT_FIXATE : 0));
      spa_pod_frame choice{};
      spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
      spa_pod_builder_long(&builder, static_cast<int64_t>(modifiers.front()));
      for (const uint64_t modifier : modifiers)
        spa_pod_builder_long(&builder, static_cast<int64_t>(modifier));
      spa_pod_builder_pop(&builder, &choice);
    }
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
  }

  void OnFormat(const spa_pod* format) {
    if (format == nullptr) return;
    const spa_pod_prop* modifier = spa_pod_find_prop(format, nullptr, SPA_FORMAT_VIDEO_modifier);
    gpu_ = modifier != nullptr;
    if (modifier != nullptr && modifier->value.type == SPA_TYPE_Choice &&
        SPA_POD_CHOICE_TYPE(&modifier->value) != SPA_CHOICE_None) {
      // Still open: the first modifier that both allow is settled on, and offered alone.
      uint32_t count = 0, choice = 0;
      const spa_pod* values = spa_pod_get_values(&modifier->value, &count, &choice);
      const auto* modifiers = static_cast<const int64_t*>(SPA_POD_BODY_CONST(values));
      uint8_t space[1024];
      spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
      const spa_pod* params[] = {
          Format(builder, {static_cast<uint64_t>(modifiers[count > 1 ? 1 : 0])}, false)};
      pw_stream_update_params(stream_.get(), params, 1);
      return;
    }
    std::printf("memory %s\n", gpu_ ? "gpu" : "shared");
    std::fflush(stdout);
    uint8_t space[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(size_.bytes()), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(size_.stride()), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(1 << (gpu_ ? SPA_DATA_DmaBuf : SPA_DATA_MemFd))))};
    pw_stream_update_params(stream_.get(), params, 1);
  }

  void OnAddBuffer(pw_buffer* buffer) {
    auto memory = std::make_unique<OwnMemory>(size_.bytes());
    if (memory->bytes() == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    data.type = gpu_ ? SPA_DATA_DmaBuf : SPA_DATA_MemFd;
    data.flags = SPA_DATA_FLAG_READWRITE;
    data.fd = memory->fd();
    data.mapoffset = 0;
    data.maxsize = size_.bytes();
    data.data = memory->bytes();
    memories_[buffer] = std::move(memory);
  }

  void OnFrame() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_.get());
    if (buffer == nullptr) return;
    spa_data& data = buffer->buffer->datas[0];
    if (auto* rows = static_cast<uint8_t*>(data.data)) {
      for (uint32_t y = 0; y < size_.height; ++y)
        for (uint32_t x = 0; x < size_.width; ++x) {
          const TestPattern colour = TestPattern::At(static_cast<int>(x), static_cast<int>(y));
          uint8_t* pixel = rows + static_cast<size_t>(y) * size_.stride() + x * 4;
          for (int i = 0; i < 4; ++i) {
            const char channel = layout_.bytes[i];
            pixel[i] = channel == 'r'   ? colour.red
                       : channel == 'g' ? colour.green
                       : channel == 'b' ? colour.blue
                                        : 0x5a;  // neither 0 nor 255, whatever it is taken for
          }
        }
      // The frame's number in the first pixel's byte of no colour: a reader can tell frames apart.
      const uint8_t number = ++sent_;
      for (int i = 0; i < 4; ++i)
        if (layout_.bytes[i] == 'x') rows[i] = number;
      data.chunk->offset = 0;
      data.chunk->size = size_.bytes();
      data.chunk->stride = static_cast<int32_t>(size_.stride());
    }
    pw_stream_queue_buffer(stream_.get(), buffer);
  }

  void OnState(pw_stream_state state) {
    if (state == PW_STREAM_STATE_PAUSED && !announced_) {
      announced_ = true;
      std::printf("node %u\n", pw_stream_get_node_id(stream_.get()));
      std::fflush(stdout);
    }
    // A frame every 20 ms while linked, as a screen that is redrawn.
    timespec first{0, 1}, every{0, 20 * SPA_NSEC_PER_MSEC};
    const bool streaming = state == PW_STREAM_STATE_STREAMING && offer_.frames;
    pw_loop_update_timer(pw_main_loop_get_loop(loop_.get()), timer_, streaming ? &first : nullptr,
                         streaming ? &every : nullptr, false);
  }

  static void OnTimer(void* self, uint64_t) { static_cast<Producer*>(self)->OnFrame(); }

  const Layout& layout_;
  const FrameSize size_;
  const Offer offer_;
  std::unique_ptr<pw_main_loop, void (*)(pw_main_loop*)> loop_{nullptr, pw_main_loop_destroy};
  spa_source* timer_ = nullptr;
  spa_source* ended_ = nullptr;
  // Before the stream: its buffers are given back while it goes.
  std::map<pw_buffer*, std::unique_ptr<OwnMemory>> memories_;
  std::unique_ptr<pw_stream, void (*)(pw_stream*)> stream_{nullptr, pw_stream_destroy};
  bool gpu_ = false;
  bool announced_ = false;
  uint8_t sent_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, Offer> offers = {
      {"linear", {{DRM_FORMAT_MOD_LINEAR}, false, false}},
      {"tiled", {{I915_FORMAT_MOD_X_TILED, I915_FORMAT_MOD_Y_TILED}, false, false}},
      {"tiled-first", {{I915_FORMAT_MOD_X_TILED, DRM_FORMAT_MOD_LINEAR}, false, false}},
      {"open", {{I915_FORMAT_MOD_X_TILED, DRM_FORMAT_MOD_LINEAR}, false, true}},
      {"shared", {{}, true, false}},
      {"both", {{DRM_FORMAT_MOD_LINEAR}, true, false}},
      {"silent", {{}, true, false, false}},
  };
  const bool told = argc == 3 || argc == 4;
  const Layout* layout = nullptr;
  for (const Layout& each : kLayouts)
    if (told && std::strcmp(argv[2], each.name) == 0) layout = &each;
  const auto offer = told ? offers.find(argv[1]) : offers.end();
  FrameSize size{TestPattern::kWidth, TestPattern::kHeight};
  if (argc == 4 && std::sscanf(argv[3], "%ux%u", &size.width, &size.height) != 2) layout = nullptr;
  if (layout == nullptr || offer == offers.end() || size.width == 0 || size.height == 0) {
    std::fprintf(stderr, "usage: gpu_buffer_producer OFFER LAYOUT [WxH]\n");
    return 2;
  }
  Producer producer(*layout, size, offer->second);
  producer.Run();
  return 0;
}
