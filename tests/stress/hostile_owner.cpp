/* Clipboard owners that misbehave, and a probe that measures how long a program
 * takes to answer, for the hostile-owner stress test.
 *
 *   hostile_owner silent
 *       takes the CLIPBOARD selection and never answers a request for it
 *       (prints "request" for each one it receives)
 *   hostile_owner incr-die <bytes>
 *       offers a text of <bytes> bytes, starts the incremental transfer of the
 *       first request for it, sends two chunks and ends in the middle
 *   hostile_owner storm <changes per second> <seconds> <prefix>
 *       takes the selection again and again with a new text each time
 *       ("<prefix> <n>"), then keeps "<prefix> fine" and serves it until ended
 *   hostile_owner incr-slow <bytes> <piece bytes> <pause ms> [<pieces>]
 *       offers a text of <bytes> bytes by incremental transfer, one piece of
 *       <piece bytes> each <pause ms> after the requestor asks for it; with
 *       <pieces>, stops sending after that many but keeps the selection
 *       (prints "pieces <n>" whenever it has sent all it will)
 *   hostile_owner silent-retake <period ms>
 *       never answers, and takes the selection again every <period ms>
 *   hostile_owner late <bytes> <delay ms>
 *       answers a request for the text only after <delay ms>, then writes it
 *       by incremental transfer in pieces of 256 KiB; its formats and time stamp
 *       at once
 *   hostile_owner save-stream <bytes> <pause ms>
 *       takes the selection, asks the clipboard manager to take its content
 *       over (SAVE_TARGETS), and answers every request for the text with an
 *       incremental transfer of <bytes> bytes in pieces of 256 KiB, each
 *       <pause ms> after the requestor asked for it (a huge size stands for a
 *       stream without end); prints the manager's answer ("save saved",
 *       "save refused"), "cleared" if it loses the selection, and, each time
 *       the requestors stop asking for 2 s, "streamed <bytes>" (the most one
 *       transfer sent)
 *   hostile_owner save-stall
 *       takes the selection, asks for a hand-over as above, then answers
 *       nothing at all (prints "asked")
 *   hostile_owner save-foreign
 *       asks for a hand-over without owning the selection; prints the answer
 *       ("save saved", "save refused", or "save unanswered" after 10 s)
 *   hostile_owner request-for-owner
 *       asks for the text in the name of the selection's owner: the requestor
 *       of its request is the owner's own window (prints "requested")
 *   hostile_owner stall-readers <n> stay|die
 *       asks for the text from n windows of its own at once and never takes a
 *       piece; prints "incr <k> of <n>" (the answers that began a transfer in
 *       pieces), then stays, or ends with its windows
 *   hostile_owner ping <window> <milliseconds>
 *       sends _NET_WM_PING to the window every 20 ms for that long and prints
 *       the longest time the window's program took to answer ("max_ms <n>"),
 *       how many answers took over a second ("slow <n>"), and the longest
 *       round trip to the X server itself meanwhile ("server_ms <n>"): the
 *       part of a wait that a busy server, not the program, accounts for
 *
 * Each owner prints "owned" once it holds the selection. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

static Display* dpy;
static Window win;
static Atom aClipboard, aTargets, aUtf8, aTextPlain, aTextPlainUtf8, aIncr, aTimestamp, aManager, aSaveTargets;

/* A requestor that gave up may destroy its window: that is its right, not a fault. */
static int errors;
static int IgnoreErrors(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  ++errors;
  return 0;
}

static long long NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void Open(void) {
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "cannot open display\n");
    exit(2);
  }
  XSetErrorHandler(IgnoreErrors);
  win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, win, PropertyChangeMask);
  aClipboard = XInternAtom(dpy, "CLIPBOARD", False);
  aTargets = XInternAtom(dpy, "TARGETS", False);
  aUtf8 = XInternAtom(dpy, "UTF8_STRING", False);
  aTextPlain = XInternAtom(dpy, "text/plain", False);
  aTextPlainUtf8 = XInternAtom(dpy, "text/plain;charset=utf-8", False);
  aIncr = XInternAtom(dpy, "INCR", False);
  aTimestamp = XInternAtom(dpy, "TIMESTAMP", False);
  aManager = XInternAtom(dpy, "CLIPBOARD_MANAGER", False);
  aSaveTargets = XInternAtom(dpy, "SAVE_TARGETS", False);
}

/* A server time for the ownership: the time of a property change of our own. */
static Time ServerTime(void) {
  XEvent ev;
  XChangeProperty(dpy, win, XA_WM_NAME, XA_STRING, 8, PropModeAppend, (const unsigned char*)"", 0);
  XWindowEvent(dpy, win, PropertyChangeMask, &ev);
  return ev.xproperty.time;
}

static Time Own(void) {
  const Time t = ServerTime();
  XSetSelectionOwner(dpy, aClipboard, win, t);
  if (XGetSelectionOwner(dpy, aClipboard) != win) {
    fprintf(stderr, "could not take the selection\n");
    exit(2);
  }
  return t;
}

static void Notify(const XSelectionRequestEvent* req, Atom property) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xselection.type = SelectionNotify;
  ev.xselection.display = req->display;
  ev.xselection.requestor = req->requestor;
  ev.xselection.selection = req->selection;
  ev.xselection.target = req->target;
  ev.xselection.property = property;
  ev.xselection.time = req->time;
  XSendEvent(dpy, req->requestor, False, 0, &ev);
  XFlush(dpy);
}

static int IsText(Atom target) {
  return target == aUtf8 || target == aTextPlain || target == aTextPlainUtf8 || target == XA_STRING;
}

/* Answers a request with the whole text in one property. */
static void Serve(const XSelectionRequestEvent* req, const char* text, Time owned) {
  const Atom property = req->property != None ? req->property : req->target;
  if (req->target == aTargets) {
    const Atom targets[] = {aTargets, aTimestamp, aUtf8, aTextPlainUtf8, aTextPlain, XA_STRING};
    XChangeProperty(dpy, req->requestor, property, XA_ATOM, 32, PropModeReplace, (const unsigned char*)targets,
                    (int)(sizeof targets / sizeof targets[0]));
  } else if (req->target == aTimestamp) {
    const long stamp = (long)owned;
    XChangeProperty(dpy, req->requestor, property, XA_INTEGER, 32, PropModeReplace, (const unsigned char*)&stamp, 1);
  } else if (IsText(req->target)) {
    XChangeProperty(dpy, req->requestor, property, req->target, 8, PropModeReplace, (const unsigned char*)text,
                    (int)strlen(text));
  } else {
    Notify(req, None);
    return;
  }
  Notify(req, property);
}

static int Silent(void) {
  Own();
  printf("owned\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev); /* requests are read and never answered */
    if (ev.type == SelectionRequest) {
      printf("request\n");
      fflush(stdout);
    }
  }
  return 0;
}

static int IncrDie(long bytes) {
  const Time owned = Own();
  printf("owned\n");
  fflush(stdout);
  enum { kChunk = 65536 };
  static char chunk[kChunk];
  memset(chunk, 'i', sizeof chunk);
  Window requestor = None;
  Atom property = None, target = None;
  int sent = 0;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent* req = &ev.xselectionrequest;
      if (IsText(req->target) && requestor == None) {
        /* Start the incremental transfer: announce the size, then wait for the
         * requestor to delete the property before each chunk. */
        requestor = req->requestor;
        property = req->property != None ? req->property : req->target;
        target = req->target;
        XSelectInput(dpy, requestor, PropertyChangeMask);
        const long size = bytes;
        XChangeProperty(dpy, requestor, property, aIncr, 32, PropModeReplace, (const unsigned char*)&size, 1);
        Notify(req, property);
      } else {
        Serve(req, "", owned);
      }
    } else if (ev.type == PropertyNotify && ev.xproperty.window == requestor && ev.xproperty.atom == property &&
               ev.xproperty.state == PropertyDelete) {
      if (sent == 2) {
        /* In the middle of the transfer: gone, as a crashed program is. */
        _exit(0);
      }
      XChangeProperty(dpy, requestor, property, target, 8, PropModeReplace, (const unsigned char*)chunk, kChunk);
      XFlush(dpy);
      ++sent;
    }
  }
}

static int Storm(int rate, int seconds, const char* prefix) {
  char text[256];
  int n = 0;
  Time owned = Own();
  snprintf(text, sizeof text, "%s %d", prefix, n);
  printf("owned\n");
  fflush(stdout);
  const long long start = NowMs();
  const long long end = start + (long long)seconds * 1000;
  long long next = start;
  int stormy = 1;
  for (;;) {
    const long long now = NowMs();
    if (stormy && now >= end) {
      stormy = 0;
      owned = Own();
      snprintf(text, sizeof text, "%s fine", prefix);
      printf("changes %d\n", n + 1);
      fflush(stdout);
    } else if (stormy && now >= next) {
      owned = Own();
      snprintf(text, sizeof text, "%s %d", prefix, ++n);
      next += 1000 / rate;
    }
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == SelectionRequest) Serve(&ev.xselectionrequest, text, owned);
      if (ev.type == SelectionClear) {
        if (!stormy) return 0; /* another owner took over after the storm */
      }
    }
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    const long long wait = stormy ? next - NowMs() : 1000;
    poll(&pfd, 1, wait > 0 ? (int)wait : 0);
  }
}

static void Announce(const XSelectionRequestEvent* req, Atom property, long bytes) {
  XSelectInput(dpy, req->requestor, PropertyChangeMask);
  XChangeProperty(dpy, req->requestor, property, aIncr, 32, PropModeReplace, (const unsigned char*)&bytes, 1);
  Notify(req, property);
}

/* Waits for the requestor to delete property, up to timeoutMs; 0 when it did not. */
static int WaitDelete(Window requestor, Atom property, long long timeoutMs) {
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == PropertyNotify && ev.xproperty.window == requestor && ev.xproperty.atom == property &&
          ev.xproperty.state == PropertyDelete)
        return 1;
      /* Requests that come meanwhile are left unanswered. */
    }
    const long long left = end - NowMs();
    if (left <= 0) return 0;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, (int)left);
  }
}

/* Sends bytes in pieces by incremental transfer; stops after maxPieces (< 0: all). */
static void SendIncr(const XSelectionRequestEvent* req, long bytes, long piece, int pauseMs, int maxPieces) {
  const Atom property = req->property != None ? req->property : req->target;
  Announce(req, property, bytes);
  char* data = (char*)malloc((size_t)piece);
  memset(data, 'p', (size_t)piece);
  long sent = 0;
  int pieces = 0;
  while (WaitDelete(req->requestor, property, 30000)) {
    if (maxPieces >= 0 && pieces == maxPieces) break;
    if (pauseMs > 0) usleep((useconds_t)pauseMs * 1000);
    const long n = bytes - sent < piece ? bytes - sent : piece;
    XChangeProperty(dpy, req->requestor, property, req->target, 8, PropModeReplace, (const unsigned char*)data, (int)n);
    XFlush(dpy);
    if (n == 0) break;
    sent += n;
    ++pieces;
  }
  free(data);
  printf("pieces %d\n", pieces);
  fflush(stdout);
}

/* Serves the text by incremental transfer, each request delayMs after it came. */
static int IncrSlow(long bytes, long piece, int pauseMs, int maxPieces, int delayMs) {
  const Time owned = Own();
  printf("owned\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type != SelectionRequest) continue;
    if (IsText(ev.xselectionrequest.target)) {
      if (delayMs > 0) usleep((useconds_t)delayMs * 1000);
      SendIncr(&ev.xselectionrequest, bytes, piece, pauseMs, maxPieces);
      if (maxPieces >= 0) {
        for (;;) XNextEvent(dpy, &ev); /* keeps the selection, answers nothing more */
      }
    } else {
      Serve(&ev.xselectionrequest, "", owned);
    }
  }
}

static int SilentRetake(int periodMs) {
  Own();
  printf("owned\n");
  fflush(stdout);
  long long next = NowMs() + periodMs;
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
    }
    const long long left = next - NowMs();
    if (left <= 0) {
      Own();
      next += periodMs;
      continue;
    }
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, (int)left);
  }
}

/* Asks the clipboard manager to take the clipboard over, as a program quitting does. */
static void AskSave(void) {
  const Atom property = XInternAtom(dpy, "HOSTILE_SAVE", False);
  XConvertSelection(dpy, aManager, aSaveTargets, property, win, ServerTime());
  XFlush(dpy);
}

/* The manager's answer to AskSave, if ev is it. */
static int PrintSaveAnswer(const XEvent* ev) {
  if (ev->type != SelectionNotify || ev->xselection.selection != aManager) return 0;
  printf("save %s\n", ev->xselection.property != None ? "saved" : "refused");
  fflush(stdout);
  return 1;
}

static int SaveForeign(void) {
  AskSave();
  const long long end = NowMs() + 10000;
  while (NowMs() < end) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (PrintSaveAnswer(&ev)) return 0;
    }
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, 100);
  }
  printf("save unanswered\n");
  fflush(stdout);
  return 0;
}

static int SaveStall(void) {
  Own();
  printf("owned\n");
  fflush(stdout);
  AskSave();
  printf("asked\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev); /* neither its content nor anything else is ever given */
  }
}

/* Transfers in pieces that never end, one per requestor and property. */
enum { kStreams = 16, kStreamPiece = 256 * 1024 };
struct Stream {
  Window requestor;
  Atom property, target;
  long long sent;
};

static int SaveStream(long long bytes, int pauseMs) {
  const Time owned = Own();
  printf("owned\n");
  fflush(stdout);
  AskSave();
  static char piece[kStreamPiece];
  memset(piece, 's', sizeof piece);
  struct Stream streams[kStreams];
  int count = 0;
  long long most = 0, lastAsked = NowMs();
  int told = 1;
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (PrintSaveAnswer(&ev)) continue;
      if (ev.type == SelectionClear) {
        printf("cleared\n");
        fflush(stdout);
      } else if (ev.type == SelectionRequest) {
        const XSelectionRequestEvent* req = &ev.xselectionrequest;
        if (IsText(req->target) && count < kStreams) {
          const Atom property = req->property != None ? req->property : req->target;
          struct Stream* s = &streams[count++];
          s->requestor = req->requestor;
          s->property = property;
          s->target = req->target;
          s->sent = 0;
          Announce(req, property, 0x7fffffff);
        } else {
          Serve(req, "", owned);
        }
      } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
        for (int i = 0; i < count; ++i) {
          struct Stream* s = &streams[i];
          if (s->requestor != ev.xproperty.window || s->property != ev.xproperty.atom || s->sent > bytes) continue;
          if (pauseMs > 0) usleep((useconds_t)pauseMs * 1000);
          /* After the last piece, the empty one that ends the transfer. */
          const long long n = bytes - s->sent < (long long)kStreamPiece ? bytes - s->sent : (long long)kStreamPiece;
          XChangeProperty(dpy, s->requestor, s->property, s->target, 8, PropModeReplace, (const unsigned char*)piece,
                          (int)n);
          XFlush(dpy);
          s->sent += n > 0 ? n : 1;
          if (n > 0 && s->sent > most) most = s->sent;
          lastAsked = NowMs();
          told = 0;
        }
      }
    }
    if (!told && NowMs() - lastAsked >= 2000) {
      printf("streamed %lld\n", most);
      fflush(stdout);
      told = 1;
    }
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, 100);
  }
}

static int RequestForOwner(void) {
  const Window owner = XGetSelectionOwner(dpy, aClipboard);
  if (owner == None) {
    printf("no owner\n");
    return 1;
  }
  XConvertSelection(dpy, aClipboard, aUtf8, XInternAtom(dpy, "HOSTILE_TEXT", False), owner, CurrentTime);
  XSync(dpy, False);
  printf("requested\n");
  fflush(stdout);
  return 0;
}

static int StallReaders(int n, int die) {
  enum { kMax = 64 };
  if (n > kMax) n = kMax;
  Window windows[kMax];
  const Atom property = XInternAtom(dpy, "HOSTILE_TEXT", False);
  for (int i = 0; i < n; ++i) {
    windows[i] = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(dpy, aClipboard, aUtf8, property, windows[i], CurrentTime);
  }
  XFlush(dpy);
  int answers = 0, incr = 0;
  const long long end = NowMs() + 10000;
  while (answers < n && NowMs() < end) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != SelectionNotify) continue;
      ++answers;
      if (ev.xselection.property == None) continue;
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = NULL;
      if (XGetWindowProperty(dpy, ev.xselection.requestor, ev.xselection.property, 0, 1, False, AnyPropertyType,
                             &type, &format, &items, &after, &data) == Success &&
          type == aIncr)
        ++incr;
      if (data) XFree(data);
    }
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&pfd, 1, 100);
  }
  printf("incr %d of %d\n", incr, n);
  fflush(stdout);
  if (die) return 0;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev); /* never takes a piece */
  }
}

static int Ping(Window target, long durationMs) {
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  const Window root = DefaultRootWindow(dpy);
  /* Qt answers to the root window, for clients that ask for its structure events. */
  XSelectInput(dpy, root, StructureNotifyMask);
  const long long start = NowMs();
  long long worst = 0, server = 0;
  int slow = 0;
  unsigned long serial = 1;
  while (NowMs() - start < durationMs) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)ping;
    ev.xclient.data.l[1] = (long)serial; /* stands for the time: identifies the answer */
    ev.xclient.data.l[2] = (long)target;
    XSendEvent(dpy, target, False, NoEventMask, &ev);
    XFlush(dpy);
    const long long sentAt = NowMs();
    int answered = 0;
    /* Waits for this ping's answer for as long as it takes, up to 60 s. */
    while (!answered && NowMs() - sentAt < 60000) {
      while (XPending(dpy)) {
        XNextEvent(dpy, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == protocols &&
            (Atom)ev.xclient.data.l[0] == ping && (unsigned long)ev.xclient.data.l[1] == serial) {
          answered = 1;
        }
      }
      if (!answered) {
        struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&pfd, 1, 10);
        /* The server's own share of the wait. */
        const long long syncAt = NowMs();
        XSync(dpy, False);
        if (NowMs() - syncAt > server) server = NowMs() - syncAt;
      }
    }
    const long long took = NowMs() - sentAt;
    if (took > worst) worst = took;
    if (took > 1000) ++slow;
    if (!answered) break;
    ++serial;
    usleep(20000);
  }
  printf("max_ms %lld\nslow %d\npings %lu\nserver_ms %lld\n", worst, slow, serial, server);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Open();
  if (strcmp(argv[1], "silent") == 0) return Silent();
  if (strcmp(argv[1], "incr-die") == 0 && argc == 3) return IncrDie(atol(argv[2]));
  if (strcmp(argv[1], "storm") == 0 && argc == 5) return Storm(atoi(argv[2]), atoi(argv[3]), argv[4]);
  if (strcmp(argv[1], "incr-slow") == 0 && (argc == 5 || argc == 6))
    return IncrSlow(atol(argv[2]), atol(argv[3]), atoi(argv[4]), argc == 6 ? atoi(argv[5]) : -1, 0);
  if (strcmp(argv[1], "silent-retake") == 0 && argc == 3) return SilentRetake(atoi(argv[2]));
  if (strcmp(argv[1], "late") == 0 && argc == 4) return IncrSlow(atol(argv[2]), 256 * 1024, 0, -1, atoi(argv[3]));
  if (strcmp(argv[1], "save-stream") == 0 && argc == 4) return SaveStream(atoll(argv[2]), atoi(argv[3]));
  if (strcmp(argv[1], "save-stall") == 0) return SaveStall();
  if (strcmp(argv[1], "save-foreign") == 0) return SaveForeign();
  if (strcmp(argv[1], "request-for-owner") == 0) return RequestForOwner();
  if (strcmp(argv[1], "stall-readers") == 0 && argc == 4) return StallReaders(atoi(argv[2]), strcmp(argv[3], "die") == 0);
  if (strcmp(argv[1], "ping") == 0 && argc == 4) return Ping((Window)strtoul(argv[2], NULL, 0), atol(argv[3]));
  fprintf(stderr, "usage: see the comment at the top\n");
  return 2;
}
