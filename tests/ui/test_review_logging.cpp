// Credentials typed into a base URL ("user:password@host", the password
// holding "/", "?", "#", "@" or ":"): a request still carries them, but no
// URL the program shows or logs does: not the request line, not the note
// about unencrypted credentials, not the error box of a failed connect.
#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/main/CorvantisMain.h"

#include <QTest>

namespace
{
void AddPasswordRows()
{
  QTest::addColumn<QString>("Password");
  for (const char* Password : {"Zq-pa/ss", "Zq-pa?ss", "Zq-pa#ss", "Zq-pa@ss", "Zq-pa:ss", "Zq-p/a?s#s@w:d"})
    QTest::newRow(Password) << QString::fromLatin1(Password);
}

// "http://alice:<password>@<host and port>".
QString URLWithCredentials(const QString& APassword, const QString& AHostAndPort)
{
  return QStringLiteral("http://alice:") + APassword + QLatin1Char('@') + AHostAndPort;
}

void ExpectNoPasswordIn(const QStringList& ALines)
{
  for (const QString& Line : ALines)
    QVERIFY2(!Line.contains(QStringLiteral("Zq-")), qPrintable(Line));
}
} // namespace

class TRequestLoggingTest : public QObject
{
  Q_OBJECT

private:
  std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
  void initTestCase()
  {
    FSettings = std::make_unique<TSettingsSandbox>();
    TEndpointClient::SetConnectTimeout(2000);
  }
  void init() { TClusterRequest::ResetPlainHttpWarnings(); }
  void cleanupTestCase() { TFileLogger::CloseLog(); }

  // Without a user name of its own, the request goes with the URL's
  // credentials; the log shows the URL without them.
  void CredentialsInTheURLWorkAndNeverReachTheLog_data() { AddPasswordRows(); }
  void CredentialsInTheURLWorkAndNeverReachTheLog()
  {
    QFETCH(QString, Password);
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.EnableSecurity(QStringLiteral("alice"), Password);
    auto Window = NewMainWindow();
    const QString HostAndPort = QStringLiteral("127.0.0.1:%1").arg(Cluster.Port());
    {
      TClusterRequest Request(URLWithCredentials(Password, HostAndPort), QString(), QString(),
                              QStringLiteral("_cat/indices"));
      Request.Get();
      QCOMPARE(Request.StatusCode(), 200);
      QCOMPARE(Request.FullURL(), Cluster.BaseURL() + QStringLiteral("/_cat/indices"));
    }
    QCOMPARE(Cluster.LastRequest()->UserName, QStringLiteral("alice"));
    QCOMPARE(Cluster.LastRequest()->Path, QStringLiteral("/_cat/indices"));

    const QStringList Warnings = LogLinesWith(Window.get(), QStringLiteral("sent without encryption"));
    QVERIFY2(Warnings.size() == 1, qPrintable(LogLines(Window.get()).join(u'\n')));
    QVERIFY2(Warnings[0].contains(QStringLiteral("Credentials for ") + Cluster.BaseURL() + QStringLiteral(" are")),
             qPrintable(Warnings[0]));
    const QStringList Requests = LogLinesWith(Window.get(), QStringLiteral("Making Request: "));
    QCOMPARE(Requests.size(), 1);
    QVERIFY2(Requests[0].endsWith(QStringLiteral("Making Request: ") + Cluster.BaseURL() +
                                  QStringLiteral("/_cat/indices")),
             qPrintable(Requests[0]));
    ExpectNoPasswordIn(LogLines(Window.get()));
  }

  // A user name of its own outranks the URL's credentials.
  void GivenCredentialsOutrankTheURLs()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.EnableSecurity(QStringLiteral("bob"), QStringLiteral("field-secret"));
    TClusterRequest Request(URLWithCredentials(QStringLiteral("Zq-url"), QStringLiteral("127.0.0.1:%1").arg(Cluster.Port())),
                            QStringLiteral("bob"), QStringLiteral("field-secret"), QStringLiteral("_cat/indices"));
    Request.Get();
    QCOMPARE(Cluster.LastRequest()->UserName, QStringLiteral("bob"));
  }

  // A connect that fails names the URL in its error box and the log only
  // masked; a URL without a host after its user information is refused with
  // a reason.
  void AFailedConnectShowsTheURLMasked_data()
  {
    AddPasswordRows();
    QTest::newRow("no host") << QStringLiteral("Zq-pass");
  }
  void AFailedConnectShowsTheURLMasked()
  {
    QFETCH(QString, Password);
    const bool NoHost = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("no host");
    // Nothing listens on port 1.
    const QString HostAndPort = NoHost ? QString() : QStringLiteral("127.0.0.1:1");
    TTestDialogs Dialogs;
    auto Window = NewMainWindow();
    Window->SetInitialURL(URLWithCredentials(Password, HostAndPort));
    Window->show();
    QTRY_COMPARE(Dialogs.Messages.size(), 1);
    const QString Text = Dialogs.Messages.first().Text;
    QVERIFY2(Text.startsWith(QStringLiteral("Could not connect to http://***@") + HostAndPort + QStringLiteral(": ")),
             qPrintable(Text));
    if (NoHost)
      QVERIFY2(Text.contains(QStringLiteral("no host follows its user information")), qPrintable(Text));
    QVERIFY2(!Text.contains(QStringLiteral("Zq-")), qPrintable(Text));
    QCOMPARE(ClusterCount(Window.get()), 0);
    ExpectNoPasswordIn(LogLines(Window.get()));
  }
};

QTEST_MAIN(TRequestLoggingTest)
#include "test_review_logging.moc"
