// The wait hook: a request whose thread the hook takes runs its transfer on
// a thread of its own, hands the waiting to the hook, and still returns or
// raises exactly as a request that blocks.

#include "cluster/EndPointClient.h"

#include "EndpointTestSupport.h"
#include "TestCluster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
class TRecordingHook final : public TRequestWaitHook
{
public:
  bool Takes = true;
  bool WaitsItself = true; // false: returns at once, leaving the wait to the client
  int Waits = 0;
  bool FinishedAtFirst = true;
  std::atomic<bool> Woken{false};
  std::thread::id WokenOn;

  bool TakesThisThread() const noexcept override { return Takes; }

  void Wait(TTransferWait& AWait) noexcept override
  {
    ++Waits;
    FinishedAtFirst = AWait.Finished();
    if (!WaitsItself)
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
  EXPECT_EQ(FHook.Waits, 1);
  EXPECT_FALSE(FHook.FinishedAtFirst);
  EXPECT_TRUE(FHook.Woken);
  EXPECT_NE(FHook.WokenOn, std::this_thread::get_id());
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
  const int Before = FHook.Waits;
  TEndpointClient Plain = Client(QString());
  EXPECT_EQ(Plain.Head(), 200);
  EXPECT_EQ(FHook.Waits, Before);
}
