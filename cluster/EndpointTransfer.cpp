#include "EndpointTransfer.h"

#include "EndpointWait.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

using TClock = std::chrono::steady_clock;

// Keeps a multi handle on an abort switch's list while a transfer runs on it,
// so that Abort wakes the transfer from its wait.
class TAbortWatch
{
public:
  TAbortWatch(TRequestAbort* AAbort, CURLM* AMulti) : FAbort(AAbort), FMulti(AMulti)
  {
    if (!FAbort)
      return;
    std::lock_guard<std::mutex> Lock(FAbort->FLock);
    FAbort->FWatching.push_back(FMulti);
  }
  ~TAbortWatch()
  {
    if (!FAbort)
      return;
    std::lock_guard<std::mutex> Lock(FAbort->FLock);
    auto& Watching = FAbort->FWatching;
    Watching.erase(std::find(Watching.begin(), Watching.end(), static_cast<void*>(FMulti)));
  }
  TAbortWatch(const TAbortWatch&) = delete;
  TAbortWatch& operator=(const TAbortWatch&) = delete;

private:
  TRequestAbort* FAbort;
  CURLM* FMulti;
};

void TRequestAbort::Abort() noexcept
{
  FAborted.store(true, std::memory_order_release);
  // Under the lock: a watched handle is not freed before it is off the list.
  std::lock_guard<std::mutex> Lock(FLock);
  for (void* Multi : FWatching)
    curl_multi_wakeup(static_cast<CURLM*>(Multi));
}

namespace
{
// The longest single wait for the sockets: libcurl checks its own limits and
// calls the progress function at least this often while nothing moves.
constexpr int LongestPollMs = 1000;

// Moves the transfer on until it ends (true, with its result in AResult), or
// until AUntil has passed (false). Runs on one thread at a time.
bool Drive(CURL* AEasy, CURLM* AMulti, TRequestAbort* AAbort, std::optional<TClock::time_point> AUntil,
           CURLcode& AResult) noexcept
{
  for (;;)
  {
    int Running = 0;
    CURLMcode Code = curl_multi_perform(AMulti, &Running);
    if (Code != CURLM_OK)
    {
      AResult = Code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
      return true;
    }
    int Left = 0;
    while (CURLMsg* Message = curl_multi_info_read(AMulti, &Left))
      if (Message->msg == CURLMSG_DONE && Message->easy_handle == AEasy)
      {
        AResult = Message->data.result;
        return true;
      }
    if (AAbort && AAbort->Aborted())
    {
      AResult = CURLE_ABORTED_BY_CALLBACK;
      return true;
    }
    int WaitMs = LongestPollMs;
    if (AUntil)
    {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(*AUntil - TClock::now()).count();
      if (Left <= 0)
        return false;
      WaitMs = static_cast<int>(std::min<long long>(WaitMs, Left));
    }
    // Running 0 without a message cannot come; a short wait then keeps this from spinning.
    Code = curl_multi_poll(AMulti, nullptr, 0, Running > 0 ? WaitMs : std::min(WaitMs, 10), nullptr);
    if (Code != CURLM_OK)
    {
      AResult = Code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
      return true;
    }
  }
}

class TMultiTransfer;

// The long-lived threads that take over transfers the requesting thread no
// longer drives. Made once and kept for the life of the process; a thread
// waits for the next transfer once it has ended one.
class TTransferThreads
{
public:
  static TTransferThreads& Instance()
  {
    static TTransferThreads* Threads = new TTransferThreads;
    return *Threads;
  }
  // False when no thread could take it.
  bool Submit(TMultiTransfer* ATransfer) noexcept;

private:
  void Serve() noexcept;

  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<TMultiTransfer*> FQueue;
  std::size_t FIdle = 0;
};

// One transfer as the wait hook sees it. Whoever drives it (the requesting
// thread in WaitFor or Finish, or a transfer thread) does so alone; FDriver
// tells who, under FLock.
class TMultiTransfer final : public TTransferWait
{
public:
  TMultiTransfer(CURL* AEasy, CURLM* AMulti, TRequestAbort* AAbort) : FEasy(AEasy), FMulti(AMulti), FAbort(AAbort) {}
  TMultiTransfer(const TMultiTransfer&) = delete;
  TMultiTransfer& operator=(const TMultiTransfer&) = delete;

  bool Finished() const noexcept override { return FFinished.load(std::memory_order_acquire); }

  bool WaitFor(int AMilliseconds) noexcept override
  {
    std::unique_lock<std::mutex> Lock(FLock);
    if (Finished())
      return true;
    if (FDriver == TDriver::None)
    {
      FDriver = TDriver::Caller;
      Lock.unlock();
      return DriveHere(AMilliseconds);
    }
    if (AMilliseconds < 0)
      FDone.wait(Lock, [this]() { return Finished(); });
    else
      FDone.wait_for(Lock, std::chrono::milliseconds(AMilliseconds), [this]() { return Finished(); });
    return Finished();
  }

  void SetWake(std::function<void()> AWake) override
  {
    std::unique_lock<std::mutex> Lock(FLock);
    if (Finished())
    {
      FWake = nullptr;
      Lock.unlock();
      if (AWake)
        AWake();
      return;
    }
    FWake = std::move(AWake);
    // Someone waits to be woken: the transfer must move on without the caller.
    if (FWake && FDriver == TDriver::None)
    {
      FDriver = TDriver::Worker;
      Lock.unlock();
      if (!TTransferThreads::Instance().Submit(this))
        TakeBack();
    }
  }

  // Waits for the end of the transfer (driving it here when nothing else
  // does) and gives its result; the transfer threads no longer use this object.
  CURLcode Finish() noexcept
  {
    WaitFor(-1);
    std::unique_lock<std::mutex> Lock(FLock);
    FDone.wait(Lock, [this]() { return FReleased; });
    return FResult;
  }

  // A transfer thread's part: on to the end.
  void Serve() noexcept
  {
    CURLcode Result = CURLE_OK;
    Drive(FEasy, FMulti, FAbort, std::nullopt, Result);
    std::lock_guard<std::mutex> Lock(FLock);
    Complete(Result);
    // The last use of this object by the thread.
    FReleased = true;
    FDone.notify_all();
  }

private:
  enum class TDriver
  {
    None,
    Caller,
    Worker
  };

  // Drives on the calling thread for AMilliseconds (a negative value: to the
  // end); what is left then goes to a transfer thread. True when it ended.
  bool DriveHere(int AMilliseconds) noexcept
  {
    std::optional<TClock::time_point> Until;
    if (AMilliseconds >= 0)
      Until = TClock::now() + std::chrono::milliseconds(AMilliseconds);
    CURLcode Result = CURLE_OK;
    const bool Ended = Drive(FEasy, FMulti, FAbort, Until, Result);
    std::unique_lock<std::mutex> Lock(FLock);
    if (Ended)
    {
      Complete(Result);
      FReleased = true;
      FDone.notify_all();
      return true;
    }
    FDriver = TDriver::Worker;
    Lock.unlock();
    if (!TTransferThreads::Instance().Submit(this))
      TakeBack();
    return Finished();
  }

  // No transfer thread could take the transfer: it runs to its end here.
  void TakeBack() noexcept
  {
    {
      std::lock_guard<std::mutex> Lock(FLock);
      FDriver = TDriver::Caller;
    }
    DriveHere(-1);
  }

  // Under FLock: the end of the transfer, told to every waiter.
  void Complete(CURLcode AResult) noexcept
  {
    FResult = AResult;
    FFinished.store(true, std::memory_order_release);
    FDone.notify_all();
    // Under the lock, so that a waiter that removes its wake-up knows it is not running.
    if (FWake)
    {
      try
      {
        FWake();
      }
      catch (...)
      {
      }
      FWake = nullptr;
    }
  }

  CURL* const FEasy;
  CURLM* const FMulti;
  TRequestAbort* const FAbort;
  std::mutex FLock;
  std::condition_variable FDone;
  std::atomic<bool> FFinished{false};
  TDriver FDriver = TDriver::None;
  bool FReleased = false; // no thread but the requesting one uses the object any more
  CURLcode FResult = CURLE_OK;
  std::function<void()> FWake;
};

bool TTransferThreads::Submit(TMultiTransfer* ATransfer) noexcept
{
  std::lock_guard<std::mutex> Lock(FLock);
  FQueue.push_back(ATransfer);
  if (FIdle >= FQueue.size())
  {
    FWork.notify_one();
    return true;
  }
  try
  {
    std::thread([this]() { Serve(); }).detach();
    return true;
  }
  catch (const std::system_error&)
  {
    FQueue.pop_back();
    return false;
  }
}

void TTransferThreads::Serve() noexcept
{
  std::unique_lock<std::mutex> Lock(FLock);
  for (;;)
  {
    ++FIdle;
    FWork.wait(Lock, [this]() { return !FQueue.empty(); });
    --FIdle;
    TMultiTransfer* Transfer = FQueue.front();
    FQueue.pop_front();
    Lock.unlock();
    Transfer->Serve();
    Lock.lock();
  }
}

// The multi handles transfers run on. Each has a connection cache of its own
// (the easy handles are in no share of connections), and each is used by one
// thread at a time: libcurl does not support one connection cache used by
// threads that run at once. A transfer handed from its requesting thread to
// a transfer thread takes its handle along while the requesting thread waits.
//
// Every thread that sends requests keeps one handle of its own, so that its
// requests, one after the other, reuse the connections the earlier ones left
// open; it is freed, with those connections, when the thread ends. A request
// sent while that handle is busy (from inside the wait for another one)
// takes a spare, which goes back to a common store once the request is over
// for any thread to take next.
class TMultiHandles
{
public:
  static TMultiHandles& Instance()
  {
    static TMultiHandles* Handles = new TMultiHandles;
    return *Handles;
  }
  CURLM* Take() noexcept
  {
    THome& Home = HomeOfThisThread();
    if (!Home.Busy)
    {
      if (!Home.Multi)
        Home.Multi = curl_multi_init();
      if (Home.Multi)
      {
        Home.Busy = true;
        return Home.Multi;
      }
    }
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (!FSpare.empty())
      {
        CURLM* Multi = FSpare.back();
        FSpare.pop_back();
        return Multi;
      }
    }
    return curl_multi_init();
  }
  void Give(CURLM* AMulti) noexcept
  {
    THome& Home = HomeOfThisThread();
    if (AMulti == Home.Multi)
    {
      Home.Busy = false;
      return;
    }
    {
      std::lock_guard<std::mutex> Lock(FLock);
      if (FSpare.size() < MaxSpare)
      {
        FSpare.push_back(AMulti);
        return;
      }
    }
    curl_multi_cleanup(AMulti);
  }

private:
  // The calling thread's own handle.
  struct THome
  {
    CURLM* Multi = nullptr;
    bool Busy = false; // a transfer of this thread runs on it
    THome() = default;
    THome(const THome&) = delete;
    THome& operator=(const THome&) = delete;
    ~THome()
    {
      // Busy only when the thread ends inside a request: the transfer may
      // still be driven elsewhere, so the handle is left alone.
      if (Multi && !Busy)
        curl_multi_cleanup(Multi);
    }
  };
  static THome& HomeOfThisThread() noexcept
  {
    thread_local THome Home;
    return Home;
  }

  static constexpr std::size_t MaxSpare = 8;
  std::mutex FLock;
  std::vector<CURLM*> FSpare;
};

std::mutex& SharedLock(curl_lock_data AData)
{
  static std::mutex* Locks = new std::mutex[CURL_LOCK_DATA_LAST];
  return Locks[AData];
}

void LockShared(CURL*, curl_lock_data AData, curl_lock_access, void*)
{
  SharedLock(AData).lock();
}

void UnlockShared(CURL*, curl_lock_data AData, void*)
{
  SharedLock(AData).unlock();
}
} // namespace

CURLSH* SharedCurlHandle()
{
  static CURLSH* Share = []() -> CURLSH*
  {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (int Data = 0; Data < CURL_LOCK_DATA_LAST; ++Data)
      SharedLock(static_cast<curl_lock_data>(Data));
    CURLSH* Result = curl_share_init();
    if (Result)
    {
      curl_share_setopt(Result, CURLSHOPT_LOCKFUNC, LockShared);
      curl_share_setopt(Result, CURLSHOPT_UNLOCKFUNC, UnlockShared);
      curl_share_setopt(Result, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(Result, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      // Not CURL_LOCK_DATA_CONNECT: connections stay with the multi handle
      // of one thread at a time (see TMultiHandles).
    }
    return Result;
  }();
  return Share;
}

CURLcode RunTransfer(CURL* AEasy, TRequestWaitHook* AHook, TRequestAbort* AAbort)
{
  if (AAbort && AAbort->Aborted())
    return CURLE_ABORTED_BY_CALLBACK;
  CURLM* const AMulti = TMultiHandles::Instance().Take();
  if (!AMulti)
    return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(AMulti, AEasy) != CURLM_OK)
  {
    TMultiHandles::Instance().Give(AMulti);
    return CURLE_FAILED_INIT;
  }
  CURLcode Result = CURLE_OK;
  {
    const TAbortWatch Watch(AAbort, AMulti);
    if (!AHook || !AHook->TakesThisThread())
      Drive(AEasy, AMulti, AAbort, std::nullopt, Result);
    else
    {
      TMultiTransfer Transfer(AEasy, AMulti, AAbort);
      AHook->Wait(Transfer);
      Result = Transfer.Finish();
    }
  }
  curl_multi_remove_handle(AMulti, AEasy);
  TMultiHandles::Instance().Give(AMulti);
  return Result;
}
