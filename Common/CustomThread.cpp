/*
 * Runs one worker thread per object and provides the manual-reset events used to steer it. Events
 * of one group share a mutex and a condition variable, so a single wait can watch several of them.
 * ThreadStart creates the events, then the thread; ThreadMain signals Started, runs Execute and
 * signals Finished. ThreadStop raises the terminate flag and ShouldFinish, and a waited stop then
 * joins the thread before it releases the events.
 */
#include "Common/CustomThread.h"

#include "Common/Exceptions.h"

#include <QThread>

#include <chrono>
#include <system_error>

#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#include <unistd.h>
#endif

// ---------------------------------------------------------------------------
// TManualResetEvent

TManualResetEvent::TManualResetEvent(const TManualResetEvent* AShareWaitsWith)
  : FGroup(AShareWaitsWith ? AShareWaitsWith->FGroup : std::make_shared<TWaitGroup>())
{
}

void TManualResetEvent::SetEvent()
{
  std::lock_guard<std::mutex> Guard(FGroup->Mutex);
  if (FSignalled)
    return;
  FSignalled = true;
  // Waiters on different events of the group sleep on this one condition, so all are woken; waking
  // just one could pick a waiter whose own event is still unset.
  FGroup->Condition.notify_all();
}

void TManualResetEvent::ResetEvent()
{
  std::lock_guard<std::mutex> Guard(FGroup->Mutex);
  FSignalled = false;
}

bool TManualResetEvent::IsSet() const
{
  std::lock_guard<std::mutex> Guard(FGroup->Mutex);
  return FSignalled;
}

bool TManualResetEvent::WaitFor(quint32 AMilliseconds)
{
  return WaitForAny({this}, AMilliseconds) == 0;
}

int TManualResetEvent::WaitForAny(std::initializer_list<TManualResetEvent*> AEvents, quint32 AMilliseconds)
{
  if (AEvents.size() == 0)
    return -1;
  TWaitGroup& Group = *(*AEvents.begin())->FGroup;
  for (const TManualResetEvent* Event : AEvents)
    if (Event->FGroup.get() != &Group)
      throw EError(QStringLiteral("Events waited on together must share their waits"));

  // Reads the flags without locking, so it may be called only while the group's mutex is held.
  const auto FirstSet = [&AEvents]() -> int {
    int Index = 0;
    for (const TManualResetEvent* Event : AEvents)
    {
      if (Event->FSignalled)
        return Index;
      ++Index;
    }
    return -1;
  };

  std::unique_lock<std::mutex> Guard(Group.Mutex);
  // Handled apart because 0xFFFFFFFF taken as milliseconds would end after about 49.7 days.
  if (AMilliseconds == INFINITE_WAIT)
  {
    Group.Condition.wait(Guard, [&] { return FirstSet() >= 0; });
    return FirstSet();
  }
  // The steady clock keeps the limit unaffected by changes to the system time. With 0 milliseconds
  // the flags are checked and the result returned without sleeping.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
  Group.Condition.wait_until(Guard, Deadline, [&] { return FirstSet() >= 0; });
  return FirstSet();
}

// ---------------------------------------------------------------------------

quint32 CurrentThreadNumber() noexcept
{
  // Worked out once per thread, on its first call, and then reused.
  thread_local const quint32 Number = []() -> quint32 {
#if defined(Q_OS_LINUX)
    return static_cast<quint32>(::syscall(SYS_gettid));
#else
    return static_cast<quint32>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
  }();
  return Number;
}

// ---------------------------------------------------------------------------
// TCustomThread

TCustomThread::TCustomThread() = default;

TCustomThread::~TCustomThread()
{
  try
  {
    // A descendant has normally stopped the thread in its own destructor
    // already; then this finds nothing left to do.
    ThreadStop(true, INFINITE_WAIT);
  }
  catch (...)
  {
  }
  if (FThread.joinable())
  {
    // Only reached when the object is destroyed on its own worker thread,
    // which cannot wait for itself.
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
}

bool TCustomThread::ThreadStart(bool AWaitTillStarted, quint32 AMilliseconds)
{
  {
    std::lock_guard<std::recursive_mutex> Guard(FCriticalSection);
    if (FStarted)
      return false;
  }

  try
  {
    // Finished comes first because the other two join its wait group. All three must exist before
    // the thread does, since ThreadMain signals Started at once.
    FFinishedEvent = std::make_unique<TManualResetEvent>();
    FShouldFinishEvent = std::make_unique<TManualResetEvent>(FFinishedEvent.get());
    FStartedEvent = std::make_unique<TManualResetEvent>(FFinishedEvent.get());
  }
  catch (const std::bad_alloc&)
  {
    ReleaseEvents();
    return false;
  }

  // Called between creating the events and the thread, so a descendant can add an event to the
  // group here before Execute needs it.
  DoBeforeStart(false);
  // A failed start leaves the flag set, so a retry has to clear it before the new worker polls it.
  SetTerminated(false);

  try
  {
    FThread = std::thread([this] { ThreadMain(); });
  }
  catch (const std::system_error&)
  {
    FThreadId = std::thread::id();
    ReleaseEvents();
    SetTerminated(true);
    return false;
  }
  FThreadId = FThread.get_id();

  {
    std::lock_guard<std::recursive_mutex> Guard(FCriticalSection);
    FStarted = true;
  }
  if (AWaitTillStarted)
    FStartedEvent->WaitFor(AMilliseconds);
  DoAfterStart();
  return true;
}

void TCustomThread::ThreadMain() noexcept
{
  FStartedEvent->SetEvent();
  try
  {
    Execute();
  }
  catch (...)
  {
    // A body is expected to handle its own failures; nothing leaves the thread.
  }
  // Signalled even when Execute threw, so a waiting ThreadStop still returns.
  if (FFinishedEvent)
    FFinishedEvent->SetEvent();
}

bool TCustomThread::ThreadStop(bool AWaitTillFinished, quint32 AMilliseconds)
{
  bool Result = DoBeforeStop(false);
  // After a completed stop the events are gone, so a repeated stop ends here.
  if (!FFinishedEvent || FThreadId == std::thread::id())
    return Result;

  {
    std::lock_guard<std::recursive_mutex> Guard(FCriticalSection);
    FTerminated = true;
  }
  // Signalled after the flag is set, so a worker woken by it already sees Terminated() as True.
  FShouldFinishEvent->SetEvent();

  // The worker would otherwise wait for a Finished signal that its own body has yet to reach.
  if (!AWaitTillFinished || FThreadId == std::this_thread::get_id())
    return Result;

  Result = FFinishedEvent->WaitFor(AMilliseconds);
  if (!Result)
    return false;  // the body still runs and still needs its events

  // The body has returned; what is left of the thread is its last signal.
  if (FThread.joinable())
    FThread.join();
  // Must follow the join, because ThreadMain still uses the Finished event after Execute returns.
  // FStarted stays True, so the object cannot be started again.
  ReleaseEvents();
  DoAfterStop();
  return true;
}

void TCustomThread::ReleaseEvents()
{
  FFinishedEvent.reset();
  FShouldFinishEvent.reset();
  FStartedEvent.reset();
}

void TCustomThread::Lock()
{
  // Being recursive, the lock lets its holder call Terminated() or Started(); each Lock needs its
  // own Unlock.
  FCriticalSection.lock();
}

void TCustomThread::Unlock()
{
  FCriticalSection.unlock();
}

bool TCustomThread::Terminated() const
{
  std::lock_guard<std::recursive_mutex> Guard(FCriticalSection);
  return FTerminated;
}

void TCustomThread::SetTerminated(bool AValue)
{
  std::lock_guard<std::recursive_mutex> Guard(FCriticalSection);
  FTerminated = AValue;
}

bool TCustomThread::Started() const
{
  std::lock_guard<std::recursive_mutex> Guard(FCriticalSection);
  return FStarted;
}

bool TCustomThread::Execute()
{
  return true;
}

bool TCustomThread::DoBeforeStart(bool /*AValue*/)
{
  return true;
}

bool TCustomThread::DoAfterStart()
{
  return true;
}

bool TCustomThread::DoBeforeStop(bool /*AValue*/)
{
  return true;
}

bool TCustomThread::DoAfterStop()
{
  return true;
}

void TCustomThread::DoReserved()
{
}
