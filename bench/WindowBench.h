#pragma once

// What the window benchmarks share. They time what a user waits for: from
// the command (a click, a key, the window's first showing) to the first
// finished paint of the view that shows the answer, against a server that
// answers from prepared bytes, so that the stand-in server's own work is
// not counted. Beside each figure they measure the bare limit in the same
// run: fetching the same bytes with the program's client and a bare pass
// over them (tokenizing a "_cat" table, or simdjson's DOM parse of JSON).
//
//  - TPreparedServer: answers GET requests from bytes recorded once from the
//    test cluster (RecordAnswers).
//  - WaitForPaint: runs the event loop until a widget has painted; a
//    zero-timer posted from its paint event ends the wait, so the time
//    includes the whole paint and what was queued with it.
//  - PeakResidentKB: the process's peak resident memory (VmHWM).

#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

using TBenchClock = std::chrono::steady_clock;

inline double SecondsSince(TBenchClock::time_point AStart)
{
  return std::chrono::duration<double>(TBenchClock::now() - AStart).count();
}

// Answers GET requests by their target (path and query as sent) from
// prepared bytes; every other target gets 404.
class TPreparedServer
{
public:
  TPreparedServer() = default;
  TPreparedServer(const TPreparedServer&) = delete;
  TPreparedServer& operator=(const TPreparedServer&) = delete;
  ~TPreparedServer() { Stop(); }

  void Add(const std::string& ATarget, std::string ABody) { FBodies[ATarget] = std::move(ABody); }
  const std::map<std::string, std::string>& Bodies() const { return FBodies; }
  // The body of the first target that starts with APrefix.
  const std::string& Body(const std::string& APrefix) const
  {
    for (const auto& [Target, Body] : FBodies)
      if (Target.rfind(APrefix, 0) == 0)
        return Body;
    throw std::runtime_error("no prepared answer for " + APrefix);
  }

  void Start()
  {
    FServer.Get(".*",
                [this](const httplib::Request& ARequest, httplib::Response& AResponse)
                {
                  const auto Found = FBodies.find(ARequest.target);
                  if (Found == FBodies.end())
                  {
                    AResponse.status = 404;
                    AResponse.set_content("{}", "application/json");
                    return;
                  }
                  const std::string* Body = &Found->second;
                  const bool Json = !Body->empty() && ((*Body)[0] == '{' || (*Body)[0] == '[');
                  // Sent from the prepared bytes as they are, without a copy.
                  AResponse.set_content_provider(
                      Body->size(), Json ? "application/json; charset=UTF-8" : "text/plain; charset=UTF-8",
                      [Body](size_t AOffset, size_t ALength, httplib::DataSink& ASink)
                      {
                        ASink.write(Body->data() + AOffset, std::min<size_t>(ALength, 1 << 20));
                        return true;
                      });
                });
    // Connections stay open as a server's do, however many requests a
    // benchmark sends over them, and what is written is sent at once (as
    // Elasticsearch sends it), without waiting for the client's
    // acknowledgement of the previous part.
    FServer.set_tcp_nodelay(true);
    FServer.set_keep_alive_max_count(1 << 20);
    FServer.set_keep_alive_timeout(60);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
      throw std::runtime_error("the prepared server could not bind");
    FThread = std::thread([this]() { FServer.listen_after_bind(); });
    while (!FServer.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void Stop()
  {
    if (FThread.joinable())
    {
      FServer.stop();
      FThread.join();
    }
  }

  QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

private:
  httplib::Server FServer;
  std::thread FThread;
  int FPort = 0;
  std::map<std::string, std::string> FBodies;
};

// Runs AScenario against ACluster and keeps, for each GET it sent, the
// cluster's answer, to be served again by AServer.
inline void RecordAnswers(TTestCluster& ACluster, const std::function<void(const QString&)>& AScenario,
                          TPreparedServer& AServer)
{
  ACluster.ClearRequests();
  AScenario(ACluster.BaseURL());
  std::set<std::string> Targets;
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (Request.Method == QLatin1String("GET"))
      Targets.insert((Request.Path + (Request.Query.isEmpty() ? QString() : QLatin1Char('?') + Request.Query))
                         .toStdString());
  httplib::Client Client("127.0.0.1", ACluster.Port());
  Client.set_read_timeout(120, 0);
  for (const std::string& Target : Targets)
  {
    const httplib::Result Answer = Client.Get(Target.c_str());
    if (!Answer || Answer->status != 200)
      throw std::runtime_error("the test cluster did not answer " + Target);
    AServer.Add(Target, Answer->body);
  }
  ACluster.ClearRequests();
}

// Fetches a prepared target with the program's own client: the bytes as
// the program receives them.
inline QByteArray Fetch(const QString& ABaseURL, const std::string& ATarget)
{
  TEndpointClient Client(ABaseURL, 0, QString(), QString(), QString::fromStdString(ATarget.substr(1)));
  return Client.GetUtf8();
}

// A bare pass over a "_cat" table: its lines split into tokens at the
// characters of code 32 or below, nothing kept. A plain loop of its own,
// so that the bare limit stays the same work whatever the program's own
// tables do.
inline qint64 Tokenize(const QByteArray& ATable)
{
  qint64 Tokens = 0;
  const char* Text = ATable.constData();
  const qsizetype Length = ATable.size();
  qsizetype Pos = 0;
  while (Pos < Length)
  {
    qsizetype End = Pos;
    while (End < Length && Text[End] != '\n' && Text[End] != '\r')
      ++End;
    for (qsizetype At = Pos; At < End;)
    {
      while (At < End && static_cast<unsigned char>(Text[At]) <= 32)
        ++At;
      const qsizetype Start = At;
      while (At < End && static_cast<unsigned char>(Text[At]) > 32)
        ++At;
      Tokens += At > Start;
    }
    Pos = End + 1;
  }
  return Tokens;
}

// Runs the event loop until AWidget has painted; false after ATimeoutMs
// without a paint.
inline bool WaitForPaint(QWidget* AWidget, int ATimeoutMs = 60000)
{
  class TFilter : public QObject
  {
  public:
    QEventLoop Loop;
    bool Painted = false;
    bool Posted = false;

  protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Paint && !Posted)
      {
        Posted = true;
        QTimer::singleShot(0, this,
                           [this]()
                           {
                             Painted = true;
                             Loop.quit();
                           });
      }
      return false;
    }
  };
  TFilter Filter;
  AWidget->installEventFilter(&Filter);
  QTimer::singleShot(ATimeoutMs, &Filter.Loop, &QEventLoop::quit);
  if (!Filter.Posted)
    Filter.Loop.exec();
  AWidget->removeEventFilter(&Filter);
  return Filter.Painted;
}

// The viewport of a view (what paints its rows), or the widget itself.
inline QWidget* PaintedPart(QWidget* AWidget)
{
  if (auto* Area = qobject_cast<QAbstractScrollArea*>(AWidget))
    return Area->viewport();
  return AWidget;
}

// Peak resident memory of this process in kilobytes (VmHWM), 0 when unknown.
inline qint64 PeakResidentKB()
{
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith("VmHWM:"))
      return Line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// A new main window for AURL, not shown yet. The logger of the previous
// window (withdrawn when that window was freed) is closed first, so that
// this window's log page receives the lines again.
inline std::unique_ptr<TfmMain> NewWindow(const QString& AURL)
{
  TFileLogger::CloseLog();
  auto Window = std::make_unique<TfmMain>();
  Window->SetInitialURL(AURL);
  Window->resize(1162, 742);
  return Window;
}

// Reports the measured time of one iteration beside its bare limit; call
// once per iteration, then FinishBeside after the loop.
struct TBeside
{
  double Measured = 0;
  double Bare = 0;
  void Add(benchmark::State& AState, double AMeasured, double ABare)
  {
    Measured += AMeasured;
    Bare += ABare;
    AState.SetIterationTime(AMeasured);
  }
  void Finish(benchmark::State& AState) const
  {
    const double Iterations = double(std::max<benchmark::IterationCount>(AState.iterations(), 1));
    AState.counters["bare_ms"] = 1000 * Bare / Iterations;
    AState.counters["x_bare"] = Bare > 0 ? Measured / Bare : 0;
  }
};

// A widget application (off screen unless QT_QPA_PLATFORM names a
// platform) with per-user settings in a throw-away folder and no log file.
class TBenchApplication
{
public:
  TBenchApplication(int& argc, char** argv) : FApplication((OffScreenByDefault(), argc), argv)
  {
    TUtilities::SetSettingsFolder(FSettings.path());
    TFileLogger::SetDefaultLogFolder(FSettings.path());
  }

private:
  static bool OffScreenByDefault()
  {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }

  QApplication FApplication;
  QTemporaryDir FSettings;
};

// Runs the registered benchmarks in a TBenchApplication.
inline int RunWindowBenchmarks(int argc, char** argv)
{
  const TBenchApplication Application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TFileLogger::CloseLog();
  return 0;
}
