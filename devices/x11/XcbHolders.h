#pragma once

// The XCB resources that both X11 devices hold, each freed by its owner.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// A reply or an error of XCB, which the caller frees.
struct FreeXcbReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using XcbReply = std::unique_ptr<Reply, FreeXcbReply>;

struct DisconnectXcb {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, DisconnectXcb>;

// The atom of a name; with onlyIfExists, none for a name that no client has made an atom yet.
inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                            static_cast<uint16_t>(std::strlen(name)), name),
                            nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}
