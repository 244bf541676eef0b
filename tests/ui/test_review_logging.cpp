// What a request writes to the log page: a base URL that carries user
// information ("user:password@") shows only in its masked form, in the
// request line and in the note about unencrypted credentials alike.
#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/main/CorvantisMain.h"

#include <QTest>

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
    TClusterRequest::ResetPlainHttpWarnings();
  }
  void cleanupTestCase() { TFileLogger::CloseLog(); }

  void UserInformationInTheBaseURLNeverReachesTheLog()
  {
    auto Window = NewMainWindow();
    {
      // Nothing listens on port 1: Head answers -1 without raising.
      TClusterRequest Request(QStringLiteral("http://alice:url-secret@127.0.0.1:1"), QStringLiteral("alice"),
                              QStringLiteral("field-secret"), QStringLiteral("_cat/indices"));
      QCOMPARE(Request.Head(), -1);
    }
    const QStringList Warnings = LogLinesWith(Window.get(), QStringLiteral("sent without encryption"));
    QCOMPARE(Warnings.size(), 1);
    QVERIFY2(Warnings[0].contains(QStringLiteral("http://***@127.0.0.1:1")), qPrintable(Warnings[0]));
    const QStringList Requests = LogLinesWith(Window.get(), QStringLiteral("Making Request: "));
    QCOMPARE(Requests.size(), 1);
    QVERIFY2(Requests[0].contains(QStringLiteral("http://***@127.0.0.1:1/_cat/indices")), qPrintable(Requests[0]));
    for (const QString& Line : LogLines(Window.get()))
      QVERIFY2(!Line.contains(QStringLiteral("secret")), qPrintable(Line));
  }
};

QTEST_MAIN(TRequestLoggingTest)
#include "test_review_logging.moc"
