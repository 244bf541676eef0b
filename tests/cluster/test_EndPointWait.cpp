// The wait hook: a request whose thread the hook takes is driven by that
// thread while the hook waits for it, and by a transfer thread once the hook
// waits otherwise (its event loop), and still returns or raises exactly as a
// request that blocks. And the abort switch, which ends a request at once
// whatever the server does.

#include "cluster/EndPointClient.h"

#include "EndpointTestSupport.h"
#include "TestCluster.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// What it records is written by every thread that waits through it, and by
// the transfer threads that wake it: atomics.
class TRecordingHook final : public TRequestWaitHook
{
public:
  bool Takes = true;
  bool WaitsItself = true; // false: returns at once, leaving the wait to the client
  int FirstWaitMs = -1;     // >= 0: WaitFor that long first, as the program's hook does
  std::atomic<int> Waits{0};
  std::atomic<bool> FinishedAtFirst{true};
  std::atomic<bool> Woken{false};
  std::atomic<std::thread::id> WokenOn;

  bool TakesThisThread() const noexcept override { return Takes; }

  void Wait(TTransferWait& AWait) noexcept override
  {
    ++Waits;
    FinishedAtFirst = AWait.Finished();
    if (!WaitsItself)
      return;
    if (FirstWaitMs >= 0 && AWait.WaitFor(FirstWaitMs))
      return;
    AWait.SetWake(
        [this]()
        {
          WokenOn = std::this_thread::get_id();
          Woken = true;
        });
    while (!AWait.WaitFor(20))
    {
    }
    AWait.SetWake({});
  }
};

class EndpointWaitTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FCluster.Start();
    TEndpointClient::SetWaitHook(&FHook);
  }
  void TearDown() override { TEndpointClient::SetWaitHook(nullptr); }

  TEndpointClient Client(const QString& AResource)
  {
    return TEndpointClient(FCluster.BaseURL(), 0, QString(), QString(), AResource);
  }

  TTestCluster FCluster{7};
  TRecordingHook FHook;
};
} // namespace

TEST_F(EndpointWaitTest, TheHookWaitsWhileTheTransferRunsElsewhere)
{
  FCluster.DelayNext(1, 300);
  TEndpointClient Request = Client(QString());
  const QString Body = Request.Get();
  EXPECT_TRUE(Body.contains(QStringLiteral("corvantis-test")));
  EXPECT_EQ(Request.StatusCode(), 200);
  EXPECT_EQ(FHook.Waits.load(), 1);
  EXPECT_FALSE(FHook.FinishedAtFirst.load());
  EXPECT_TRUE(FHook.Woken);
  EXPECT_NE(FHook.WokenOn.load(), std::this_thread::get_id());
}

TEST_F(EndpointWaitTest, FailuresAndEarlyReturnsGiveTheSameOutcome)
{
  // A refusal raises as it does without the hook, with the server's body.
  FCluster.FailNext(1, 404);
  TEndpointClient Missing = Client(QStringLiteral("missing/_mapping"));
  const EEndpointError E = Raised([&] { Missing.Get(); });
  EXPECT_EQ(E.StatusCode(), 404);
  EXPECT_TRUE(Missing.ErrorBody().contains(QStringLiteral("resource_not_found_exception")));

  // A hook that returns before the answer is in: the client waits for the rest.
  FHook.WaitsItself = false;
  FCluster.DelayNext(1, 200);
  TEndpointClient Late = Client(QString());
  EXPECT_TRUE(Late.Get().contains(QStringLiteral("corvantis-test")));
  EXPECT_EQ(Late.StatusCode(), 200);

  // A thread the hook does not take blocks as before; the hook is not asked to wait.
  FHook.Takes = false;
  const int Before = FHook.Waits.load();
  TEndpointClient Plain = Client(QString());
  EXPECT_EQ(Plain.Head(), 200);
  EXPECT_EQ(FHook.Waits.load(), Before);
}

TEST_F(EndpointWaitTest, AQuickAnswerEndsInTheFirstWaitASlowOneMovesToATransferThread)
{
  FHook.FirstWaitMs = 100;
  TEndpointClient Quick = Client(QStringLiteral("_cluster/health"));
  EXPECT_TRUE(Quick.Get().contains(QStringLiteral("\"status\"")));
  EXPECT_FALSE(FHook.Woken); // answered while the requesting thread drove it

  // Begun here, finished by a transfer thread after the first wait ran out.
  FCluster.DelayNext(1, 400);
  TEndpointClient Slow = Client(QString());
  EXPECT_TRUE(Slow.Get().contains(QStringLiteral("corvantis-test")));
  EXPECT_TRUE(FHook.Woken);
  EXPECT_NE(FHook.WokenOn.load(), std::this_thread::get_id());
  // The thread's next request goes on the same connection, although a
  // transfer thread drove the last one to its end.
  EXPECT_TRUE(Client(QStringLiteral("_cluster/health")).Get().contains(QStringLiteral("\"status\"")));
  const std::vector<TRecordedRequest> Sequence = FCluster.Requests();
  ASSERT_EQ(Sequence.size(), 3u);
  EXPECT_EQ(Sequence[0].RemotePort, Sequence[1].RemotePort);
  EXPECT_EQ(Sequence[1].RemotePort, Sequence[2].RemotePort);

  // Several threads at once, each with slow answers: each gets its own.
  std::vector<std::thread> Threads;
  std::atomic<int> Right{0};
  FCluster.DelayNext(8, 150);
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back(
        [&, T]()
        {
          for (int I = 0; I < 3; ++I)
          {
            const QString Name = QStringLiteral("missing-%1-%2").arg(T).arg(I);
            TEndpointClient Request = Client(Name + QStringLiteral("/_mapping"));
            try
            {
              Request.Get();
            }
            catch (const EEndpointError& E)
            {
              if (E.StatusCode() == 404 && Request.ErrorBody().contains(Name))
                ++Right;
            }
          }
        });
  for (std::thread& Thread : Threads)
    Thread.join();
  EXPECT_EQ(Right.load(), 12);
}

// A hook that waits for nothing but the wake-up, as an event loop does, and
// sets it only after a pause in which the transfer ends elsewhere: the
// wake-up must still come (at once, on this thread), or the loop would wait
// for ever.
class TLateWakeHook final : public TRequestWaitHook
{
public:
  int FirstWaitMs = 50;
  int PauseMs = 600;
  bool FinishedBeforeTheWake = false;
  bool Woken = false;
  std::thread::id WokenOn;

  bool TakesThisThread() const noexcept override { return true; }

  void Wait(TTransferWait& AWait) noexcept override
  {
    if (AWait.WaitFor(FirstWaitMs))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
    FinishedBeforeTheWake = AWait.Finished();
    AWait.SetWake(
        [this]()
        {
          std::lock_guard<std::mutex> Lock(FLock);
          Woken = true;
          WokenOn = std::this_thread::get_id();
          FWoken.notify_all();
        });
    {
      // Bounded, so that a lost wake-up fails the test rather than hanging it.
      std::unique_lock<std::mutex> Lock(FLock);
      FWoken.wait_for(Lock, std::chrono::seconds(5), [this]() { return Woken; });
    }
    AWait.SetWake({});
  }

private:
  std::mutex FLock;
  std::condition_variable FWoken;
};

TEST_F(EndpointWaitTest, AWakeUpSetAfterTheTransferEndedStillWakes)
{
  TLateWakeHook Hook;
  TEndpointClient::SetWaitHook(&Hook);
  FCluster.DelayNext(1, 200);
  TEndpointClient Request = Client(QString());
  EXPECT_TRUE(Request.Get().contains(QStringLiteral("corvantis-test")));
  EXPECT_TRUE(Hook.FinishedBeforeTheWake); // the case this is about
  EXPECT_TRUE(Hook.Woken);
  EXPECT_EQ(Hook.WokenOn, std::this_thread::get_id());
}

// A request whose switch fired before it began sends nothing, whether a
// connection to the server must first be opened or one is open already.
TEST_F(EndpointWaitTest, ARequestAbortedBeforeItBeginsSendsNothing)
{
  for (const bool Warm : {false, true})
  {
    SCOPED_TRACE(Warm ? "warm connection" : "no connection yet");
    if (Warm)
    {
      EXPECT_NO_THROW(Client(QStringLiteral("_cluster/health")).Get());
    }
    const auto Abort = std::make_shared<TRequestAbort>();
    Abort->Abort();
    TEndpointClient Request = Client(QStringLiteral("_cat/indices"));
    Request.SetAbort(Abort);
    EXPECT_EQ(Raised([&] { Request.Get(); }).Message(), QStringLiteral("Request abandoned"));
    EXPECT_EQ(Request.StatusCode(), -1);
    // The connection serves the next request (which the server then has
    // received after anything sent before it).
    EXPECT_NO_THROW(Client(QStringLiteral("_cluster/health")).Get());
    QElapsedTimer Grace;
    Grace.start();
    bool Received = false;
    while (!Received && Grace.elapsed() < 300)
    {
      for (const TRecordedRequest& Seen : FCluster.Requests())
        Received = Received || Seen.Path == QStringLiteral("/_cat/indices");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(Received);
  }
}

// A server that never answers, or trickles: the abort ends the request at
// once (the bound below is far under the server's delay, not a timing).
TEST_F(EndpointWaitTest, AnAbortEndsARequestWhateverTheServerDoes)
{
  const struct
  {
    const char* Name;
    bool Hooked;
    bool Trickle;
  } Cases[] = {{"blocking, no answer", false, false},
               {"hooked, no answer", true, false},
               {"blocking, trickle", false, true},
               {"hooked, trickle", true, true}};
  for (const auto& Case : Cases)
  {
    TEndpointClient::SetWaitHook(Case.Hooked ? &FHook : nullptr);
    FHook.FirstWaitMs = 100;
    if (Case.Trickle)
      FCluster.TrickleNext(1, 1, 500, 100000);
    else
      FCluster.DelayNext(1, 60000);
    TEndpointClient Request = Client(QStringLiteral("_cluster/health"));
    const auto Abort = std::make_shared<TRequestAbort>();
    Request.SetAbort(Abort);
    std::chrono::steady_clock::time_point Aborted;
    std::thread Closer(
        [Abort, &Aborted]()
        {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          Aborted = std::chrono::steady_clock::now();
          Abort->Abort();
        });
    const EEndpointError E = Raised([&] { Request.Get(); });
    const auto Ended = std::chrono::steady_clock::now();
    Closer.join();
    EXPECT_EQ(E.Message(), QStringLiteral("Request abandoned")) << Case.Name;
    // The abort wakes the transfer from its wait for the sockets: it does not
    // end with the next look at them (up to a second later, or the next
    // piece the server sends).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Ended - Aborted).count(), 250) << Case.Name;
    // Once aborted, the client sends nothing more.
    EXPECT_EQ(Raised([&] { Request.Get(QStringLiteral("_cat/indices")); }).Message(),
              QStringLiteral("Request abandoned"))
        << Case.Name;
    for (const TRecordedRequest& Received : FCluster.Requests())
      EXPECT_NE(Received.Path, QStringLiteral("/_cat/indices")) << Case.Name;
    FCluster.ClearFaults();
  }
}
