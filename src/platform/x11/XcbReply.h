#pragma once
// xcb hands over its replies, events and errors to be freed with free(); and
// every connection of our own starts by interning the atoms it speaks with.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace tess {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Interns every name in one round trip and stores each atom where its pair
// points (0 for one the server did not give). True when all were given.
inline bool InternAtoms(xcb_connection_t* c, std::initializer_list<std::pair<uint32_t*, const char*>> names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (const auto& [atom, name] : names)
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
  bool all = true;
  auto cookie = cookies.begin();
  for (const auto& [atom, name] : names) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, *cookie++, nullptr));
    *atom = reply ? reply->atom : 0;
    all = all && *atom != 0;
  }
  return all;
}

}  // namespace tess
