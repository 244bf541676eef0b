#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

// A wait without a time limit.
inline constexpr quint32 INFINITE_WAIT = 0xFFFFFFFFu;

// A manual-reset event: once set it stays set (every waiter passes) until it
// is reset. Events made to share their waits (the constructor's argument) can
// be waited on together with WaitForAny.
class TManualResetEvent
{
public:
  // A new, unset event. Given AShareWaitsWith, the new event joins that
  // event's wait group so that both can be waited on together.
  explicit TManualResetEvent(const TManualResetEvent* AShareWaitsWith = nullptr);
  TManualResetEvent(const TManualResetEvent&) = delete;
  TManualResetEvent& operator=(const TManualResetEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // True when the event is (or becomes) set within AMilliseconds
  // (INFINITE_WAIT for no limit), False when the time ran out.
  bool WaitFor(quint32 AMilliseconds);
  // Waits until one of AEvents is set; returns the index of the first set one
  // in the order given (so an earlier event wins when several are set), or -1
  // when the time ran out. The events must share one wait group.
  static int WaitForAny(std::initializer_list<TManualResetEvent*> AEvents, quint32 AMilliseconds);

private:
  struct TWaitGroup
  {
    std::mutex Mutex;
    std::condition_variable Condition;
  };
  std::shared_ptr<TWaitGroup> FGroup;
  bool FSignalled = false;  // guarded by FGroup->Mutex
};

// The numeric id of the calling thread (the kernel's thread id where there is
// one), cut to 32 bits; stable for the thread's life.
quint32 CurrentThreadNumber() noexcept;

// Base class of a long-lived worker thread with a fixed start and stop protocol.
//
// A descendant puts its work into Execute, which runs once on the worker
// thread; it waits on FShouldFinishEvent (among its own events) and polls
// Terminated(), and returns when either says stop.
//
// ThreadStart creates three manual-reset events (Finished, ShouldFinish,
// Started) and the thread; ThreadStop sets Terminated, signals ShouldFinish
// and, when asked, waits for Finished and then releases the thread and the
// events. An object runs at most one worker thread in its life.
//
// Destruction: the destructor stops with a wait and joins the thread, so the
// thread never outlives the object. It can only do that with this class's own
// hooks, and by the time it runs the descendant's members are gone: every
// descendant whose Execute touches its own members must therefore call
// ThreadStop(true, INFINITE_WAIT) in its own destructor.
//
// There is no thread message queue here; a body that needs to be woken must
// wait on FShouldFinishEvent (or its own events sharing its wait group).
class TCustomThread
{
public:
  TCustomThread();
  virtual ~TCustomThread();
  TCustomThread(const TCustomThread&) = delete;
  TCustomThread& operator=(const TCustomThread&) = delete;

  // Starts the worker thread. False when this object was already started or
  // the thread could not be created. With AWaitTillStarted it waits up to
  // AMilliseconds for the thread to begin (the outcome does not change the result).
  bool ThreadStart(bool AWaitTillStarted, quint32 AMilliseconds);
  // Asks the worker thread to finish. Without AWaitTillFinished (or with
  // nothing to stop) returns DoBeforeStop's result at once. With it, waits up
  // to AMilliseconds: True when the body finished in time (the thread is then
  // joined and the events released), False when the time ran out (everything
  // stays in place for the running body; a later waited stop may try again).
  // Called on the worker thread itself it never waits.
  bool ThreadStop(bool AWaitTillFinished, quint32 AMilliseconds);

  // The object's recursive lock; descendants guard their own shared data with it.
  void Lock();
  void Unlock();

  bool Terminated() const;
  void SetTerminated(bool AValue);
  bool Started() const;

protected:
  virtual bool Execute();
  virtual bool DoBeforeStart(bool AValue);
  virtual bool DoAfterStart();
  virtual bool DoBeforeStop(bool AValue);
  virtual bool DoAfterStop();
  virtual void DoReserved();

  std::thread FThread;            // the worker thread; not joinable while there is none
  std::thread::id FThreadId;      // the worker's id; a default id while there never was one
  std::unique_ptr<TManualResetEvent> FFinishedEvent;
  std::unique_ptr<TManualResetEvent> FShouldFinishEvent;
  std::unique_ptr<TManualResetEvent> FStartedEvent;
  bool FTerminated = false;       // guarded by the lock
  bool FStarted = false;          // guarded by the lock

private:
  void ThreadMain() noexcept;
  void ReleaseEvents();

  mutable std::recursive_mutex FCriticalSection;
};
