#include "ui/seams/RequestWait.h"

#include "Common/FileLogger.h"
#include "cluster/EndPointClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace
{
// Main thread only.
int GDepth = 0; // waits in progress (a request's, or a window's first showing)
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> GIdleWork;
std::vector<QPointer<QObject>> GClosing; // windows asked to close while waiting
// Input that queued up while a request was waited for, or after it while the
// command went on, is aimed at a state the user no longer sees: it is dropped
// until the event loop has gone through what was queued, or until the
// command opens a dialog. GStaleRound tells the passes of one such clearing
// from those of an earlier wait.
bool GStale = false;
unsigned GStaleRound = 0;
// Buttons whose press was dropped: their release is dropped too.
Qt::MouseButtons GDroppedButtons;
// The window whose close abandons the command, and the switch its requests carry.
QPointer<QWidget> GAbandonWindow;
std::shared_ptr<TRequestAbort> GAbandon;
// The application was told to quit while waiting: it quits once the wait is over.
bool GQuitHeld = false;

// Abandons the command of the main thread (once): the request waited for
// ends at once and no later one is sent.
void Abandon(const QString& AReason)
{
  if (!GAbandonWindow || !GAbandon || GAbandon->Aborted())
    return;
  GAbandon->Abort();
  LogInfo(AReason);
}

bool IsInput(QEvent::Type AType)
{
  switch (AType)
  {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::NonClientAreaMouseButtonPress:
  case QEvent::NonClientAreaMouseButtonDblClick:
  case QEvent::Wheel:
  case QEvent::KeyPress:
  case QEvent::ShortcutOverride:
  case QEvent::Shortcut:
  case QEvent::ContextMenu:
  case QEvent::InputMethod:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    return true;
  default:
    // A release passes when the press it ends was taken (the one that
    // started the command, say); the release of a dropped press is dropped
    // with it (see TWaitFilter).
    return false;
  }
}

bool IsModalWindow(QObject* AObject)
{
  if (!AObject->isWidgetType())
    return false;
  const auto* Widget = static_cast<QWidget*>(AObject);
  return Widget->isWindow() && Widget->isModal();
}

// Input delivered now is stale: a request is waited for, or it was queued
// before the command that waited returned. Input sent straight to a window
// outside any event loop (by a test's code) was never queued.
bool DropsInput()
{
  if (GDepth > 0)
    return true;
  return GStale && QThread::currentThread()->loopLevel() > 0;
}

bool IsWindow(QObject* AObject)
{
  if (AObject->isWindowType())
    return true;
  return AObject->isWidgetType() && static_cast<QWidget*>(AObject)->isWindow();
}

// The top-level widget of a window, or nullptr.
QWidget* WidgetOf(QObject* AObject)
{
  if (AObject->isWidgetType())
    return static_cast<QWidget*>(AObject);
  for (QWidget* Widget : QApplication::topLevelWidgets())
    if (Widget->windowHandle() == AObject)
      return Widget;
  return nullptr;
}

void CloseDeferredWindows()
{
  std::vector<QPointer<QObject>> Closing;
  Closing.swap(GClosing);
  for (const QPointer<QObject>& Window : Closing)
  {
    QWidget* Widget = Window ? WidgetOf(Window.data()) : nullptr;
    if (!Widget || !Widget->isVisible())
      continue;
    // While a dialog of the command is open the command is not over: the
    // close waits for the dialog to go (TWaitFilter sees it hide).
    if (QWidget* Modal = QApplication::activeModalWidget(); Modal && Modal != Widget)
    {
      GClosing.push_back(Window);
      continue;
    }
    Widget->close();
  }
}

// Carries out the held closes once nothing is waited for.
void CloseDeferredWindowsWhenIdle()
{
  QTimer::singleShot(0, qApp, []() { TRequestWait::WhenIdle(qApp, CloseDeferredWindows); });
}

// The stale input is cleared in two passes of the event loop: the first
// runs once the command has returned (or entered a dialog's loop, or
// another wait); by the second, the window-system events queued before the
// first have been handled, and dropped.
void ClearStaleInput(unsigned ARound, bool AFirstPass)
{
  if (!GStale || ARound != GStaleRound || GDepth > 0)
    return;
  if (AFirstPass)
    QMetaObject::invokeMethod(qApp, [ARound]() { ClearStaleInput(ARound, false); }, Qt::QueuedConnection);
  else
    GStale = false;
}

// Drops input while a wait is in progress and the stale input after it,
// and holds back closes while a wait is in progress.
class TWaitFilter final : public QObject
{
public:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override
  {
    const QEvent::Type Type = AEvent->type();
    if (Type == QEvent::MouseButtonRelease && GDroppedButtons)
    {
      const Qt::MouseButton Button = static_cast<QMouseEvent*>(AEvent)->button();
      if (GDroppedButtons & Button)
      {
        GDroppedButtons &= ~Button;
        return true;
      }
    }
    if (Type == QEvent::Show && GStale && GDepth == 0 && IsModalWindow(AObject))
    {
      // A dialog of the command takes input from the moment it is shown.
      GStale = false;
      return false;
    }
    if (Type == QEvent::Hide && !GClosing.empty() && IsModalWindow(AObject))
    {
      // The dialog that held back a close is gone.
      CloseDeferredWindowsWhenIdle();
      return false;
    }
    if (IsInput(Type))
    {
      if (!DropsInput())
      {
        // A new press ends whatever an earlier, dropped one left behind.
        if (Type == QEvent::MouseButtonPress)
          GDroppedButtons &= ~static_cast<QMouseEvent*>(AEvent)->button();
        return false;
      }
      if (Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonDblClick)
        GDroppedButtons |= static_cast<QMouseEvent*>(AEvent)->button();
      return true;
    }
    if (GDepth == 0)
      return false;
    if (Type == QEvent::Quit && AObject == qApp)
    {
      // The session ends (or the program is told to quit): the command is
      // abandoned, and the quit, which no window could take while the
      // command waits, is carried out once the wait is over.
      Abandon(QStringLiteral("The program was told to quit while a command waited for a cluster: the command is "
                             "abandoned"));
      GQuitHeld = true;
      AEvent->ignore();
      return true;
    }
    if (Type == QEvent::Close && IsWindow(AObject))
    {
      AEvent->ignore();
      const QPointer<QObject> Window(AObject);
      if (std::find(GClosing.begin(), GClosing.end(), Window) == GClosing.end())
        GClosing.push_back(Window);
      // The main window's close ends the program: it does not wait for the
      // command, unless a dialog of the command is open.
      QWidget* Widget = WidgetOf(AObject);
      const QWidget* Modal = QApplication::activeModalWidget();
      if (Widget && Widget == GAbandonWindow && (!Modal || Modal == Widget))
        Abandon(QStringLiteral("The window was closed while a command waited for a cluster: the command is abandoned"));
      return true;
    }
    return false;
  }
};

TWaitFilter* Filter()
{
  static TWaitFilter* Instance = new TWaitFilter; // lives as long as the process
  return Instance;
}

// One wait of the main thread: counted, with the filter in place, and the
// work held back for its end handed on when the last wait ends. After a
// request's wait the input queued meanwhile stays stale until the command
// is over.
class TWaitScope
{
public:
  explicit TWaitScope(bool ARequest) : FRequest(ARequest)
  {
    // The filter stays: it also drops stale input and the releases of
    // dropped presses after the wait.
    static QPointer<QCoreApplication> InstalledOn;
    if (InstalledOn != qApp)
    {
      qApp->installEventFilter(Filter());
      InstalledOn = qApp;
    }
    ++GDepth;
  }
  ~TWaitScope()
  {
    if (FRequest)
      GStale = true;
    if (GStale)
    {
      // A new round: the passes of an earlier one may have come during
      // this wait, and were skipped.
      const unsigned Round = ++GStaleRound;
      QMetaObject::invokeMethod(qApp, [Round]() { ClearStaleInput(Round, true); }, Qt::QueuedConnection);
    }
    if (--GDepth > 0)
      return;
    if (!GClosing.empty())
      CloseDeferredWindowsWhenIdle();
    if (GQuitHeld)
    {
      GQuitHeld = false;
      QTimer::singleShot(0, qApp, []() { TRequestWait::WhenIdle(qApp, []() { QCoreApplication::quit(); }); });
    }
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> Work;
    Work.swap(GIdleWork);
    for (auto& [Context, Body] : Work)
      if (Context)
      {
        QObject* Target = Context.data();
        QTimer::singleShot(0, Target, [Target, Body = std::move(Body)]() { TRequestWait::WhenIdle(Target, Body); });
      }
  }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;

private:
  bool FRequest;
};

bool OnMainThread()
{
  const QCoreApplication* App = QCoreApplication::instance();
  return App && QThread::currentThread() == App->thread();
}

class TPaintingWait final : public TRequestWaitHook
{
public:
  bool TakesThisThread() const noexcept override
  {
    // A request sent while another is waited for (by a timer, say) blocks.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && OnMainThread() && GDepth == 0;
  }

  void Wait(TTransferWait& AWait) noexcept override
  {
    if (AWait.WaitFor(TRequestWait::QuietMs))
      return;
    try
    {
      const TWaitScope Scope(true);
      QEventLoop Loop;
      AWait.SetWake([&Loop]() { QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection); });
      if (!AWait.Finished())
        Loop.exec();
      // Once this returns the wake-up cannot reach the loop any more.
      AWait.SetWake({});
      // The loop also ends, before the answer, when the application quits
      // (and at once when it has quit before): nothing is painted any more,
      // so the command is abandoned rather than waited for.
      if (!AWait.Finished())
        Abandon(QStringLiteral("The program quit while a command waited for a cluster: the command is abandoned"));
    }
    catch (...)
    {
      AWait.SetWake({});
    }
    AWait.WaitFor(-1);
  }
};
} // namespace

void TRequestWait::Install()
{
  static TPaintingWait Hook;
  if (TEndpointClient::WaitHook() != &Hook)
    TEndpointClient::SetWaitHook(&Hook);
}

bool TRequestWait::Waiting()
{
  return OnMainThread() && GDepth > 0;
}

void TRequestWait::WhenIdle(QObject* AContext, std::function<void()> AWork)
{
  if (!AContext || !AWork)
    return;
  if (!Waiting())
  {
    AWork();
    return;
  }
  GIdleWork.emplace_back(QPointer<QObject>(AContext), std::move(AWork));
}

void TRequestWait::AbandonOnClose(QWidget* AWindow)
{
  GAbandonWindow = AWindow;
  GAbandon = AWindow ? std::make_shared<TRequestAbort>() : nullptr;
}

std::shared_ptr<TRequestAbort> TRequestWait::CommandAbort()
{
  if (!OnMainThread() || !GAbandonWindow)
    return nullptr;
  return GAbandon;
}

bool TRequestWait::Abandoned()
{
  const std::shared_ptr<TRequestAbort> Switch = CommandAbort();
  return Switch && Switch->Aborted();
}

void TRequestWait::WaitUntilExposed(QWidget* AWindow, int AMilliseconds)
{
  if (!AWindow || !OnMainThread() || !AWindow->isVisible())
    return;
  const QPointer<QWidget> Window(AWindow);
  auto Exposed = [&Window]()
  { return !Window || !Window->isVisible() || (Window->windowHandle() && Window->windowHandle()->isExposed()); };
  const TWaitScope Scope(false);
  QElapsedTimer Clock;
  Clock.start();
  while (!Exposed() && Clock.elapsed() < AMilliseconds)
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!Exposed())
      QThread::msleep(5);
  }
  // The first paint of what the expose asked for.
  QCoreApplication::processEvents();
}
