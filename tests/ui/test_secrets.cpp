// A session as a user has it, in a home and a temporary folder of its own:
// connect with a password, send console requests and a query that carry
// secrets in every form the program meets (members, query parameters, user
// information in a URL, an authorization token), export the log, then search
// every file under the two folders for each secret. The log page and the
// files the program made show none of them; what a user wants back (analysis
// settings that merely look like secrets) is stored as typed; the settings and
// the log export are readable by their owner alone.

#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/tools/Console.h"
#include "ui/tools/History.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
// The throw-away folder that holds HOME and TMPDIR of this run.
QString GRoot;

int FileMode(const QString& AFileName)
{
  struct stat Status{};
  return stat(QFile::encodeName(AFileName).constData(), &Status) == 0 ? int(Status.st_mode & 07777) : -1;
}

void Send(QWidget* AConsole, const char* AButton, const QString& AResource, const QString& ABody = QString())
{
  Control<QLineEdit>(AConsole, "ebURL")->setText(AResource);
  Control<QPlainTextEdit>(AConsole, "memRequest")->setPlainText(ABody);
  QTest::mouseClick(Control<QPushButton>(AConsole, AButton), Qt::LeftButton);
}

// The forms in which a text can lie in a file: UTF-8 (and Latin-1) and UTF-16.
QList<QByteArray> Encodings(const QString& AText)
{
  const QByteArray Utf16(reinterpret_cast<const char*>(AText.utf16()), AText.size() * 2);
  return {AText.toUtf8(), Utf16};
}
} // namespace

class TSecretsTest : public QObject
{
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { TEndpointClient::SetConnectTimeout(5000); }
  void cleanupTestCase() { TFileLogger::CloseLog(); }

  void NoSecretOfASessionIsKept()
  {
    const QString ConnectPassword = QStringLiteral("Zq7-connect");
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"));
    Cluster.EnableSecurity(QStringLiteral("elastic"), ConnectPassword);
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL(), QStringLiteral("elastic"), ConnectPassword);
    const QString Basic = QString::fromLatin1(QStringLiteral("elastic:%1").arg(ConnectPassword).toUtf8().toBase64());
    const QString HostAndPort = Cluster.BaseURL().mid(Cluster.BaseURL().indexOf(QLatin1String("://")) + 3);

    // Console requests. What is typed reaches the cluster and stays on the
    // screen as typed; the log and the settings get none of it.
    const QString Analysis = QStringLiteral(
      R"({"settings":{"analysis":{"tokenizer":{"t1":{"type":"standard","max_token_length":5,"token_chars":["letter"]}}}}})");
    const QString Members = QStringLiteral(
      R"({"access_key":"Zq7-access","api_key":"Zq7-api","credentials":{"user":"Zq7-credentials"},)"
      R"("passwd":"Zq7-passwd","nested":[{"x.apiKey":"Zq7-apikey"}],"pwd":"Zq7-pwd","user":"kept-user"})");
    {
      TfmConsole Console(nullptr, Cluster.BaseURL(), QStringLiteral("elastic"), ConnectPassword);
      Send(&Console, "btnGet", QStringLiteral("_cat/indices?v&password=Zq7-parameter"));
      Send(&Console, "btnGet", QStringLiteral("http://elastic:Zq7-userinfo@%1/_cat/health").arg(HostAndPort));
      Send(&Console, "btnGet", QStringLiteral("_cat/indices Authorization: Basic ") + Basic);
      Send(&Console, "btnPut", QStringLiteral("analysed"), Analysis);
      Send(&Console, "btnPost", QStringLiteral("logs/_doc/1"), Members);
      QCOMPARE(QString::fromUtf8(Cluster.LastRequest()->Body), Members);
      QCOMPARE(Control<QPlainTextEdit>(&Console, "memRequest")->toPlainText(), Members);
    }

    // A query whose body names a secret: logged without it.
    Window->activateWindow();
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    const QString Query = QStringLiteral(R"({"query":{"term":{"password":"Zq7-query"}}})");
    Dialogs.ModalAnswers.push_back(AnswerQuery(Query));
    Trigger(Window.get(), "btnFind");
    QVERIFY(Cluster.LastRequest()->Path.endsWith(QStringLiteral("/_search")));
    QCOMPARE(QString::fromUtf8(Cluster.LastRequest()->Body), Query);
    const QStringList QueryLines = LogLinesWith(Window.get(), QStringLiteral(" - Query "));
    QCOMPARE(QueryLines.size(), 1);
    QVERIFY2(QueryLines[0].endsWith(QStringLiteral(R"( for {"query":{"term":{"password":""}}})")),
             qPrintable(QueryLines[0]));
    // A resource typed into the query dialog: logged without its secret parameter.
    Dialogs.ModalAnswers.push_back(
      AnswerQuery(QStringLiteral("{}"), {.Resource = QStringLiteral("logs/_search?access_token=Zq7-resource&size=1")}));
    Trigger(Window.get(), "btnFind");
    QCOMPARE(Cluster.LastRequest()->Query, QStringLiteral("access_token=Zq7-resource&size=1"));
    const QStringList ResourceLines = LogLinesWith(Window.get(), QStringLiteral("_search?access_token="));
    QCOMPARE(ResourceLines.size(), 1);
    QVERIFY2(ResourceLines[0].contains(QStringLiteral("/logs/_search?access_token=&size=1 for {}")),
             qPrintable(ResourceLines[0]));

    // The log page, exported into the home folder over a file left readable by others.
    const QString Export = QDir::homePath() + QStringLiteral("/session.log");
    {
      QFile Old(Export);
      QVERIFY(Old.open(QIODevice::WriteOnly));
    }
    QCOMPARE(FileMode(Export), 0644);
    Dialogs.FileAnswers.push_back(Export);
    Trigger(Window.get(), "ppmiExportLog");
    QVERIFY(QFile::exists(Export));
    QCOMPARE(FileMode(Export), 0600);
    const QString Settings = QSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis")).fileName();
    QVERIFY2(Settings.startsWith(GRoot), qPrintable(Settings));
    QCOMPARE(FileMode(Settings), 0600);
    Window.reset();
    TFileLogger::CloseLog();

    // The settings keep the look-alikes exactly as typed, and no request that carried a secret.
    THistory Stored;
    Stored.LoadFromRegKey(TfmConsole::FormKey());
    QCOMPARE(Stored.Count(), 1);
    QVERIFY(Stored.MoveLast());
    QCOMPARE(Stored.Current(), QStringLiteral("analysed") + QChar(4) + Analysis);

    // No file under the home or temporary folder holds a secret, nor is open to others' writes.
    const QStringList Secrets{ConnectPassword,    Basic,         QStringLiteral("Zq7-parameter"),
                              QStringLiteral("Zq7-userinfo"), QStringLiteral("Zq7-access"),
                              QStringLiteral("Zq7-api"),      QStringLiteral("Zq7-credentials"),
                              QStringLiteral("Zq7-passwd"),   QStringLiteral("Zq7-apikey"),
                              QStringLiteral("Zq7-pwd"),      QStringLiteral("Zq7-query"),
                              QStringLiteral("Zq7-resource")};
    int Files = 0;
    QDirIterator Walk(GRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (Walk.hasNext())
    {
      const QString Name = Walk.next();
      // Nothing wider than the umask (022) allows.
      QVERIFY2((FileMode(Name) & 0133) == 0, qPrintable(Name));
      QFile File(Name);
      QVERIFY2(File.open(QIODevice::ReadOnly), qPrintable(Name));
      const QByteArray Bytes = File.readAll();
      ++Files;
      for (const QString& Secret : Secrets)
        for (const QByteArray& Form : Encodings(Secret))
          QVERIFY2(!Bytes.contains(Form), qPrintable(Name + QStringLiteral(" holds ") + Secret));
    }
    QVERIFY2(Files >= 2, qPrintable(QString::number(Files))); // at least the settings and the export
    QFile Log(Export);
    QVERIFY(Log.open(QIODevice::ReadOnly));
    QVERIFY(Log.readAll().contains(R"( for {"query":{"term":{"password":""}}})"));
  }
};

// The run gets a home and a temporary folder of its own, made before
// anything reads them, and the usual umask of a desktop session.
int main(int argc, char** argv)
{
  QByteArray Root = QFile::encodeName(QDir::tempPath() + QStringLiteral("/corvantis-secrets-XXXXXX"));
  if (!mkdtemp(Root.data()))
    return 2;
  GRoot = QFile::decodeName(Root);
  for (const char* Folder : {"home", "tmp", "home/.config", "home/.cache", "home/.local/share", "runtime"})
    QDir().mkpath(GRoot + QLatin1Char('/') + QLatin1String(Folder));
  QFile::setPermissions(GRoot + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", QFile::encodeName(GRoot + QStringLiteral("/home")));
  qputenv("TMPDIR", QFile::encodeName(GRoot + QStringLiteral("/tmp")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(GRoot + QStringLiteral("/home/.config")));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(GRoot + QStringLiteral("/home/.cache")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(GRoot + QStringLiteral("/home/.local/share")));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(GRoot + QStringLiteral("/runtime")));
  umask(022);
  int Result;
  {
    QApplication App(argc, argv);
    TSecretsTest Test;
    Result = QTest::qExec(&Test, argc, argv);
  }
  QDir(GRoot).removeRecursively();
  return Result;
}

#include "test_secrets.moc"
