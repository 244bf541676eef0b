#pragma once

#include <functional>

class QObject;
class QWidget;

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
// the command that waits. Requests of other threads (the version check) and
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
};
