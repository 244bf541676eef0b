#pragma once

#include <functional>
#include <memory>

class QObject;
class QWidget;
class TRequestAbort;

// The main thread's way of waiting for a cluster's answer. A request stays
// synchronous for the code that sends it (one at a time, in order, returning
// or raising once the answer is in), but after a short moment the windows
// are kept painting, moving and resizing while it waits. Meanwhile they take
// no input: mouse presses, keys, wheel turns and drops are dropped (and the
// releases of dropped presses), also once the answer is in, so that no
// second command can start inside the first. Input queued while the command
// waited or went on after it is dropped too, until the command has returned
// to the event loop or opened a dialog, which takes input as usual. A window
// the user (or the window manager) closes meanwhile closes once the command
// and the dialogs it opens are over, so that no window is destroyed under
// the command that waits. Closing the main window ends the program, so its
// close does not wait for the command: the command is abandoned (see
// AbandonOnClose). Requests of other threads (the version check) and
// requests sent while one waits block as before.
class TRequestWait
{
public:
  TRequestWait() = delete;

  // How long a request blocks before the windows are kept painting (ms): a
  // quick answer comes without any event being handled.
  static constexpr int QuietMs = 100;

  // Installs the wait for every request of the process; calling it again
  // does nothing. The application object and every cluster request call it.
  static void Install();

  // True while a request of the main thread is waited for.
  static bool Waiting();

  // Runs AWork now when nothing is waited for, else on AContext's thread
  // once the waiting is over (not at all when AContext is gone by then).
  // For work that opens a window of its own, which must not come up in the
  // middle of a command.
  static void WhenIdle(QObject* AContext, std::function<void()> AWork);

  // Handles events (taking no input) until AWindow is on the screen and has
  // painted, for at most AMilliseconds.
  static void WaitUntilExposed(QWidget* AWindow, int AMilliseconds);

  // Makes AWindow (the main window) the window whose close abandons the
  // command of the main thread, with a switch of its own, which every cluster
  // request of that thread carries from then on (CommandAbort). The switch
  // fires, and the command is abandoned, when while the main thread waits
  // - AWindow is closed and no dialog of the command is open (a close while
  //   one is open is held until the dialog and the command are over); the
  //   close is carried out as soon as the command has returned;
  // - the program is told to quit (the session ends); the quit, which no
  //   window could take during the wait, is carried out once it is over;
  // - the application's event loops end (an exit) before the answer.
  // The request waited for then ends at once, later ones end before they
  // are sent, and the command ends without a word (ECommandAbandoned). One
  // line is logged, at info level.
  static void AbandonOnClose(QWidget* AWindow);
  // The switch of that window while it exists, on the main thread; nullptr
  // elsewhere and when there is none.
  static std::shared_ptr<TRequestAbort> CommandAbort();
  // True once that switch has fired: the window is closing.
  static bool Abandoned();
};
