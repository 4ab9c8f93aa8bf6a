#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

struct pw_core;
struct pw_registry;
struct spa_hook;

// The media server's links, watched for one that fails. When a link finds no format that both
// its ends allow, the server tells the stream at its end nothing, and the stream would wait on,
// paused, for a frame that never comes.
class LinkWatch {
 public:
  // failed is called with the input node of each link that fails, on the loop's thread.
  LinkWatch(pw_core* core, std::function<void(uint32_t node)> failed);
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;
  ~LinkWatch();

 private:
  struct Link;
  void Added(uint32_t id, const char* type);

  std::function<void(uint32_t)> failed_;
  std::unique_ptr<pw_registry, void (*)(pw_registry*)> registry_;
  std::unique_ptr<spa_hook> listener_;
  std::map<uint32_t, std::unique_ptr<Link>> links_;
};
