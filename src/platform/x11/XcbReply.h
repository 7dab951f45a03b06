#pragma once
// xcb hands over its replies, events and errors to be freed with free().

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace tess {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace tess
