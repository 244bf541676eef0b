// Every name the program puts into a request path reaches the server as that
// one segment, whatever it holds: names made only of dots, "%2E", "/", "?",
// "#", blanks and characters beyond ASCII, for every kind of name (index,
// alias, template, user, mapping type, node id), built by the program's own
// resource functions and sent by its own request code. The test cluster
// records the raw path it received; the log line shows that same path.

#include "UiTestHelper.h"

#include "TestCluster.h"
#include "cluster/Alias.h"
#include "cluster/Elastic.User.h"
#include "cluster/ElasticMapping.h"
#include "cluster/ElasticNode.h"
#include "cluster/EndPointClient.h"
#include "ui/main/DocumentSearch.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/tools/Templates.h"

#include <QTest>
#include <QUrl>

class TTargetsTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  void EveryNameArrivesAsOneSegment_data()
  {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Segment"); // as it must arrive, still encoded
    QTest::newRow(".") << "." << "%2E";
    QTest::newRow("..") << ".." << "%2E%2E";
    QTest::newRow("...") << "..." << "%2E%2E%2E";
    QTest::newRow("a..") << "a.." << "a..";
    QTest::newRow("%2E") << "%2E" << "%252E";
    QTest::newRow("a/b") << "a/b" << "a%2Fb";
    QTest::newRow("?") << "?" << "%3F";
    QTest::newRow("#") << "#" << "%23";
    QTest::newRow("a b") << "a b" << "a%20b";
    QTest::newRow("blank") << " " << "%20";
    QTest::newRow("unicode") << QStringLiteral("Grüße €") << "Gr%C3%BC%C3%9Fe%20%E2%82%AC";
    QTest::newRow("CJK") << QStringLiteral("日本語") << "%E6%97%A5%E6%9C%AC%E8%AA%9E";
  }

  void EveryNameArrivesAsOneSegment()
  {
    QFETCH(QString, Name);
    QFETCH(QString, Segment);
    QCOMPARE(QUrl::fromPercentEncoding(Segment.toUtf8()), Name);
    TTestCluster Cluster(7);
    Cluster.Start();

    struct TKind
    {
      const char* Kind;
      QString Resource;
      QString Path;
    };
    const QString Logs = QStringLiteral("logs");
    const TKind Kinds[] = {
        {"index", TClusterRequest::Segment(Name), QLatin1Char('/') + Segment},
        {"index search", TDocumentSearch::PlainSearchResource(Name, QString(), true, 10, 7),
         QLatin1Char('/') + Segment + QStringLiteral("/_search")},
        {"index of an alias", TAlias::IndexAliasResource(Name, QStringLiteral("current")),
         QLatin1Char('/') + Segment + QStringLiteral("/_alias/current")},
        {"alias", TAlias::IndexAliasResource(Logs, Name), QStringLiteral("/logs/_alias/") + Segment},
        {"template", TfmTemplates::TemplateResource(Name), QStringLiteral("/_template/") + Segment},
        {"user", TElasticUser::PasswordChangeResource(Name),
         QStringLiteral("/_security/user/") + Segment + QStringLiteral("/_password")},
        {"mapping type", TElasticMapping::PutResource(Logs, Name, 6), QStringLiteral("/logs/_mapping/") + Segment},
        {"mapping type in a search", TDocumentSearch::SearchResource(Logs, Name, true, 6),
         QStringLiteral("/logs/") + Segment + QStringLiteral("/_search")},
        {"mapping type in a deletion", TDocumentSearch::DeleteByQueryResource(Logs, Name, 5),
         QStringLiteral("/logs/") + Segment + QStringLiteral("/_delete_by_query")},
        {"node id", TNodeStatsList::StatsResource(Name, 7), QStringLiteral("/_nodes/") + Segment + QStringLiteral("/stats")},
    };
    for (const TKind& Kind : Kinds)
    {
      TClusterRequest Request(Cluster.BaseURL(), QString(), QString(), Kind.Resource);
      try
      {
        Request.Get();
      }
      catch (const EEndpointError&)
      {
        // Whatever the server answers: only what it received counts here.
      }
      const auto Received = Cluster.LastRequest();
      QVERIFY(Received);
      QVERIFY2(Received->Path == Kind.Path,
               qPrintable(QStringLiteral("%1: %2 arrived as %3").arg(QLatin1String(Kind.Kind), Kind.Path, Received->Path)));
      // The line logged before the request names what was sent.
      const QString Logged = Request.Client().LoggedURL();
      QVERIFY2(Logged == Cluster.BaseURL() + Received->Path ||
                   Logged == Cluster.BaseURL() + Received->Path + QLatin1Char('?') + Received->Query,
               qPrintable(QStringLiteral("%1: logged %2").arg(QLatin1String(Kind.Kind), Logged)));
    }
  }
};

QTEST_MAIN(TTargetsTest)
#include "test_targets.moc"
