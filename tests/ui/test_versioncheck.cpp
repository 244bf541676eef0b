// The background version check: the version record, the packing of a
// version into two numbers, the task body against a local version server, and
// the main window's part (started on the first show, dialog on a newer
// version, nothing reaches a destroyed window).

#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "Common/JsonValue.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/ReleaseVersion.h"
#include "ui/main/VersionCheck.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

// A maker's web server on 127.0.0.1 that publishes one version document.
class TVersionServer
{
public:
  TVersionServer()
  {
    FServer.Get("/Corvantis/currentVersion.json",
                [this](const httplib::Request&, httplib::Response& ARes)
                {
                  std::unique_lock Lock(FLock);
                  ++FRequests;
                  FChanged.notify_all();
                  // Held answers wait for Release (at most 30 s).
                  FChanged.wait_for(Lock, std::chrono::seconds(30), [this]() { return !FHold; });
                  ARes.status = FStatus;
                  if (FTrickle)
                  {
                    // One blank every 200 ms, for as long as the server runs.
                    ARes.set_chunked_content_provider("application/json",
                                                      [this](size_t, httplib::DataSink& ASink)
                                                      {
                                                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                                        return !FStopping && ASink.write(" ", 1);
                                                      });
                    return;
                  }
                  ARes.set_content(FBody, "application/json");
                });
    // One request per connection, so that stopping waits for no idle connection.
    FServer.set_keep_alive_max_count(1);
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this]() { FServer.listen_after_bind(); });
    for (int I = 0; I < 500 && !FServer.is_running(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ~TVersionServer()
  {
    FStopping = true;
    Release();
    FServer.stop();
    FThread.join();
  }

  QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

  void Publish(const std::string& ABody, int AStatus = 200)
  {
    std::lock_guard Lock(FLock);
    FBody = ABody;
    FStatus = AStatus;
  }
  // Answers from now on trickle a blank every 200 ms and never end.
  void Trickle()
  {
    std::lock_guard Lock(FLock);
    FTrickle = true;
  }
  void Hold()
  {
    std::lock_guard Lock(FLock);
    FHold = true;
  }
  void Release()
  {
    std::lock_guard Lock(FLock);
    FHold = false;
    FChanged.notify_all();
  }
  int Requests()
  {
    std::lock_guard Lock(FLock);
    return FRequests;
  }
  bool WaitForRequests(int ACount)
  {
    std::unique_lock Lock(FLock);
    return FChanged.wait_for(Lock, std::chrono::seconds(10), [&]() { return FRequests >= ACount; });
  }

private:
  httplib::Server FServer;
  std::thread FThread;
  int FPort = 0;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::string FBody = "{}";
  int FStatus = 200;
  bool FHold = false;
  bool FTrickle = false;
  std::atomic<bool> FStopping{false};
  int FRequests = 0;
};

const TReleaseVersion cRunning{CORVANTIS_VERSION_MAJOR, CORVANTIS_VERSION_MINOR, CORVANTIS_VERSION_RELEASE,
                               CORVANTIS_VERSION_BUILD};

void SetVersionSetting(const QString& AName, const QString& AValue)
{
  QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
  Settings.setValue(TVersionCheck::FormKey + QLatin1Char('/') + AName, AValue);
  Settings.sync();
}

// Every log line that arrived after the first ASkip lines, markers left out.
QStringList LinesAfter(TfmMain* AWindow, qsizetype ASkip)
{
  LogLinesWith(AWindow, QString());
  QStringList Lines = LogLines(AWindow).mid(ASkip);
  Lines.removeIf([](const QString& ALine) { return ALine.contains(QStringLiteral("-- log marker")); });
  return Lines;
}

} // namespace

class TVersionCheckTest : public QObject
{
  Q_OBJECT

private:
  std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
  void initTestCase()
  {
    FSettings = std::make_unique<TSettingsSandbox>();
    TEndpointClient::SetConnectTimeout(5000);
  }
  void init() { TSettingsSandbox::Clear(); }
  void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
  void cleanupTestCase() { TFileLogger::CloseLog(); }

  // ---- the version record -----------------------------------------------------

  void ReadsThePublishedDocument()
  {
    const struct
    {
      const char* Json;
      TReleaseVersion Expected;
    } Cases[] = {
        {R"({"major":1,"minor":2,"release":3,"build":4})", {1, 2, 3, 4}},
        {R"({"build":"40","release":"30","minor":"20","major":"10"})", {10, 20, 30, 40}}, // texts count as numbers
        {R"({"major":2})", {2, 0, 0, 0}},                                                 // missing members are 0
        {R"({"major":"two","minor":2.5,"release":true,"build":null})", {0, 0, 0, 0}},     // not integers
        {R"({"major":-1,"minor":4294967296,"release":4294967295,"build":"007"})", {0, 0, 4294967295u, 7}},
        {R"({"Major":5})", {0, 0, 0, 0}}, // names are case-sensitive
    };
    for (const auto& Case : Cases)
      QCOMPARE(TReleaseVersion::FromJson(TJsonValue::Parse(QString::fromUtf8(Case.Json))).ToString(),
               Case.Expected.ToString());
    QCOMPARE((TReleaseVersion{4294967295u, 0, 12, 1}).ToString(), QStringLiteral("4294967295.0.12.1"));
  }

  void ComparesInPrintedOrder()
  {
    const struct
    {
      TReleaseVersion Published;
      TReleaseVersion Running;
      bool Newer;
    } Cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, false},
        {{2, 0, 0, 0}, {1, 9, 9, 9}, true},
        {{1, 9, 9, 9}, {2, 0, 0, 0}, false},
        {{1, 3, 0, 0}, {1, 2, 9, 9}, true},
        // The release counts before the build: 1.2.4.0 is a later release
        // than 1.2.3.9, and 1.2.3.10 an earlier one than 1.2.4.5.
        {{1, 2, 4, 0}, {1, 2, 3, 9}, true},
        {{1, 2, 3, 10}, {1, 2, 4, 5}, false},
        {{1, 2, 3, 5}, {1, 2, 3, 4}, true},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, false},
        {{4294967295u, 0, 0, 0}, {1, 0, 0, 0}, true}, // unsigned
    };
    for (const auto& Case : Cases)
      QVERIFY2(Case.Published.IsNewerThan(Case.Running) == Case.Newer,
               qPrintable(Case.Published.ToString() + QStringLiteral(" / ") + Case.Running.ToString()));
  }

  void PackingKeepsEachNumberInItsOwnHalf()
  {
    quint64 WParam = 0, LParam = 0;
    TVersionCheck::Pack({1, 2, 3, 4}, WParam, LParam);
    QCOMPARE(WParam, Q_UINT64_C(0x0000000200000001));
    QCOMPARE(LParam, Q_UINT64_C(0x0000000400000003));
    const TReleaseVersion Extremes{4294967295u, 0, 4294967295u, 1};
    TVersionCheck::Pack(Extremes, WParam, LParam);
    QVERIFY(TVersionCheck::Unpack(WParam, LParam) == Extremes);
  }

  // ---- settings ----------------------------------------------------------------

  void ServerSettingAndItsDefault()
  {
    // Without a server setting the check reaches no outside server.
    QCOMPARE(TVersionCheck::ServerURL(), QString());
    QCOMPARE(TVersionCheck::DownloadURL(), TVersionCheck::DefaultDownloadURL);
    QVERIFY(TVersionCheck::DefaultServerURL.isEmpty());
    SetVersionSetting(QStringLiteral("ServerURL"), QStringLiteral(" http://versions.test "));
    QCOMPARE(TVersionCheck::ServerURL(), QStringLiteral("http://versions.test"));
    SetVersionSetting(QStringLiteral("ServerURL"), QString());
    QCOMPARE(TVersionCheck::ServerURL(), QString());
  }

  // ---- the task body -------------------------------------------------------------

  void TaskBodyOutcomes()
  {
    TVersionServer Server;
    auto Window = NewMainWindow();
    const struct
    {
      const char* Name;
      std::string Body;
      int Status;
      bool Posted;
      QString Line; // the one line logged; empty: none
    } Cases[] = {
        {"newer", R"({"major":99,"minor":1,"release":2,"build":3})", 200, true, QString()},
        {"equal", "{}", 200, false, QStringLiteral(" INFO  - Current version %1 is up to date").arg(cRunning.ToString())},
        {"array", "[1,2,3,4]", 200, false, QStringLiteral(" ERROR - The published version is not a JSON object")},
        {"text", R"("1.2.3.4")", 200, false, QStringLiteral(" ERROR - The published version is not a JSON object")},
        {"not json", "<html>moved</html>", 200, false, QString()},
        {"empty", "", 200, false, QString()},
        {"error status", "{}", 503, false, QStringLiteral(" ERROR - HTTP/1.1 503 Service Unavailable")},
    };
    for (const auto& Case : Cases)
    {
      if (std::string(Case.Name) == "equal")
        Server.Publish(QStringLiteral(R"({"major":%1,"minor":%2,"release":%3,"build":%4})")
                           .arg(cRunning.Major)
                           .arg(cRunning.Minor)
                           .arg(cRunning.Release)
                           .arg(cRunning.Build)
                           .toStdString(),
                       Case.Status);
      else
        Server.Publish(Case.Body, Case.Status);
      const qsizetype Before = LogLines(Window.get()).size();
      int Posts = 0;
      quint64 WParam = 0, LParam = 0;
      TVersionCheck::Run(Server.BaseURL(), cRunning,
                         [&](quint64 AWParam, quint64 ALParam)
                         {
                           ++Posts;
                           WParam = AWParam;
                           LParam = ALParam;
                         });
      QCOMPARE(Posts, Case.Posted ? 1 : 0);
      if (Case.Posted)
        QCOMPARE(TVersionCheck::Unpack(WParam, LParam).ToString(), QStringLiteral("99.1.2.3"));
      const QStringList Lines = LinesAfter(Window.get(), Before);
      if (Case.Line.isEmpty())
        QVERIFY2(Lines.isEmpty(), qPrintable(QString::fromUtf8(Case.Name) + QStringLiteral(": ") + Lines.join(u'|')));
      else
      {
        QVERIFY2(Lines.size() == 1, qPrintable(QString::fromUtf8(Case.Name) + QStringLiteral(": ") + Lines.join(u'|')));
        QVERIFY2(Lines.first().contains(Case.Line), qPrintable(Lines.first()));
      }
    }
  }

  void UnreachableServerLogsOneLine()
  {
    QString Address;
    {
      TVersionServer Gone;
      Address = Gone.BaseURL();
    }
    auto Window = NewMainWindow();
    const qsizetype Before = LogLines(Window.get()).size();
    bool Posted = false;
    TVersionCheck::Run(Address, cRunning, [&](quint64, quint64) { Posted = true; });
    QVERIFY(!Posted);
    const QStringList Lines = LinesAfter(Window.get(), Before);
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines.first().contains(QStringLiteral(" ERROR - ")), qPrintable(Lines.first()));
    QVERIFY(!Lines.first().contains(QLatin1Char('\r')));
  }

  // ---- the main window ------------------------------------------------------------

  void NewerVersionShowsTheDialogOnceTheWindowIsShown()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TVersionServer Server;
    Server.Publish(R"({"major":"99","minor":"0","release":"2","build":"10"})");
    SetVersionSetting(QStringLiteral("ServerURL"), Server.BaseURL());
    SetVersionSetting(QStringLiteral("DownloadURL"), QStringLiteral("http://downloads.test/corvantis"));
    Server.Hold();
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // The window has connected and works while the check waits for its answer.
    QVERIFY(Server.WaitForRequests(1));
    QCOMPARE(ClusterCount(Window.get()), 1);
    QTest::qWait(50);
    QVERIFY(Dialogs.Messages.isEmpty());

    Server.Release();
    QVERIFY(QTest::qWaitFor([&]() { return !Dialogs.Messages.isEmpty(); }, 10000));
    QCOMPARE(Dialogs.MessageTexts(),
             QStringList{QStringLiteral("A new version 99.0.2.10 is available from http://downloads.test/corvantis")});
    QVERIFY(Dialogs.Messages.first().Type == TMsgDlgType::mtInformation);
    QVERIFY(Dialogs.Messages.first().Buttons == TMsgDlgButtons::mbOK);

    // Once per run: showing the window again asks nothing.
    Window->hide();
    Window->show();
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(Server.Requests(), 1);
  }

  void NoCheckWhenSwitchedOffOrTheClusterListFails()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TVersionServer Server;
    {
      // No setting under test settings, and an empty one: no check.
      TTestDialogs Dialogs;
      auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
      SetVersionSetting(QStringLiteral("ServerURL"), QString());
      auto Second = StartConnectedTo(Dialogs, Cluster.BaseURL());
      QThreadPool::globalInstance()->waitForDone();
    }
    {
      // The index list cannot be read: start-up ends before the check.
      SetVersionSetting(QStringLiteral("ServerURL"), Server.BaseURL());
      Cluster.FailNext(1, 500, QStringLiteral("/_cat/indices"));
      TTestDialogs Dialogs;
      auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
      QThreadPool::globalInstance()->waitForDone();
      QCOMPARE(Dialogs.Messages.size(), 1); // the failure itself
      QVERIFY(Dialogs.Messages.first().Type == TMsgDlgType::mtError);
    }
    QCOMPARE(Server.Requests(), 0);
  }

  // The process ends once its last window has closed and the thread pool,
  // which the application waits for, is free: the check's request is
  // abandoned when the window goes, whatever the version server does.
  void ClosingDoesNotWaitForTheVersionServer_data()
  {
    QTest::addColumn<bool>("Trickles");
    QTest::newRow("never answers") << false;
    QTest::newRow("trickles") << true;
  }
  void ClosingDoesNotWaitForTheVersionServer()
  {
    QFETCH(bool, Trickles);
    TTestCluster Cluster(7);
    Cluster.Start();
    TVersionServer Server;
    if (Trickles)
      Server.Trickle();
    else
      Server.Hold(); // 30 s
    SetVersionSetting(QStringLiteral("ServerURL"), Server.BaseURL());
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    QVERIFY(Server.WaitForRequests(1));
    QTest::qWait(300);
    // As the program ends: the window closes, then goes.
    QVERIFY(Window->close());
    Window.reset();
    QElapsedTimer Clock;
    Clock.start();
    // Far under what the server would hold it (30 s, or forever): no timing.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(15000));
    qInfo("the version check ended %lld ms after the window", static_cast<long long>(Clock.elapsed()));
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  void ADestroyedWindowIsNeverReached()
  {
    TVersionServer Server;
    Server.Publish(R"({"major":99})");
    SetVersionSetting(QStringLiteral("ServerURL"), Server.BaseURL());
    Server.Hold();
    TTestDialogs Dialogs;
    {
      // Unreachable cluster: the window opens with an empty tree (after
      // telling why) and checks all the same.
      TVersionServer NoCluster;
      auto Window = StartConnectedTo(Dialogs, NoCluster.BaseURL());
      QVERIFY(Server.WaitForRequests(1));
    }
    Server.Release();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY(Dialogs.Messages.first().Text.startsWith(QStringLiteral("Could not connect to ")));
  }
};

QTEST_MAIN(TVersionCheckTest)
#include "test_versioncheck.moc"
