/*
 * Each link the registry announces goes through Added, which binds it and keeps it in links_ by
 * its id until the registry reports it gone. A bound Link hears info events and passes the input
 * node of one in error to failed_. Hooks hold raw pointers to both objects, so neither may move.
 */
#include "devices/portal/LinkWatch.h"

#include <pipewire/pipewire.h>

#include <cstring>

// One link, bound to hear of its state.
struct LinkWatch::Link {
  Link(pw_proxy* bound, const std::function<void(uint32_t)>& failed)
      : proxy(bound, pw_proxy_destroy), failed(failed) {
    static const pw_link_events kEvents = [] {
      pw_link_events events{};
      events.version = PW_VERSION_LINK_EVENTS;
      events.info = [](void* self, const pw_link_info* info) {
        if (info->state == PW_LINK_STATE_ERROR)
          static_cast<Link*>(self)->failed(info->input_node_id);
      };
      return events;
    }();
    pw_link_add_listener(reinterpret_cast<pw_link*>(proxy.get()), &listener, &kEvents, this);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  // Unhooks while the proxy still exists; the member is destroyed only after this body.
  ~Link() { spa_hook_remove(&listener); }

  std::unique_ptr<pw_proxy, void (*)(pw_proxy*)> proxy;
  // Refers to LinkWatch::failed_, which is declared before links_ and so outlives each Link.
  const std::function<void(uint32_t)>& failed;
  spa_hook listener{};
};

LinkWatch::LinkWatch(pw_core* core, std::function<void(uint32_t node)> failed)
    : failed_(std::move(failed)),
      registry_(
          pw_core_get_registry(core, PW_VERSION_REGISTRY, 0),
          [](pw_registry* registry) { pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry)); }),
      listener_(std::make_unique<spa_hook>()) {
  if (!registry_) return;
  static const pw_registry_events kEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void* self, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict*) { static_cast<LinkWatch*>(self)->Added(id, type); };
    events.global_remove = [](void* self, uint32_t id) {
      // Ids of other kinds of object come here too; erasing an absent key does nothing.
      static_cast<LinkWatch*>(self)->links_.erase(id);
    };
    return events;
  }();
  pw_registry_add_listener(registry_.get(), listener_.get(), &kEvents, this);
}

LinkWatch::~LinkWatch() {
  links_.clear();
  // listener_ is freed before registry_, being declared after it, so the hook must leave the
  // registry's list first.
  if (registry_) spa_hook_remove(listener_.get());
}

void LinkWatch::Added(uint32_t id, const char* type) {
  if (std::strcmp(type, PW_TYPE_INTERFACE_Link) != 0) return;
  auto* bound = static_cast<pw_proxy*>(
      pw_registry_bind(registry_.get(), id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
  if (bound != nullptr) links_[id] = std::make_unique<Link>(bound, failed_);
}
