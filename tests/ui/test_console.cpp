// The console window against the test cluster: the five methods on a typed
// resource, the answer and the failures, the remembered requests and the
// stepping through them, the fonts of the two text areas and their keys, and
// the main window's Console button.

#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/tools/Console.h"
#include "ui/main/CorvantisMain.h"
#include "ui/tools/History.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>

namespace
{
const QChar Sep(4); // between resource and body in a history entry

QLineEdit* Resource(QWidget* AConsole)
{
  return Control<QLineEdit>(AConsole, "ebURL");
}
QPlainTextEdit* RequestArea(QWidget* AConsole)
{
  return Control<QPlainTextEdit>(AConsole, "memRequest");
}
QPlainTextEdit* ResponseArea(QWidget* AConsole)
{
  return Control<QPlainTextEdit>(AConsole, "memResponse");
}
QStringList ResponseLines(QWidget* AConsole)
{
  return ResponseArea(AConsole)->toPlainText().split(QLatin1Char('\n'));
}
QString ShownPage(QWidget* AConsole)
{
  return Control<QTabWidget>(AConsole, "pcConsole")->currentWidget()->objectName();
}

// Types the resource and the body, then clicks the method's button.
void Send(QWidget* AConsole, const char* AButton, const QString& AResource, const QString& ABody = QString())
{
  Resource(AConsole)->setText(AResource);
  RequestArea(AConsole)->setPlainText(ABody);
  QTest::mouseClick(Control<QPushButton>(AConsole, AButton), Qt::LeftButton);
}

// As a user does it: selects the resource's and the request area's text
// with Ctrl+A and types over it, then clicks the method's button.
void Type(QWidget* AConsole, const char* AButton, const QString& AResource, const QString& ABody)
{
  QTest::keyClick(Resource(AConsole), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Resource(AConsole), AResource);
  QTest::keyClick(RequestArea(AConsole), Qt::Key_A, Qt::ControlModifier);
  if (ABody.isEmpty())
    QTest::keyClick(RequestArea(AConsole), Qt::Key_Delete);
  else
    TypeLines(RequestArea(AConsole), ABody);
  QTest::mouseClick(Control<QPushButton>(AConsole, AButton), Qt::LeftButton);
}

void Click(QWidget* AConsole, const char* AButton)
{
  QTest::mouseClick(Control<QPushButton>(AConsole, AButton), Qt::LeftButton);
}

void PressCtrl(QWidget* AWidget, Qt::Key AKey, int ATimes = 1, Qt::KeyboardModifiers AMore = Qt::NoModifier)
{
  for (int I = 0; I < ATimes; ++I)
    QTest::keyClick(AWidget, AKey, Qt::ControlModifier | AMore);
}

THistory StoredHistory()
{
  THistory History;
  History.LoadFromRegKey(TfmConsole::FormKey());
  return History;
}

// The permission bits of a file; -1 when it cannot be read.
int FileMode(const QString& AFileName)
{
  struct stat Status{};
  return stat(QFile::encodeName(AFileName).constData(), &Status) == 0 ? int(Status.st_mode & 07777) : -1;
}

QStringList Entries(THistory& AHistory)
{
  QStringList Result;
  if (AHistory.MoveFirst())
    do
      Result.append(AHistory.Current());
    while (AHistory.MoveNext());
  return Result;
}

int MemoSetting(int ATag, const char* AValueName)
{
  return TUtilities::GetIntegerFormKey(TfmConsole::MemoFormKey(ATag), QString::fromLatin1(AValueName));
}

// "logs" with one document, "metrics" empty.
void FillCluster(TTestCluster& ACluster)
{
  TTestClusterState& State = ACluster.State();
  State.AddIndex(QStringLiteral("logs"));
  State.AddIndex(QStringLiteral("metrics"));
  TJsonValue Source = TJsonValue::MakeObject();
  Source.Add(QStringLiteral("user"), TJsonValue::MakeString(QStringLiteral("ann")));
  State.AddDocument(QStringLiteral("logs"),
                    TTestDocument{QStringLiteral("1"),
                                  ACluster.MajorVersion() >= 7 ? QStringLiteral("_doc") : QStringLiteral("doc"),
                                  Source});
}

} // namespace

class TConsoleTest : public QObject
{
  Q_OBJECT

private:
  std::unique_ptr<TSettingsSandbox> FSettings;
  // Receives the log, so that requests sent by a console alone log to a page.
  std::unique_ptr<TfmMain> FMain;

private Q_SLOTS:
  void initTestCase()
  {
    FSettings = std::make_unique<TSettingsSandbox>();
    TEndpointClient::SetConnectTimeout(3000);
  }

  void init()
  {
    TSettingsSandbox::Clear();
    TClusterRequest::ResetPlainHttpWarnings();
    FMain = NewMainWindow();
  }

  void cleanup() { FMain.reset(); }

  void cleanupTestCase() { TFileLogger::CloseLog(); }

  // ---- opening --------------------------------------------------------------

  void OpensWithBaseURLAndNewestRequest()
  {
    const QList<QPair<QString, QString>> URLs{
        {QStringLiteral("http://127.0.0.1:9200"), QStringLiteral("http://127.0.0.1:9200/")},
        {QStringLiteral("http://127.0.0.1:9200/"), QStringLiteral("http://127.0.0.1:9200/")},
        {QString(), QString()},
    };
    for (const auto& [BaseURL, Shown] : URLs)
    {
      TfmConsole Console(nullptr, BaseURL, QString(), QString());
      QCOMPARE(Control<QLabel>(&Console, "lbURL")->text(), Shown);
      QCOMPARE(Console.windowTitle(), QStringLiteral("Console"));
      QCOMPARE(Resource(&Console)->text(), QString());
      QCOMPARE(RequestArea(&Console)->toPlainText(), QString());
      QCOMPARE(ShownPage(&Console), QStringLiteral("tsRequest"));
      for (QPlainTextEdit* Memo : {RequestArea(&Console), ResponseArea(&Console)})
      {
        QCOMPARE(Memo->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(Memo->font().pointSize(), 10);
      }
    }

    // A history of an earlier run, at its limit: the newest entry shows, its
    // body's CR LF line breaks as lines.
    THistory Earlier;
    QStringList Texts;
    for (int I = 0; I < 100; ++I)
      Texts.append(QStringLiteral("r%1").arg(I) + Sep + QStringLiteral("{\r\n \"n\": %1\r\n}").arg(I));
    for (const QString& Text : Texts)
      Earlier.Add(Text);
    QVERIFY(Earlier.SaveToRegKey(TfmConsole::FormKey()));
    TfmConsole Console(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString());
    QCOMPARE(Resource(&Console)->text(), QStringLiteral("r99"));
    QCOMPARE(RequestArea(&Console)->toPlainText(), QStringLiteral("{\n \"n\": 99\n}"));
    QCOMPARE(RequestArea(&Console)->blockCount(), 3);
  }

  // ---- sending --------------------------------------------------------------

  void SendsEachMethodToTheTypedResource()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillCluster(Cluster);
    TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());

    // GET sends no body, but the body is remembered; the answer's lines show as lines.
    Send(&Console, "btnGet", QStringLiteral("_cat/indices?v"), QStringLiteral("not sent"));
    auto Last = Cluster.LastRequest();
    QVERIFY(Last);
    QCOMPARE(Last->Method, QStringLiteral("GET"));
    QCOMPARE(Last->DecodedPath, QStringLiteral("/_cat/indices"));
    QCOMPARE(Last->Query, QStringLiteral("v"));
    QVERIFY(Last->Body.isEmpty());
    QCOMPARE(ShownPage(&Console), QStringLiteral("tsResponse"));
    QVERIFY(ResponseArea(&Console)->blockCount() >= 3); // header, logs, metrics
    QVERIFY(ResponseArea(&Console)->toPlainText().contains(QStringLiteral("metrics")));

    // PUT with a body of two lines: sent as typed, lines separated by CR LF, as JSON.
    Send(&Console, "btnPut", QStringLiteral("created"),
         QStringLiteral("{\"settings\": {\"number_of_shards\": 3,\n \"number_of_replicas\": 0}}"));
    Last = Cluster.LastRequest();
    QCOMPARE(Last->Method, QStringLiteral("PUT"));
    QCOMPARE(Last->DecodedPath, QStringLiteral("/created"));
    QCOMPARE(Last->ContentType, QStringLiteral("application/json"));
    QCOMPARE(Last->Body, QByteArray("{\"settings\": {\"number_of_shards\": 3,\r\n \"number_of_replicas\": 0}}"));
    QVERIFY(ResponseArea(&Console)->toPlainText().contains(QStringLiteral("acknowledged")));
    {
      auto Lock = Cluster.State().Lock();
      const TTestIndex* Created = Cluster.State().FindIndex(u"created");
      QVERIFY(Created);
      QCOMPARE(Created->NumberOfShards, 3);
    }

    // POST with a body; the resource goes as the user typed it, query included.
    Send(&Console, "btnPost", QStringLiteral("logs/_search?size=1"), QStringLiteral("{\"query\":{\"match_all\":{}}}"));
    Last = Cluster.LastRequest();
    QCOMPARE(Last->Method, QStringLiteral("POST"));
    QCOMPARE(Last->DecodedPath, QStringLiteral("/logs/_search"));
    QCOMPARE(Last->Query, QStringLiteral("size=1"));
    QCOMPARE(Last->Body, QByteArray("{\"query\":{\"match_all\":{}}}"));
    QVERIFY(ResponseArea(&Console)->toPlainText().contains(QStringLiteral("\"ann\"")));

    // DELETE asks first, naming the cluster and the resource; only Yes sends it.
    {
      TTestDialogs Dialogs;
      const int Before = Cluster.RequestCount();
      Send(&Console, "btnDelete", QStringLiteral("created"), QStringLiteral("not sent either"));
      QCOMPARE(Cluster.RequestCount(), Before);
      QVERIFY(Cluster.State().FindIndex(u"created"));
      Dialogs.MessageAnswers.push_back(mrYes);
      Send(&Console, "btnDelete", QStringLiteral("created"), QStringLiteral("not sent either"));
      QCOMPARE(Dialogs.MessageTexts(), (QStringList{QStringLiteral("Send DELETE created?"),
                                                    QStringLiteral("Send DELETE created?")}));
      QCOMPARE(Dialogs.Messages.first().Type, TMsgDlgType::mtConfirmation);
      QCOMPARE(Dialogs.Messages.first().InformativeText, Cluster.BaseURL() + QStringLiteral("\n    created"));
    }
    Last = Cluster.LastRequest();
    QCOMPARE(Last->Method, QStringLiteral("DELETE"));
    QVERIFY(Last->Body.isEmpty());
    {
      auto Lock = Cluster.State().Lock();
      QVERIFY(!Cluster.State().FindIndex(u"created"));
    }

    // HEAD shows the status code, for an error status too.
    Send(&Console, "btnHead", QStringLiteral("logs"));
    QCOMPARE(Cluster.LastRequest()->Method, QStringLiteral("HEAD"));
    QCOMPARE(ResponseArea(&Console)->toPlainText(), QStringLiteral("Response Code: 200"));
    RequestArea(&Console)->setPlainText(QStringLiteral("kept"));
    // The user goes back to the request page.
    Console.show();
    ClickTab(Control<QTabWidget>(&Console, "pcConsole"), 0);
    QCOMPARE(ShownPage(&Console), QStringLiteral("tsRequest"));
    Send(&Console, "btnHead", QStringLiteral("missing"));
    QCOMPARE(ResponseArea(&Console)->toPlainText(), QStringLiteral("Response Code: 404"));
    QCOMPARE(ShownPage(&Console), QStringLiteral("tsResponse"));

    // Every request was remembered, HEAD included, with its body.
    THistory History = StoredHistory();
    QCOMPARE(Entries(History),
             QStringList({QStringLiteral("_cat/indices?v") + Sep + QStringLiteral("not sent"),
                          QStringLiteral("created") + Sep +
                              QStringLiteral("{\"settings\": {\"number_of_shards\": 3,\r\n \"number_of_replicas\": 0}}"),
                          QStringLiteral("logs/_search?size=1") + Sep + QStringLiteral("{\"query\":{\"match_all\":{}}}"),
                          QStringLiteral("created") + Sep + QStringLiteral("not sent either"),
                          QStringLiteral("logs") + Sep, QStringLiteral("missing") + Sep}));

    // The console writes nothing to the log.
    QCOMPARE(LogLinesWith(FMain.get(), Cluster.BaseURL()), QStringList());
  }

  void FailureShowsStatusMessageAndServerReason_data()
  {
    QTest::addColumn<int>("Major");
    QTest::newRow("1.x") << 1;
    QTest::newRow("7.x") << 7;
  }

  void FailureShowsStatusMessageAndServerReason()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    FillCluster(Cluster);
    TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());

    // The status line once (the message says no more), then the cluster's own reason.
    Send(&Console, "btnPut", QStringLiteral("logs"), QStringLiteral("{}"));
    QStringList Lines = ResponseLines(&Console);
    QVERIFY2(Lines.size() >= 2, qPrintable(Lines.join(QLatin1Char('|'))));
    QCOMPARE(Lines[0], QStringLiteral("HTTP/1.1 400 Bad Request"));
    QCOMPARE(Lines.count(QStringLiteral("HTTP/1.1 400 Bad Request")), 1);
    QVERIFY2(Lines.mid(1).join(QLatin1Char('\n')).contains(QStringLiteral("already exists")), qPrintable(Lines[1]));
    QCOMPARE(ShownPage(&Console), QStringLiteral("tsResponse"));
    // The failed request is remembered all the same.
    THistory History = StoredHistory();
    QCOMPARE(Entries(History), QStringList(QStringLiteral("logs") + Sep + QStringLiteral("{}")));

    // An injected 503 shows the cluster's reason as well.
    TTestFault Fault;
    Fault.Status = 503;
    Fault.Reason = QStringLiteral("the cluster is resting");
    Cluster.AddFault(Fault);
    Send(&Console, "btnGet", QStringLiteral("_cluster/health"));
    Lines = ResponseLines(&Console);
    QCOMPARE(Lines[0], QStringLiteral("HTTP/1.1 503 Service Unavailable"));
    QCOMPARE(Lines.count(Lines[0]), 1);
    QVERIFY(Lines.mid(1).join(QLatin1Char('\n')).contains(QStringLiteral("the cluster is resting")));
    // A missing index: "404 Not Found" once, and the reason.
    Send(&Console, "btnGet", QStringLiteral("missing/_search"));
    Lines = ResponseLines(&Console);
    QCOMPARE(Lines[0], QStringLiteral("HTTP/1.1 404 Not Found"));
    QCOMPARE(Lines.count(Lines[0]), 1);
    QVERIFY2(Lines.mid(1).join(QLatin1Char('\n')).contains(QStringLiteral("\"error\"")), qPrintable(Lines.join('|')));
    QVERIFY2(Lines.mid(1).join(QLatin1Char('\n')).contains(QStringLiteral("missing")), qPrintable(Lines.join('|')));

    // A cluster that cannot be reached: no status line, the failure's text, nothing more.
    Cluster.Stop();
    Send(&Console, "btnGet", QStringLiteral("_cat/indices"));
    Lines = ResponseLines(&Console);
    QCOMPARE(Lines.size(), 2);
    QCOMPARE(Lines[0], QString());
    QVERIFY(!Lines[1].isEmpty());
    Send(&Console, "btnHead", QStringLiteral("logs"));
    QCOMPARE(ResponseArea(&Console)->toPlainText(), QStringLiteral("Response Code: -1"));
  }

  void SendsWithTheGivenCredentials()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    Cluster.EnableSecurity(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    FillCluster(Cluster);
    {
      TfmConsole Console(nullptr, Cluster.BaseURL(), QStringLiteral("alice"), QStringLiteral("alice-secret"));
      Send(&Console, "btnGet", QStringLiteral("_cat/indices"));
      QCOMPARE(Cluster.LastRequest()->UserName, QStringLiteral("alice"));
      QCOMPARE(Cluster.LastRequest()->Status, 200);
      Send(&Console, "btnHead", QStringLiteral("logs"));
      QCOMPARE(Cluster.LastRequest()->UserName, QStringLiteral("alice"));
      QCOMPARE(ResponseArea(&Console)->toPlainText(), QStringLiteral("Response Code: 200"));
    }
    {
      TfmConsole Console(nullptr, Cluster.BaseURL(), QStringLiteral("alice"), QStringLiteral("wrong"));
      Send(&Console, "btnGet", QStringLiteral("_cat/indices"));
      const QStringList Lines = ResponseLines(&Console);
      QCOMPARE(Lines[0], QStringLiteral("HTTP/1.1 401 Unauthorized"));
      QVERIFY(Lines.mid(1).join(QLatin1Char('\n')).contains(QStringLiteral("security_exception")));
    }
    for (const QString& Line : LogLines(FMain.get()))
      QVERIFY2(!Line.contains(QStringLiteral("secret")), qPrintable(Line));
  }

  // ---- history --------------------------------------------------------------

  void HistoryKeepsOneEntryPerRequestAndSteps()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillCluster(Cluster);
    {
      TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());
      Send(&Console, "btnGet", QStringLiteral("logs/_search"), QStringLiteral("{\"size\":1}"));
      Send(&Console, "btnGet", QStringLiteral("_cat/indices"));
      Send(&Console, "btnGet", QStringLiteral("logs/_search"), QStringLiteral("{\"size\":1}"));
      THistory History = StoredHistory();
      QCOMPARE(Entries(History), QStringList({QStringLiteral("_cat/indices") + Sep,
                                              QStringLiteral("logs/_search") + Sep + QStringLiteral("{\"size\":1}")}));
      // The request sent is the entry the user is on: Previous goes on from
      // it to the one sent before, Next comes back to it.
      Click(&Console, "btnPrevious");
      QCOMPARE(Resource(&Console)->text(), QStringLiteral("_cat/indices"));
      QCOMPARE(RequestArea(&Console)->toPlainText(), QString());
      Click(&Console, "btnNext");
      QCOMPARE(Resource(&Console)->text(), QStringLiteral("logs/_search"));
      QCOMPARE(RequestArea(&Console)->toPlainText(), QStringLiteral("{\"size\":1}"));
      // Also after stepping back, then sending something new.
      Click(&Console, "btnPrevious");
      Send(&Console, "btnGet", QStringLiteral("_cluster/health"));
      Click(&Console, "btnPrevious");
      QCOMPARE(Resource(&Console)->text(), QStringLiteral("logs/_search"));
    }

    TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());
    QCOMPARE(Resource(&Console)->text(), QStringLiteral("_cluster/health"));
    Click(&Console, "btnNext"); // beyond the newest: nothing changes
    QCOMPARE(Resource(&Console)->text(), QStringLiteral("_cluster/health"));
    Click(&Console, "btnPrevious");
    QCOMPARE(Resource(&Console)->text(), QStringLiteral("logs/_search"));
    QCOMPARE(RequestArea(&Console)->toPlainText(), QStringLiteral("{\"size\":1}"));
    Click(&Console, "btnPrevious");
    QCOMPARE(Resource(&Console)->text(), QStringLiteral("_cat/indices"));
    QCOMPARE(RequestArea(&Console)->toPlainText(), QString()); // an empty body empties the area
    Click(&Console, "btnPrevious"); // beyond the oldest: nothing changes
    QCOMPARE(Resource(&Console)->text(), QStringLiteral("_cat/indices"));

    // A full history loses its oldest entry to a new request.
    THistory Full;
    for (int I = 0; I < 100; ++I)
      Full.Add(QStringLiteral("r%1").arg(I) + Sep);
    QVERIFY(Full.SaveToRegKey(TfmConsole::FormKey()));
    TfmConsole Again(nullptr, Cluster.BaseURL(), QString(), QString());
    QCOMPARE(Resource(&Again)->text(), QStringLiteral("r99"));
    Send(&Again, "btnHead", QStringLiteral("logs"), QStringLiteral("a | b \"c\""));
    THistory Stored = StoredHistory();
    const QStringList StoredEntries = Entries(Stored);
    QCOMPARE(StoredEntries.size(), 100);
    QCOMPARE(StoredEntries.first(), QStringLiteral("r1") + Sep);
    QCOMPARE(StoredEntries.last(), QStringLiteral("logs") + Sep + QStringLiteral("a | b \"c\""));
  }

  // A request is remembered exactly as typed, or, when it carries a secret
  // value, for this run only: the settings never hold it, stepping back
  // shows it as typed, and a console opened later in the run shows it in its
  // place. A mapping with a field named "password" is no secret and is
  // stored exactly. The settings file is readable by its owner alone, when
  // it is made and when it was left readable by others.
  void SecretRequestsKeptForThisRunOnly()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    FillCluster(Cluster);
    TTestUser User;
    User.UserName = QStringLiteral("bob");
    User.Password = QStringLiteral("initial-pass");
    Cluster.State().AddUser(std::move(User));
    const QString FileName = QSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis")).fileName();
    QFile::remove(FileName);

    const QString Secret = QStringLiteral("Zq8-unusual-secret");
    struct TRequest
    {
      const char* Button;
      QString Resource;
      QString Body; // typed with "\n"; sent and remembered with CR LF
      bool Stored;
    };
    const TRequest Requests[] = {
        {"btnPost", QStringLiteral("_security/user/bob/_password"), "{\n  \"password\" : \"" + Secret + "\"\n}", false},
        {"btnPut", QStringLiteral("people"),
         QStringLiteral(R"({"mappings":{"properties":{"password":{"type":"keyword","index":false},"tokens":{"type":"keyword"}}}})"),
         true},
        {"btnPost", QStringLiteral("_nodes/reload_secure_settings"),
         QStringLiteral(R"({"secure_settings_password":"Zq8-unusual-keystore"})"), false},
        {"btnGet", QStringLiteral("_x?%70assword=Zq8-unusual-encoded"), QString(), false},
        {"btnPost", QStringLiteral("logs/_search"),
         QStringLiteral(R"({"query":{"bool":{"must_not":{"term":{"session_token":"Zq8-unusual-term"}}}}})"), false},
        {"btnGet", QStringLiteral("_cat/indices"), QString(), true},
    };
    const auto Entry = [](const TRequest& ARequest)
    { return ARequest.Resource + Sep + QString(ARequest.Body).replace(QStringLiteral("\n"), QStringLiteral("\r\n")); };
    {
      TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());
      Console.show();
      QVERIFY(QTest::qWaitForWindowExposed(&Console));
      Type(&Console, Requests[0].Button, Requests[0].Resource, Requests[0].Body);
      QCOMPARE(Cluster.LastRequest()->Body, Entry(Requests[0]).section(Sep, 1).toUtf8());
      QVERIFY(Cluster.State().CheckCredentials(QStringLiteral("bob"), Secret));
      Type(&Console, Requests[1].Button, Requests[1].Resource, Requests[1].Body);
      QCOMPARE(FileMode(FileName), 0600);
      // A file left readable by others is closed to them at the next request.
      QVERIFY(QFile::setPermissions(FileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
      for (qsizetype I = 2; I < std::ssize(Requests); ++I)
        Type(&Console, Requests[I].Button, Requests[I].Resource, Requests[I].Body);
      QCOMPARE(FileMode(FileName), 0600);
      // Stepping back in the same window shows each request as typed.
      for (qsizetype I = std::ssize(Requests) - 2; I >= 0; --I)
      {
        Click(&Console, "btnPrevious");
        QCOMPARE(Resource(&Console)->text(), Requests[I].Resource);
        QCOMPARE(RequestArea(&Console)->toPlainText(), Requests[I].Body);
      }
    }

    // The settings hold the other requests exactly as typed, and nothing of the secret ones.
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    QVERIFY2(!Bytes.contains("unusual") && !Bytes.contains("assword="), Bytes.constData());
    QStringList Expected;
    for (const TRequest& Request : Requests)
      if (Request.Stored)
        Expected.append(Entry(Request));
    THistory History = StoredHistory();
    QCOMPARE(Entries(History), Expected);

    // A console opened later in the same run shows every request in its place.
    TfmConsole Later(nullptr, Cluster.BaseURL(), QString(), QString());
    QCOMPARE(Resource(&Later)->text(), QStringLiteral("_cat/indices"));
    for (qsizetype I = std::ssize(Requests) - 2; I >= 0; --I)
    {
      Click(&Later, "btnPrevious");
      QCOMPARE(Resource(&Later)->text(), Requests[I].Resource);
      QCOMPARE(RequestArea(&Later)->toPlainText(), Requests[I].Body);
    }
    Click(&Later, "btnNext");
    QCOMPARE(Resource(&Later)->text(), Requests[1].Resource);
    // Nothing of them reached the log either.
    QVERIFY(LogLinesWith(FMain.get(), QStringLiteral("unusual")).isEmpty());
  }

  // A history stored by an earlier version is read as it is: a request in it
  // that carries a secret is left out as the console opens, and the
  // settings are written again at once without it, also when it is the
  // first entry or the only one.
  void StoredSecretLeftOutWhenOpened_data()
  {
    QTest::addColumn<QStringList>("Stored");
    QTest::addColumn<QStringList>("Kept");
    const QString Secret = QStringLiteral("_security/user/bob/_password") + Sep + QStringLiteral(R"({"password":"Zq8-old"})");
    const QString Emptied = QStringLiteral("_security/user/bob/_password") + Sep + QStringLiteral(R"({"password":""})");
    const QString Plain = QStringLiteral("_cat/indices") + Sep;
    QTest::newRow("first entry") << QStringList{Secret, Emptied, Plain} << QStringList{Emptied, Plain};
    QTest::newRow("only entry") << QStringList{Secret} << QStringList{};
  }

  void StoredSecretLeftOutWhenOpened()
  {
    QFETCH(QStringList, Stored);
    QFETCH(QStringList, Kept);
    THistory Earlier;
    for (const QString& Text : Stored)
      Earlier.Add(Text);
    QVERIFY(Earlier.SaveToRegKey(TfmConsole::FormKey()));

    TfmConsole Console(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString());
    QCOMPARE(Resource(&Console)->text(), Kept.isEmpty() ? QString() : Kept.last().section(Sep, 0, 0));
    for (int I = 0; I < Stored.size(); ++I)
      Click(&Console, "btnPrevious");
    QCOMPARE(RequestArea(&Console)->toPlainText(), Kept.isEmpty() ? QString() : Kept.first().section(Sep, 1));
    QSettings Settings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis"));
    QCOMPARE(Settings.contains(TfmConsole::FormKey() + QStringLiteral("/History")), !Kept.isEmpty());
    THistory History = StoredHistory();
    QCOMPARE(Entries(History), Kept);
  }

  // ---- fonts and keys -------------------------------------------------------

  void KeypadChangesFontAndIsRemembered()
  {
    QTest::failOnWarning(QRegularExpression(QStringLiteral("size")));
    {
      TfmConsole Console(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString());
      PressCtrl(RequestArea(&Console), Qt::Key_Plus, 3, Qt::KeypadModifier);
      QCOMPARE(RequestArea(&Console)->font().pointSize(), 13);
      QCOMPARE(MemoSetting(0, "FontSize"), 13);
      QCOMPARE(TUtilities::GetFormKey(TfmConsole::MemoFormKey(0), QStringLiteral("FontName")),
               QStringLiteral("Courier New"));
      // The main keyboard's "+" changes nothing, but stores the font.
      PressCtrl(ResponseArea(&Console), Qt::Key_Plus);
      QCOMPARE(ResponseArea(&Console)->font().pointSize(), 10);
      QCOMPARE(MemoSetting(1, "FontSize"), 10);
      // With Shift as well the keys do nothing and store nothing.
      PressCtrl(ResponseArea(&Console), Qt::Key_Plus, 1, Qt::KeypadModifier | Qt::ShiftModifier);
      QCOMPARE(ResponseArea(&Console)->font().pointSize(), 10);
      QCOMPARE(MemoSetting(1, "FontSize"), 10);
      // The keypad "-" makes the font smaller, but never to nothing.
      PressCtrl(ResponseArea(&Console), Qt::Key_Minus, 3, Qt::KeypadModifier);
      QCOMPARE(ResponseArea(&Console)->font().pointSize(), 7);
      PressCtrl(ResponseArea(&Console), Qt::Key_Minus, 12, Qt::KeypadModifier);
      QCOMPARE(ResponseArea(&Console)->font().pointSize(), TfmConsole::MinFontSize);
      QCOMPARE(MemoSetting(1, "FontSize"), TfmConsole::MinFontSize);
    }
    TfmConsole Console(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString());
    QCOMPARE(RequestArea(&Console)->font().pointSize(), 13);
    QCOMPARE(ResponseArea(&Console)->font().pointSize(), TfmConsole::MinFontSize);
  }

  void StoredFontIsRead()
  {
    // Bold and strike-out (8 + 1), red (stored as blue-green-red), no size: the height decides.
    const QString Key = TfmConsole::MemoFormKey(1);
    TUtilities::SetFormKey(Key, QStringLiteral("FontName"), QStringLiteral("DejaVu Sans Mono"));
    TUtilities::SetIntegerFormKey(Key, QStringLiteral("FontStyle"), 9);
    TUtilities::SetIntegerFormKey(Key, QStringLiteral("FontColor"), 0x0000FF);
    TUtilities::SetIntegerFormKey(Key, QStringLiteral("FontHeight"), -20);
    TfmConsole Console(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString());
    const QFont Font = ResponseArea(&Console)->font();
    QCOMPARE(Font.family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(Font.pointSize(), 15);
    QVERIFY(Font.bold());
    QVERIFY(!Font.italic());
    QVERIFY(!Font.underline());
    QVERIFY(Font.strikeOut());
    QCOMPARE(ResponseArea(&Console)->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(RequestArea(&Console)->font().family(), QStringLiteral("Courier New"));

    // Stored back as read, with the style bits in the same order.
    PressCtrl(ResponseArea(&Console), Qt::Key_Control);
    QCOMPARE(MemoSetting(1, "FontStyle"), 9);
    QCOMPARE(MemoSetting(1, "FontColor"), 0x0000FF);
    QCOMPARE(MemoSetting(1, "FontSize"), 15);
    TfmConsole::SaveFont(TfmConsole::LoadFont(0), 0);
    QCOMPARE(MemoSetting(0, "FontColor"), static_cast<int>(0xFF000008u)); // the window-text colour
  }

  void ControlKeysWorkOnTheWholeText()
  {
    TfmConsole Console(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString());
    QPlainTextEdit* Memo = RequestArea(&Console);
    const QString Text = QStringLiteral("{\n  \"size\": 1\n}");
    Memo->setPlainText(Text);
    QTextCursor Cursor = Memo->textCursor();
    Cursor.setPosition(3);
    Cursor.setPosition(6, QTextCursor::KeepAnchor);
    Memo->setTextCursor(Cursor);

    PressCtrl(Memo, Qt::Key_C);
    QCOMPARE(QGuiApplication::clipboard()->text(), Text);
    QCOMPARE(Memo->toPlainText(), Text);

    QGuiApplication::clipboard()->clear();
    PressCtrl(Memo, Qt::Key_X);
    QCOMPARE(QGuiApplication::clipboard()->text(), Text);
    QCOMPARE(Memo->toPlainText(), QString());

    PressCtrl(Memo, Qt::Key_Z);
    QCOMPARE(Memo->toPlainText(), Text);

    PressCtrl(Memo, Qt::Key_A);
    QCOMPARE(Memo->textCursor().selectedText().size(), Text.size());

    // Escape does not close the window and lose the typed request.
    Console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Console));
    QTest::keyClick(&Console, Qt::Key_Escape);
    QVERIFY(Console.isVisible());
    Click(&Console, "btnClose");
    QVERIFY(!Console.isVisible());
  }

  // ---- the main window's Console button ----------------------------------------

  void ConsoleButtonWantsOneSelectedNode()
  {
    TTestDialogs Dialogs;
    auto Empty = NewMainWindow();
    Control<QAction>(Empty.get(), "btnConsole")->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList(QStringLiteral("You must select an index.")));
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(Dialogs.Messages.front().Buttons, TMsgDlgButtons::mbOK);
    Empty.reset();

    TTestCluster Cluster(7);
    Cluster.Start();
    FillCluster(Cluster);
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL(), QString(), QString());
    QCOMPARE(ClusterCount(Window.get()), 1);
    Tree(Window.get())->clearSelection();
    Dialogs.Messages.clear();
    Control<QAction>(Window.get(), "btnConsole")->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList(QStringLiteral("You must select an index.")));
    QCOMPARE(Dialogs.UnexpectedModals, 0);

    // The cluster node itself will do as well as an index below it.
    for (const QModelIndex& Node : {ClusterNode(Window.get()), ChildAt(ClusterNode(Window.get()), 0)})
    {
      ClickNode(Window.get(), Node);
      QString Shown;
      Dialogs.ModalAnswers.push_back([&](QDialog* ADialog)
                                     { Shown = Control<QLabel>(ADialog, "lbURL")->text(); });
      Control<QAction>(Window.get(), "btnConsole")->trigger();
      QCOMPARE(Shown, Cluster.BaseURL() + QStringLiteral("/"));
    }
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }

  void ConsoleUsesTheSelectedClustersOwnCredentials()
  {
    TTestCluster First(7);
    First.Start();
    First.EnableSecurity(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    FillCluster(First);
    TTestCluster Second(6);
    Second.Start();
    Second.EnableSecurity(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    FillCluster(Second);

    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, First.BaseURL(), QStringLiteral("alice"), QStringLiteral("alice-secret"));
    Dialogs.ModalAnswers.push_back(AnswerConnect(Second.BaseURL(), QStringLiteral("bob"), QStringLiteral("bob-secret")));
    Control<QAction>(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 2);

    ClickNode(Window.get(), ChildAt(ClusterNode(Window.get(), 1), 0));
    QStringList Answer;
    Dialogs.ModalAnswers.push_back(
        [&](QDialog* ADialog)
        {
          Send(ADialog, "btnGet", QStringLiteral("_cluster/health"));
          Answer = ResponseLines(ADialog);
        });
    Second.ClearRequests();
    Control<QAction>(Window.get(), "btnConsole")->trigger();
    QCOMPARE(Second.RequestCount(), 1);
    QCOMPARE(Second.LastRequest()->UserName, QStringLiteral("bob"));
    QCOMPARE(Second.LastRequest()->DecodedPath, QStringLiteral("/_cluster/health"));
    QVERIFY2(Answer.join(QLatin1Char('\n')).contains(QStringLiteral("\"status\"")), qPrintable(Answer.join(QLatin1Char('|'))));
    QVERIFY(Dialogs.Messages.isEmpty());

    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral("/_cluster/health")), QStringList());
    for (const QString& Line : LogLines(Window.get()))
      QVERIFY2(!Line.contains(QStringLiteral("-secret")), qPrintable(Line));
  }
};

QTEST_MAIN(TConsoleTest)
#include "test_console.moc"
