#include "ui/seams/RequestWait.h"

#include "cluster/EndPointClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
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
int GDepth = 0;                           // waits in progress (a request's, or a window's first showing)
const TTransferWait* GTransfer = nullptr; // the request waited for, while one is
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> GIdleWork;
std::vector<QPointer<QObject>> GClosing; // windows asked to close while waiting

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
    // Releases pass: the press they end was taken before the wait, or was
    // dropped, so they start nothing.
    return false;
  }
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
    // As for any window, a close is not taken while a dialog holds the program.
    if (QWidget* Modal = QApplication::activeModalWidget(); Modal && Modal != Widget)
      continue;
    Widget->close();
  }
}

// Drops input and holds back closes while a wait is in progress.
class TWaitFilter final : public QObject
{
public:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override
  {
    if (GDepth == 0)
      return false;
    const QEvent::Type Type = AEvent->type();
    if (IsInput(Type))
      return !GTransfer || !GTransfer->Finished();
    if (Type == QEvent::Close && IsWindow(AObject))
    {
      AEvent->ignore();
      const QPointer<QObject> Window(AObject);
      if (std::find(GClosing.begin(), GClosing.end(), Window) == GClosing.end())
        GClosing.push_back(Window);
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
// work held back for its end handed on when the last wait ends.
class TWaitScope
{
public:
  explicit TWaitScope(const TTransferWait* ATransfer) : FPrevious(GTransfer)
  {
    if (GDepth++ == 0)
      qApp->installEventFilter(Filter());
    if (ATransfer)
      GTransfer = ATransfer;
  }
  ~TWaitScope()
  {
    GTransfer = FPrevious;
    if (--GDepth > 0)
      return;
    qApp->removeEventFilter(Filter());
    if (!GClosing.empty())
      QTimer::singleShot(0, qApp, []() { TRequestWait::WhenIdle(qApp, CloseDeferredWindows); });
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
  const TTransferWait* FPrevious;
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
      const TWaitScope Scope(&AWait);
      QEventLoop Loop;
      AWait.SetWake([&Loop]() { QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection); });
      if (!AWait.Finished())
        Loop.exec();
      // Once this returns the wake-up cannot reach the loop any more.
      AWait.SetWake({});
    }
    catch (...)
    {
      AWait.SetWake({});
    }
    // The loop also ends when the application quits: the rest is waited for here.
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

void TRequestWait::WaitUntilExposed(QWidget* AWindow, int AMilliseconds)
{
  if (!AWindow || !OnMainThread() || !AWindow->isVisible())
    return;
  const QPointer<QWidget> Window(AWindow);
  auto Exposed = [&Window]()
  { return !Window || !Window->isVisible() || (Window->windowHandle() && Window->windowHandle()->isExposed()); };
  const TWaitScope Scope(nullptr);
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
