#pragma once

// A reverse proxy on 127.0.0.1 between the program's client and a real node:
// it passes every request on as it came (method, target, Content-Type,
// Authorization, body) and the node's answer back (status, headers, body),
// and keeps each exchange for the recording of the scenario under way. The
// program's code is not touched: the suite gives it the proxy's base URL.

#include "RealNodes.h"
#include "Recording.h"

#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
}

class TRecordingProxy
{
public:
  explicit TRecordingProxy(const TRealNode& ANode);
  ~TRecordingProxy();
  TRecordingProxy(const TRecordingProxy&) = delete;
  TRecordingProxy& operator=(const TRecordingProxy&) = delete;

  // The proxy's own base URL ("http://127.0.0.1:PORT").
  QString BaseURL() const;

  // The exchanges since the last Take, handed over and forgotten.
  std::vector<TRecordedExchange> Take();

private:
  struct TTarget;
  std::unique_ptr<TTarget> FTarget;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
  std::mutex FLock;
  std::vector<TRecordedExchange> FExchanges;
};
