#pragma once
// xcb hands over its replies, events and errors to be freed with free().

#include <cstdlib>
#include <memory>

namespace tess {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace tess
