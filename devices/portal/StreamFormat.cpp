#include "devices/portal/StreamFormat.h"

#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace {

// Every four-byte layout a picture can be read from, the first the one that needs no change.
constexpr struct {
  spa_video_format format;
  StreamLayout layout;
} kLayouts[] = {
    {SPA_VIDEO_FORMAT_BGRx, StreamLayout::BGRx}, {SPA_VIDEO_FORMAT_BGRA, StreamLayout::BGRA},
    {SPA_VIDEO_FORMAT_RGBx, StreamLayout::RGBx}, {SPA_VIDEO_FORMAT_RGBA, StreamLayout::RGBA},
    {SPA_VIDEO_FORMAT_xRGB, StreamLayout::xRGB}, {SPA_VIDEO_FORMAT_ARGB, StreamLayout::ARGB},
    {SPA_VIDEO_FORMAT_xBGR, StreamLayout::xBGR}, {SPA_VIDEO_FORMAT_ABGR, StreamLayout::ABGR},
};

std::optional<StreamLayout> LayoutOf(uint32_t format) {
  for (const auto& known : kLayouts)
    if (known.format == format) return known.layout;
  return std::nullopt;
}

// DRM_FORMAT_MOD_LINEAR: rows one after another, as in shared memory. Only such a GPU buffer can
// be read through a mapping; the tiled layouts are each their device's own.
constexpr int64_t kLinearModifier = 0;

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

}  // namespace

const spa_pod* StreamFormat::Asked(spa_pod_builder& builder, bool gpu) {
  spa_rectangle size{1280, 720}, smallest{1, 1}, largest{16384, 16384};
  spa_fraction rate{30, 1}, slowest{0, 1}, fastest{1000, 1};
  spa_pod_frame object{};
  spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
  spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
  spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
  spa_pod_frame layouts{};
  spa_pod_builder_push_choice(&builder, &layouts, SPA_CHOICE_Enum, 0);
  spa_pod_builder_id(&builder, kLayouts[0].format);  // the default
  for (const auto& known : kLayouts)
    spa_pod_builder_id(&builder, known.format);
  spa_pod_builder_pop(&builder, &layouts);
  spa_pod_builder_add(
      &builder, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest), 0);
  if (gpu) {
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

std::optional<StreamFormat> StreamFormat::Agreed(const spa_pod* format) {
  spa_video_info_raw info{};
  if (spa_format_video_raw_parse(format, &info) < 0) return std::nullopt;
  const std::optional<StreamLayout> layout = LayoutOf(info.format);
  const Memory memory = MemoryOf(format);
  if (!layout || memory == Memory::Unreadable) return std::nullopt;
  return StreamFormat{static_cast<int>(info.size.width), static_cast<int>(info.size.height),
                      *layout, memory == Memory::LinearGpu};
}
