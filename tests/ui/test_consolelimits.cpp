// The console against answers too large to show or to hold: the response
// area shows a bounded start with a line saying how long the answer was,
// an answer over the size limit shows the refusal with the start of what came,
// and the window goes on serving requests afterwards.

#include "UiTestHelper.h"

#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"
#include "ui/tools/Console.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace
{
template <class T> T* Control(QWidget* AWindow, const char* AName)
{
  auto* Result = AWindow->findChild<T*>(QString::fromLatin1(AName));
  if (!Result)
    qFatal("no control %s", AName);
  return Result;
}

QString ResponseText(QWidget* AConsole)
{
  return Control<QPlainTextEdit>(AConsole, "memResponse")->toPlainText();
}

// Types the resource into the emptied resource edit, then clicks GET.
void TypeAndGet(QWidget* AConsole, const QString& AResource)
{
  auto* Edit = Control<QLineEdit>(AConsole, "ebURL");
  Edit->setFocus();
  QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, AResource);
  QTest::mouseClick(Control<QPushButton>(AConsole, "btnGet"), Qt::LeftButton);
}
} // namespace

class TConsoleLimitsTest : public TWindowTestCase
{
  Q_OBJECT

private:
  std::unique_ptr<TfmMain> FMain; // receives the log of the requests

private Q_SLOTS:
  void init()
  {
    TWindowTestCase::init();
    FMain = NewMainWindow();
  }
  void cleanup() { FMain.reset(); }

  void LongAnswerShowsItsStartAndItsLength()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    const qint64 Size = 8 * 1024 * 1024;
    Cluster.LargeNext(1, Size, false, QStringLiteral("/big"));
    TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());
    Console.show();

    TypeAndGet(&Console, QStringLiteral("big"));
    const QString Shown = ResponseText(&Console);
    QVERIFY2(Shown.size() <= TfmConsole::ResponseExcerptChars + 200, qPrintable(QString::number(Shown.size())));
    QVERIFY(Shown.startsWith(QStringLiteral("{\"filler\":[\n\"xxxx")));
    QCOMPARE(Shown.split(QLatin1Char('\n')).constLast(),
             QStringLiteral("[The answer is 8,388,608 characters long; the first %1 are shown]")
                 .arg(TUtilities::IntToStrWithSeperators(TfmConsole::ResponseExcerptChars)));
    QCOMPARE(Control<QTabWidget>(&Console, "pcConsole")->currentWidget()->objectName(), QStringLiteral("tsResponse"));

    // The window serves the next request as usual, and a short answer shows whole.
    TypeAndGet(&Console, QStringLiteral("_cluster/health"));
    QCOMPARE(Cluster.LastRequest()->DecodedPath, QStringLiteral("/_cluster/health"));
    QVERIFY(ResponseText(&Console).contains(QStringLiteral("\"cluster_name\":\"corvantis-test\"")));
    QVERIFY(!ResponseText(&Console).contains(QStringLiteral("[The answer is")));
  }

  void AnswerOverTheSizeLimitShowsTheRefusal()
  {
    QVERIFY(TUtilities::SetIntegerFormKey(TEndpointClient::SettingsKey(), TEndpointClient::MaxResponseMBValue(), 1));
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.LargeNext(1, 64 * 1024 * 1024, true, QStringLiteral("/big"));
    TfmConsole Console(nullptr, Cluster.BaseURL(), QString(), QString());
    Console.show();

    TypeAndGet(&Console, QStringLiteral("big"));
    const QString Shown = ResponseText(&Console);
    // The status and the refusal; what came before it is the start of a
    // document, not the server's reason, and is not shown as one.
    QCOMPARE(Shown.split(QLatin1Char('\n')),
             (QStringList{QStringLiteral("HTTP/1.1 200 OK"),
                          QStringLiteral("Answer refused by the size limit: larger than 1 MB (setting \"MaxResponseMB\" "
                                         "under \"EndpointClient\")")}));

    // An error status keeps the start of the server's reason (here twice 100,000
    // characters), shown with its length.
    TTestFault Refusal;
    Refusal.Kind = TTestFault::TKind::Status;
    Refusal.Status = 400;
    Refusal.Reason = QString(100000, QLatin1Char('r'));
    Cluster.AddFault(Refusal);
    TypeAndGet(&Console, QStringLiteral("refused"));
    const QStringList Lines = ResponseText(&Console).split(QLatin1Char('\n'));
    QVERIFY2(Lines.size() > 3, qPrintable(Lines.join(u'|').left(300)));
    QCOMPARE(Lines[0], QStringLiteral("HTTP/1.1 400 Bad Request"));
    QVERIFY2(Lines[1].startsWith(QStringLiteral("{\"error\":")), qPrintable(Lines[1].left(100)));
    QVERIFY2(Lines.constLast().startsWith(QStringLiteral("[The body is 200,")) &&
                 Lines.constLast().endsWith(QStringLiteral(" bytes long; the first 65,536 are shown]")),
             qPrintable(Lines.constLast()));

    TypeAndGet(&Console, QString());
    QVERIFY(ResponseText(&Console).contains(QStringLiteral("\"cluster_name\"")));
  }
};

QTEST_MAIN(TConsoleLimitsTest)
#include "test_consolelimits.moc"
