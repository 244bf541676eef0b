#pragma once

// How a thread waits for its requests, and the switch that abandons them.
// The client (EndPointClient.h) takes both; the transfer engine
// (EndpointTransfer.h) serves them. Nothing here names either.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// A transfer that runs on a thread of its own while the thread that asked
// for it waits (see TRequestWaitHook).
class TTransferWait
{
public:
  virtual ~TTransferWait() = default;
  // True once the transfer has ended, with an answer or a failure.
  virtual bool Finished() const noexcept = 0;
  // Blocks until the transfer has ended or AMilliseconds have passed (a
  // negative value: no limit); true when it has ended.
  virtual bool WaitFor(int AMilliseconds) noexcept = 0;
  // AWake is called once when the transfer ends, on the transfer's thread
  // (at once, on the calling thread, when it has ended already). It must
  // only post or signal. Replaces an earlier one; an empty function removes
  // it, and once that call returns the earlier one is not running and never
  // runs again.
  virtual void SetWake(std::function<void()> AWake) = 0;
};

// How a thread waits for its requests. Without a hook, or where the hook
// does not take a thread, a request blocks the thread that sends it. Where
// it does, the transfer runs on a thread of its own and the requesting
// thread is handed to Wait, which may keep a window painting meanwhile;
// for the caller the request stays synchronous: it returns or raises once
// the answer is in, as it would have done otherwise.
class TRequestWaitHook
{
public:
  virtual ~TRequestWaitHook() = default;
  // Whether the requests of the calling thread go to Wait.
  virtual bool TakesThisThread() const noexcept = 0;
  // Returns once AWait.Finished() (the client blocks for the rest if it
  // returns earlier).
  virtual void Wait(TTransferWait& AWait) noexcept = 0;
};

// A switch that abandons requests: once Abort has been called (from any
// thread), a request of every client given this switch (TEndpointClient::
// SetAbort) ends at once, also one that waits for a server that sends
// nothing, and raises EEndpointError "Request abandoned"; later requests of
// those clients end the same way before anything is sent.
class TRequestAbort
{
public:
  TRequestAbort() = default;
  TRequestAbort(const TRequestAbort&) = delete;
  TRequestAbort& operator=(const TRequestAbort&) = delete;

  void Abort() noexcept;
  bool Aborted() const noexcept { return FAborted.load(std::memory_order_acquire); }

private:
  friend class TAbortWatch;
  std::atomic<bool> FAborted{false};
  std::mutex FLock;
  std::vector<void*> FWatching; // the transfers to wake (libcurl multi handles)
};
