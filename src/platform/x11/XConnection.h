#pragma once
// A connection of our own to the X server whose display Qt's windows are on:
// the reader of the clipboard, its owner and the editor hand-off each keep one,
// so that what they wait for never waits behind Qt's events, nor Qt's behind
// theirs. Made the same way for all: close-on-exec (the programs the tray
// starts, the sound helper and the editor, do not inherit it), the default
// screen's root window, the atoms each speaks with asked in one round trip.
//
// Not thread-safe. Open() belongs on the GUI thread: libXau, which xcb_connect
// uses, keeps its file name in one static buffer.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/x11/XcbReply.h"

namespace tess {

class XConnection {
 public:
  // displayName as for XOpenDisplay; empty for $DISPLAY. Open() connects.
  explicit XConnection(QByteArray displayName);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // The display Qt's xcb connection uses; empty when the program is not on X11.
  static QByteArray QtDisplayName();

  // Where each atom goes, and its name.
  using Atoms = std::initializer_list<std::pair<uint32_t*, const char*>>;
  // Connects and interns atoms; in place of a broken connection, connects
  // anew (the server destroyed the old one's windows with it). True when
  // connected. After a failure, never tries again: the display is not there.
  [[nodiscard]] bool Open(Atoms atoms);
  // A connection that works is there.
  bool Connected() const;
  // nullptr until Open() succeeded, and after it failed.
  xcb_connection_t* get() const { return c_; }
  uint32_t Root() const { return root_; }

  // A 1x1 input-only window of ours, for the events of eventMask.
  uint32_t NewWindow(uint32_t eventMask);

  using Event = XcbReply<xcb_generic_event_t>;
  // Takes events until accept says one is the awaited (it may keep any it is
  // shown); false past deadlineMs (a QDeadlineTimer::current() value), once
  // *cancel turns true, or when the connection broke.
  using Accept = std::function<bool(Event& event)>;
  bool Wait(int64_t deadlineMs, const std::atomic<bool>* cancel, const Accept& accept);
  // A server time of now, from a change of property on window (which must
  // select property changes); 0 when none came by deadlineMs. Other events
  // that come first go to other.
  uint32_t ServerTime(uint32_t window, uint32_t property, int64_t deadlineMs, const std::atomic<bool>* cancel,
                      const std::function<void(Event)>& other);

 private:
  void Close();

  QByteArray displayName_;
  xcb_connection_t* c_ = nullptr;
  bool failed_ = false;
  uint32_t root_ = 0;
  uint32_t rootVisual_ = 0;
};

}  // namespace tess
