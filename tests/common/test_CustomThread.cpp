/*
 * Exercises TManualResetEvent and TCustomThread through small descendants whose bodies block on an
 * event, so that a test decides when a body may end. TRecordingThread logs Execute and the hooks
 * by name under a mutex and copies the stop flags into atomics, which the tests read after a
 * waited stop. TPlainThread and TOwnStateThread report through globals instead, because their
 * objects are already destroyed when the result is checked.
 */
#include "Common/CustomThread.h"
#include "Common/Exceptions.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <ostream>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

// Readable QString values in test failures.
static void PrintTo(const QString& AText, std::ostream* AStream)
{
  *AStream << '"' << AText.toStdString() << '"';
}

namespace
{

// A worker that waits for its stop signal and records what happened to it.
class TRecordingThread : public TCustomThread
{
public:
  // Stops while the members of this class are still alive: the body uses Release, FCalls and the
  // atomics, which are gone by the time the base destructor runs. A test that sets IgnoreStop must
  // also set Release before the object leaves scope, or this wait has no end.
  ~TRecordingThread() override { ThreadStop(true, INFINITE_WAIT); }

  // Atomic because the body writes on the worker thread while the test reads on its own.
  std::atomic<int> ExecuteCount{0};
  std::atomic<bool> SawShouldFinish{false};
  std::atomic<bool> SawTerminated{false};
  std::atomic<bool> StartedSetInAfterStart{false};
  std::atomic<bool> IgnoreStop{false};   // the body keeps running until Release
  TManualResetEvent Release;
  // The answer DoBeforeStop gives; tests change it between stops to see what ThreadStop passes on.
  bool BeforeStopResult = true;

  // Returns a copy made under the lock, so the caller can walk it while the worker still appends.
  QStringList Calls() const
  {
    std::lock_guard<std::mutex> Guard(FCallsMutex);
    return FCalls;
  }
  bool HasStartedEvent() const { return FStartedEvent != nullptr; }

protected:
  bool Execute() override
  {
    Record(QStringLiteral("Execute"));
    ++ExecuteCount;
    // With IgnoreStop the body does not react to the stop signal, so it outlives ThreadStop until
    // the test sets Release.
    if (IgnoreStop)
      Release.WaitFor(INFINITE_WAIT);
    else
      FShouldFinishEvent->WaitFor(INFINITE_WAIT);
    // Sampled after the wait, so both flags show the state at the moment the body was let go.
    SawShouldFinish = FShouldFinishEvent->IsSet();
    SawTerminated = Terminated();
    return true;
  }
  bool DoBeforeStart(bool AValue) override
  {
    Record(QStringLiteral("DoBeforeStart"));
    return TCustomThread::DoBeforeStart(AValue);
  }
  bool DoAfterStart() override
  {
    // The pointer is tested first because the event may not exist. A true value shows that the
    // thread had begun before this hook ran.
    StartedSetInAfterStart = FStartedEvent && FStartedEvent->IsSet();
    Record(QStringLiteral("DoAfterStart"));
    return true;
  }
  bool DoBeforeStop(bool) override
  {
    Record(QStringLiteral("DoBeforeStop"));
    return BeforeStopResult;
  }
  bool DoAfterStop() override
  {
    Record(QStringLiteral("DoAfterStop"));
    return true;
  }

private:
  void Record(const QString& AName)
  {
    std::lock_guard<std::mutex> Guard(FCallsMutex);
    FCalls.append(AName);
  }
  mutable std::mutex FCallsMutex;
  QStringList FCalls;
};

int CountOf(const QStringList& AList, const QString& AName)
{
  return static_cast<int>(AList.count(AName));
}

}  // namespace

TEST(ManualResetEvent, StaysSetAndWaitsTogether)
{
  TManualResetEvent First;
  // Built from First, which lets the two be waited on together.
  TManualResetEvent Second(&First);
  EXPECT_FALSE(First.WaitFor(10));
  // -1 means the time ran out; any other result is the index of a set event in the list.
  EXPECT_EQ(TManualResetEvent::WaitForAny({&First, &Second}, 10), -1);

  // The delay makes it likely that the main thread is already blocked in WaitForAny when Second is
  // set.
  std::thread Setter([&Second] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Second.SetEvent();
  });
  EXPECT_EQ(TManualResetEvent::WaitForAny({&First, &Second}, INFINITE_WAIT), 1);
  Setter.join();
  EXPECT_TRUE(Second.WaitFor(0));  // manual reset: still set
  First.SetEvent();
  EXPECT_EQ(TManualResetEvent::WaitForAny({&First, &Second}, 0), 0);  // the earlier one wins
  Second.ResetEvent();
  EXPECT_FALSE(Second.IsSet());

  // Built without First, so the pair cannot be waited on together: the call raises even though
  // First is set.
  TManualResetEvent Stranger;
  EXPECT_THROW(TManualResetEvent::WaitForAny({&First, &Stranger}, 0), EError);
}

TEST(CustomThread, WaitedStartStopRunsHooksInOrderOnce)
{
  TRecordingThread Thread;
  EXPECT_FALSE(Thread.Started());
  EXPECT_FALSE(Thread.Terminated());

  ASSERT_TRUE(Thread.ThreadStart(true, INFINITE_WAIT));
  EXPECT_TRUE(Thread.Started());
  EXPECT_TRUE(Thread.StartedSetInAfterStart);  // the waited start returned after the thread began
  EXPECT_FALSE(Thread.ThreadStart(false, INFINITE_WAIT));  // second start on a running object

  EXPECT_TRUE(Thread.ThreadStop(true, INFINITE_WAIT));
  EXPECT_TRUE(Thread.SawShouldFinish);
  EXPECT_TRUE(Thread.SawTerminated);
  EXPECT_TRUE(Thread.Terminated());
  EXPECT_TRUE(Thread.Started());  // never cleared
  // A waited stop that saw the body end has also released the started event.
  EXPECT_FALSE(Thread.HasStartedEvent());

  EXPECT_FALSE(Thread.ThreadStart(true, 100));  // a stopped object does not start again
  EXPECT_FALSE(Thread.HasStartedEvent());
  EXPECT_TRUE(Thread.ThreadStop(true, INFINITE_WAIT));  // nothing left: only DoBeforeStop

  EXPECT_EQ(Thread.ExecuteCount, 1);
  // A copy taken before the destructor adds its own stop. The two explicit stops give two
  // DoBeforeStop entries, while the refused starts add no DoBeforeStart.
  const QStringList Calls = Thread.Calls();
  EXPECT_EQ(Calls.first(), QStringLiteral("DoBeforeStart"));
  EXPECT_EQ(CountOf(Calls, QStringLiteral("DoBeforeStart")), 1);
  EXPECT_EQ(CountOf(Calls, QStringLiteral("DoAfterStart")), 1);
  EXPECT_EQ(CountOf(Calls, QStringLiteral("DoBeforeStop")), 2);
  EXPECT_EQ(CountOf(Calls, QStringLiteral("DoAfterStop")), 1);
  EXPECT_EQ(Calls.last(), QStringLiteral("DoBeforeStop"));
}

TEST(CustomThread, StopOfNeverStartedObjectOnlyAsksDoBeforeStop)
{
  TRecordingThread Thread;
  Thread.BeforeStopResult = false;
  // There is no thread to wait for, so even an infinite wait returns with the hook's answer.
  EXPECT_FALSE(Thread.ThreadStop(true, INFINITE_WAIT));
  Thread.BeforeStopResult = true;
  EXPECT_TRUE(Thread.ThreadStop(false, INFINITE_WAIT));
  EXPECT_EQ(Thread.Calls(), (QStringList{QStringLiteral("DoBeforeStop"), QStringLiteral("DoBeforeStop")}));
  EXPECT_FALSE(Thread.Terminated());
  EXPECT_FALSE(Thread.Started());
}

TEST(CustomThread, StopWithoutWaitReturnsAtOnceWithDoBeforeStopResult)
{
  TRecordingThread Thread;
  Thread.IgnoreStop = true;  // the body runs on until released
  ASSERT_TRUE(Thread.ThreadStart(true, INFINITE_WAIT));
  Thread.BeforeStopResult = false;
  // The false comes from DoBeforeStop alone; the stop was still signalled, as Terminated shows
  // next.
  EXPECT_FALSE(Thread.ThreadStop(false, INFINITE_WAIT));
  EXPECT_TRUE(Thread.Terminated());
  EXPECT_TRUE(Thread.HasStartedEvent());  // events stay for the running body
  // Must come before the waited stop, which would otherwise wait forever on a body that ignores
  // the signal.
  Thread.Release.SetEvent();
  Thread.BeforeStopResult = true;
  EXPECT_TRUE(Thread.ThreadStop(true, INFINITE_WAIT));
  EXPECT_TRUE(Thread.SawShouldFinish);
  EXPECT_TRUE(Thread.SawTerminated);
}

TEST(CustomThread, WaitedStopThatTimesOutKeepsEverythingForTheBody)
{
  TRecordingThread Thread;
  Thread.IgnoreStop = true;
  ASSERT_TRUE(Thread.ThreadStart(false, INFINITE_WAIT));
  // The body is still blocked on Release after 30 ms, so the stop reports failure and DoAfterStop
  // is held back until a later stop sees the body end.
  EXPECT_FALSE(Thread.ThreadStop(true, 30));
  EXPECT_EQ(CountOf(Thread.Calls(), QStringLiteral("DoAfterStop")), 0);
  EXPECT_TRUE(Thread.HasStartedEvent());
  Thread.Release.SetEvent();
  EXPECT_TRUE(Thread.ThreadStop(true, INFINITE_WAIT));
  EXPECT_EQ(CountOf(Thread.Calls(), QStringLiteral("DoAfterStop")), 1);
}

namespace
{
// Globals outlive the thread objects. Each scenario resets the ones it relies on, since a leftover
// true would hide a failure.
std::atomic<bool> GBodyBegan{false};
std::atomic<bool> GBodyEnded{false};

// A body that keeps to the base's state and to globals.
struct TPlainThread : TCustomThread
{
  bool Execute() override
  {
    GBodyBegan = true;
    FShouldFinishEvent->WaitFor(INFINITE_WAIT);
    // Gives a destructor that does not wait time to return first, which would leave GBodyEnded
    // false at the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    GBodyEnded = true;
    return true;
  }
};

// A descendant with state of its own stops in its own destructor.
struct TOwnStateThread : TCustomThread
{
  ~TOwnStateThread() override { ThreadStop(true, INFINITE_WAIT); }
  std::atomic<int> Steps{0};
  bool Execute() override
  {
    FShouldFinishEvent->WaitFor(INFINITE_WAIT);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // fetch_add returns the value before the addition, so the single run sees 0 and stores true.
    GBodyEnded = Steps.fetch_add(1) == 0;  // still touches its own member
    return true;
  }
};

void WaitForBodyToBegin()
{
  while (!GBodyBegan)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
}  // namespace

TEST(CustomThread, DestroyingARunningThreadWaitsForItsBody)
{
  // Never stopped by its owner: the base destructor stops with a wait and joins.
  GBodyBegan = false;
  GBodyEnded = false;
  {
    auto Thread = std::make_unique<TPlainThread>();
    ASSERT_TRUE(Thread->ThreadStart(true, INFINITE_WAIT));
    // TPlainThread has no destructor of its own. Once its destruction begins, a virtual call
    // reaches the base's Execute, so the override must already be running.
    WaitForBodyToBegin();
  }
  EXPECT_TRUE(GBodyEnded);

  // Stopped without a wait first (what the destructor once did on its own).
  GBodyBegan = false;
  GBodyEnded = false;
  {
    auto Thread = std::make_unique<TPlainThread>();
    ASSERT_TRUE(Thread->ThreadStart(false, INFINITE_WAIT));
    WaitForBodyToBegin();
    Thread->ThreadStop(false, INFINITE_WAIT);
  }
  EXPECT_TRUE(GBodyEnded);

  GBodyEnded = false;
  {
    // No wait for the body here: the destructor of TOwnStateThread stops the thread while the
    // object is still whole.
    auto Thread = std::make_unique<TOwnStateThread>();
    ASSERT_TRUE(Thread->ThreadStart(false, INFINITE_WAIT));
  }
  EXPECT_TRUE(GBodyEnded);
}

TEST(CustomThread, ABodyThatThrowsStillFinishes)
{
  struct TThrowingThread : TCustomThread
  {
    bool Execute() override { throw std::runtime_error("body failed"); }
  };
  TThrowingThread Thread;
  ASSERT_TRUE(Thread.ThreadStart(true, INFINITE_WAIT));
  // The 5000 ms limit makes this line fail, instead of blocking forever, if a throwing body never
  // counts as finished.
  EXPECT_TRUE(Thread.ThreadStop(true, 5000));
}

TEST(CustomThread, LockIsRecursive)
{
  TCustomThread Thread;
  Thread.Lock();
  Thread.Lock();
  Thread.SetTerminated(true);  // takes the lock once more
  Thread.Unlock();
  Thread.Unlock();
  std::atomic<bool> Entered{false};
  // Another thread can take the lock only if the two Unlock calls balanced everything, including
  // the level SetTerminated took; otherwise the join would hang.
  std::thread Other([&] {
    Thread.Lock();
    Entered = true;
    Thread.Unlock();
  });
  Other.join();
  EXPECT_TRUE(Entered);
  EXPECT_TRUE(Thread.Terminated());
}
