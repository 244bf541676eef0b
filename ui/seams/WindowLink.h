#pragma once

#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

// The way a background task reaches a window: the task keeps a shared
// TWindowLink (never the window itself) and posts work through it; the work
// runs later on the window's thread. The window detaches the link when it is
// destroyed, and from then on every post is dropped, so a task that outlives
// the window can never reach it.
class TWindowLink
{
public:
  explicit TWindowLink(QObject* AWindow) : FWindow(AWindow) {}
  TWindowLink(const TWindowLink&) = delete;
  TWindowLink& operator=(const TWindowLink&) = delete;

  // From any thread: queues AWork for the window's thread. False (and AWork
  // dropped) when the window is gone.
  bool Post(std::function<void()> AWork)
  {
    QMutexLocker Lock(&FLock);
    if (!FWindow)
      return false;
    // Work still queued when the window is destroyed is discarded with it.
    return QMetaObject::invokeMethod(FWindow, std::move(AWork), Qt::QueuedConnection);
  }

  // Called by the window's destructor, before the window object goes away.
  void Detach()
  {
    QMutexLocker Lock(&FLock);
    FWindow = nullptr;
  }

private:
  QMutex FLock;
  QObject* FWindow;
};
