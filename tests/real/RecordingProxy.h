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

  // The node the proxy passes the requests to.
  const TRealNode& Node() const { return FNode; }

  // The exchanges since the last Take (or EndScenario), handed over and forgotten.
  std::vector<TRecordedExchange> Take();

  // Ends a scenario: the exchanges since the last Take are forgotten, and
  // written first when AKeep is true and CORVANTIS_RECORD names a folder:
  // <folder>/es<major>/<AScenario>.json with the node's version and user
  // name. Scenario names are file names and unique within a major version.
  // Raises EError when the file cannot be written.
  void EndScenario(const QString& AScenario, bool AKeep = true);

  // The folder CORVANTIS_RECORD names; empty when recording is off.
  static QString RecordFolder();

private:
  struct TTarget;
  TRealNode FNode;
  std::unique_ptr<TTarget> FTarget;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FThread;
  int FPort = 0;
  std::mutex FLock;
  std::vector<TRecordedExchange> FExchanges;
};
