#pragma once
// The system clipboard, plain text only (CLIPBOARD selection on X11).

#include <QObject>
#include <QString>

namespace tess {

// The largest text the program keeps (as many bytes as a stored entry may be recalled with); a larger one is not read.
inline constexpr qsizetype kLargestTextBytes = qsizetype{128} << 20;

class Clipboard : public QObject {
  Q_OBJECT
 public:
  enum class Status {
    Ok,      // done
    Busy,    // held by another program: retry after pumping events
    Secret,  // read only: a password manager marked the text secret, now or before in this run; no text given
    Failed,  // any other failure
  };

  using QObject::QObject;
  ~Clipboard() override = default;

  // The clipboard's plain text; a clipboard without text gives "" and Ok.
  // Never waits long on another program: the event loop must keep running
  // whatever the owner does. A read that needs longer than a moment goes on
  // behind and gives Failed meanwhile (the caller keeps its previous value); a
  // later call gives its outcome. A read that does not finish (the owner is
  // silent, stalls or goes away) is Failed, never the empty text; so is a text
  // over kLargestTextBytes, whose reading stops there.
  [[nodiscard]] virtual Status ReadText(QString& text) = 0;
  // Empty the clipboard and put text on it.
  [[nodiscard]] virtual Status PutText(const QString& text) = 0;
  // Empty the clipboard.
  [[nodiscard]] virtual Status Clear() = 0;

  // Keeping the text when the program that copied it quits. While on, the text
  // last given to Keep() is put back on the clipboard when its owner goes away
  // without handing it over, and an owner that offers its text when quitting
  // has it taken over. Put back only while no other program has taken the
  // clipboard since; beside another clipboard manager, only once it has left
  // the clipboard empty for a moment. Off until switched on; where the desktop
  // offers no way, nothing happens.
  virtual void SetKeeping(bool on) { static_cast<void>(on); }
  // The text the watcher stored from the content it read last; a null string
  // when that content is not to be kept (a secret, no text, a text not stored).
  virtual void Keep(const QString& text) { static_cast<void>(text); }

 signals:
  // The clipboard's owner went away without handing its content over (said
  // where the desktop tells; after the put-back, if any).
  void OwnerQuit();
  // The desktop's clipboard service went away for good (a Wayland compositor
  // that ended); said once. fellBack: another way to the clipboard serves now.
  void ConnectionLost(bool fellBack);
};

}  // namespace tess
