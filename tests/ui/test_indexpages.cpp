// The main window's index pages against the test cluster: the detail grid
// and the mappings of a selected index or alias, the fields of a chosen
// mapping, the shards page with its grouping and sums, and the failures of
// each load. Also the grouping model on its own.

#include "UiTestHelper.h"

#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticIndex.h"
#include "cluster/Shard.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/main/PropertyGrid.h"
#include "ui/models/ShardsGrouping.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>

namespace
{
const QString ErrorLoading = QStringLiteral("Error loading data. Try refreshing view");

// The detail grid as "caption=value" lines; a category row as "[caption]".
QStringList DetailRows(TfmMain* AWindow)
{
  QStringList Rows;
  const QTreeWidget* Grid = Control<QTreeWidget>(AWindow, "vgIndexDetail");
  for (int I = 0; I < Grid->topLevelItemCount(); ++I)
  {
    // A row that breaks the grid's form shows up as a marked line.
    const QTreeWidgetItem* Row = Grid->topLevelItem(I);
    if (Row->childCount() != 0 || (Row->flags() & Qt::ItemIsEditable))
      Rows.append(QStringLiteral("<nested or editable>"));
    if (Row->data(0, PropertyGrid::CategoryRole).toBool())
      Rows.append(QLatin1Char('[') + Row->text(0) + QLatin1Char(']') +
                  (Row->isFirstColumnSpanned() ? QString() : QStringLiteral("<not spanned>")));
    else
      Rows.append(Row->text(0) + QLatin1Char('=') + Row->text(1));
  }
  return Rows;
}

// The decoded paths of the cluster's GET requests, in order.
QStringList GetPaths(const TTestCluster& ACluster)
{
  QStringList Paths;
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (Request.Method == QStringLiteral("GET"))
      Paths.append(Request.DecodedPath);
  return Paths;
}

// The mapping body of a few fields, for the type a version needs.
TJsonValue FieldsBody(int AMajor, const QStringList& AFields)
{
  TJsonValue Properties = TJsonValue::MakeObject();
  for (const QString& Field : AFields)
  {
    TJsonValue Definition = TJsonValue::MakeObject();
    Definition.Add(QStringLiteral("type"), TJsonValue::MakeString(AMajor < 5 ? QStringLiteral("string")
                                                                              : QStringLiteral("keyword")));
    Properties.Add(Field, std::move(Definition));
  }
  TJsonValue Body = TJsonValue::MakeObject();
  Body.Add(QStringLiteral("properties"), std::move(Properties));
  return Body;
}

QString MappingType(int AMajor)
{
  return AMajor >= 7 ? QString() : QStringLiteral("doc");
}

// "logs" (2 primaries, 1 replica, 12,800 bytes of primaries, 2 documents, 3 deleted) with two
// fields; "metrics" with one field; alias "two" over both, alias "filtered"
// on logs with a filter and routing.
void FillCluster(TTestCluster& ACluster)
{
  const int Major = ACluster.MajorVersion();
  TTestClusterState& State = ACluster.State();
  TTestIndex& Logs = State.AddIndex(QStringLiteral("logs"), 2, 1);
  Logs.StoreSizeBytes = 12800;
  Logs.DeletedDocuments = 3;
  State.SetMapping(QStringLiteral("logs"), MappingType(Major),
                   FieldsBody(Major, {QStringLiteral("message"), QStringLiteral("user")}));
  const QString DocType = Major >= 7 ? QStringLiteral("_doc") : QStringLiteral("doc");
  for (const char* Id : {"1", "2"})
  {
    TJsonValue Source = TJsonValue::MakeObject();
    Source.Add(QStringLiteral("message"), TJsonValue::MakeString(QStringLiteral("hello")));
    State.AddDocument(QStringLiteral("logs"), TTestDocument{QString::fromLatin1(Id), DocType, Source});
  }
  State.AddIndex(QStringLiteral("metrics"), 1, 0);
  State.SetMapping(QStringLiteral("metrics"), MappingType(Major), FieldsBody(Major, {QStringLiteral("value")}));

  State.AddAlias(TTestAlias{QStringLiteral("two"), QStringLiteral("logs")});
  State.AddAlias(TTestAlias{QStringLiteral("two"), QStringLiteral("metrics")});
  TTestAlias Filtered{QStringLiteral("filtered"), QStringLiteral("logs")};
  TJsonValue Term = TJsonValue::MakeObject();
  Term.Add(QStringLiteral("user"), TJsonValue::MakeString(QStringLiteral("kimchy")));
  Filtered.Filter = TJsonValue::MakeObject();
  Filtered.Filter.Add(QStringLiteral("term"), std::move(Term));
  Filtered.IndexRouting = QStringLiteral("1");
  Filtered.SearchRouting = QStringLiteral("2");
  State.AddAlias(Filtered);
}

// Shards as a test builds them: (index, store bytes, documents, primary).
std::unique_ptr<TShardList> MakeShards(const QList<std::tuple<QString, double, qint64, bool>>& ARows)
{
  auto List = std::make_unique<TShardList>();
  int Number = 0;
  for (const auto& [Index, Store, Documents, Primary] : ARows)
  {
    auto Shard = std::make_unique<TShard>();
    Shard->SetIndexName(Index);
    Shard->SetShardNumber(Number++);
    Shard->SetStore(Store);
    Shard->SetDocuments(Documents);
    Shard->SetPrimary(Primary);
    Shard->SetState(QStringLiteral("STARTED"));
    List->Add(std::move(Shard));
  }
  return List;
}

// Sums of the shards' store per index, read from a table.
std::map<QString, double> StoreByIndex(const TShardTable& ATable)
{
  std::map<QString, double> Sums;
  for (int I = 0; I < ATable.Count(); ++I)
    Sums[ATable.IndexName(I)] += ATable.Store(I);
  return Sums;
}

// True when the header's section is wide enough for AText in the view's font.
bool Fits(const QAbstractItemView* AView, const QHeaderView* AHeader, int AColumn, const QString& AText)
{
  return AHeader->sectionSize(AColumn) > AView->fontMetrics().horizontalAdvance(AText);
}
// The cells of a tree of groups that their columns are too narrow for: the
// records' cells, the group sums (in bold) and each group's caption, which
// runs on over the columns up to the first one with a text of the group's own.
QStringList CutGroupedCells(QTreeView* AView)
{
  QStringList Cut;
  const QAbstractItemModel* Model = AView->model();
  const QHeaderView* Header = AView->header();
  QFont Bold = AView->font();
  Bold.setBold(true);
  const QFontMetrics BoldMetrics(Bold);
  const int Margin = 4;
  auto Right = [Header](int AColumn) { return Header->sectionViewportPosition(AColumn) + Header->sectionSize(AColumn); };
  for (int Group = 0; Group < Model->rowCount(); ++Group)
  {
    const QModelIndex Caption = Model->index(Group, 0);
    int CaptionEnd = AView->viewport()->width();
    for (int Column = 1; Column < Model->columnCount(); ++Column)
    {
      const QString Sum = Model->index(Group, Column).data().toString();
      if (Sum.isEmpty())
        continue;
      CaptionEnd = std::min(CaptionEnd, Header->sectionViewportPosition(Column));
      if (BoldMetrics.horizontalAdvance(Sum) + Margin > Header->sectionSize(Column))
        Cut.append(Sum);
    }
    if (AView->visualRect(Caption).left() + BoldMetrics.horizontalAdvance(Caption.data().toString()) + Margin >
        CaptionEnd)
      Cut.append(Caption.data().toString());
    for (int Row = 0; Row < Model->rowCount(Caption); ++Row)
      for (int Column = 0; Column < Model->columnCount(Caption); ++Column)
      {
        const QModelIndex Cell = Model->index(Row, Column, Caption);
        if (AView->visualRect(Cell).left() + AView->sizeHintForIndex(Cell).width() > Right(Column))
          Cut.append(Cell.data().toString());
      }
  }
  return Cut;
}
} // namespace

class TIndexPagesTest : public TWindowTestCase
{
  Q_OBJECT

private:
  static void Versions()
  {
    QTest::addColumn<int>("Major");
    for (const int Major : {1, 2, 5, 6, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }

private Q_SLOTS:

  // ---- index and alias pages ------------------------------------------------

  void SelectingAnIndexShowsDetailAndMappings_data() { Versions(); }
  void SelectingAnIndexShowsDetailAndMappings()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex Logs = Child(ClusterNode(Window.get()), QStringLiteral("logs"));
    Cluster.ClearRequests();

    ClickNode(Window.get(), Logs);
    const QStringList Paths = GetPaths(Cluster);
    QVERIFY2(!Paths.isEmpty() && Paths.first() == QStringLiteral("/logs/_mapping"), qPrintable(Paths.join(u' ')));
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/logs/_mapping")));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    const std::optional<TElasticIndex> Index = IndexOf(Logs);
    const QString UUID = Major >= 5 ? Cluster.State().FindIndex(QStringLiteral("logs"))->UUID : QString();
    QCOMPARE(UUID, Index->UUID());
    QCOMPARE(DetailRows(Window.get()),
             (QStringList{QStringLiteral("[logs]"), QStringLiteral("Status=open"), QStringLiteral("UUID=") + UUID,
                          QStringLiteral("Primary=2"), QStringLiteral("Rep=1"), QStringLiteral("Document Count=2"),
                          QStringLiteral("Deleted Document Count=3"), QStringLiteral("Store Size=25.60 kB"),
                          QStringLiteral("Primary Store Size=12.80 kB")}));

    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");
    auto* Fields = Control<QTableView>(Window.get(), "tvFields");
    QCOMPARE(Mappings->model()->rowCount(), 1);
    if (Major < 7)
      QCOMPARE(Mappings->model()->index(0, 0).data().toString(), QStringLiteral("doc"));
    QCOMPARE(Fields->model()->rowCount(), 0); // filled only when a mapping is chosen

    ClickRow(Mappings, 0);
    QStringList FieldNames;
    for (int Row = 0; Row < Fields->model()->rowCount(); ++Row)
      FieldNames.append(Fields->model()->index(Row, 0).data().toString());
    FieldNames.sort();
    QCOMPARE(FieldNames, (QStringList{QStringLiteral("message"), QStringLiteral("user")}));
    QVERIFY(!Dialogs.MessageTexts().contains(ErrorLoading));
    QCOMPARE(Dialogs.UnexpectedModals, 0);

    // A new selection empties the mappings and their fields.
    DeselectNode(Window.get());
    QCOMPARE(Mappings->model()->rowCount(), 0);
    QCOMPARE(Fields->model()->rowCount(), 0);
    QVERIFY(DetailRows(Window.get()).isEmpty());
  }

  void SelectingAnAliasShowsItsPage_data() { Versions(); }
  void SelectingAnAliasShowsItsPage()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex Node = ClusterNode(Window.get());
    Cluster.ClearRequests();

    ClickNode(Window.get(), Child(Node, QStringLiteral("two")));
    QCOMPARE(GetPaths(Cluster).value(0), QStringLiteral("/two/_mapping"));
    QCOMPARE(DetailRows(Window.get()),
             (QStringList{QStringLiteral("[two]"), QStringLiteral("Indices=logs,metrics"),
                          QStringLiteral("Filtered=False"), QStringLiteral("Routing.Index="),
                          QStringLiteral("Routing.Search=")}));
    QVERIFY(Control<QTableView>(Window.get(), "tvMappings")->model()->rowCount() > 0);

    ClickNode(Window.get(), Child(Node, QStringLiteral("filtered")));
    QCOMPARE(DetailRows(Window.get()),
             (QStringList{QStringLiteral("[filtered]"), QStringLiteral("Indices=logs"),
                          QStringLiteral("Filtered=True"), QStringLiteral("Routing.Index=1"),
                          QStringLiteral("Routing.Search=2")}));
    QVERIFY(!Dialogs.MessageTexts().contains(ErrorLoading));
  }

  void AFailedMappingRequestStillShowsTheFigures()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex Node = ClusterNode(Window.get());
    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");

    // Mappings of another index shown before must not stay.
    ClickNode(Window.get(), Child(Node, QStringLiteral("metrics")));
    QCOMPARE(Mappings->model()->rowCount(), 1);

    Cluster.FailNext(1, 500, QStringLiteral("/logs/_mapping"));
    ClickNode(Window.get(), Child(Node, QStringLiteral("logs")));
    QCOMPARE(DetailRows(Window.get()).value(0), QStringLiteral("[logs]"));
    QCOMPARE(DetailRows(Window.get()).size(), 9);
    QCOMPARE(Mappings->model()->rowCount(), 0);
    const QStringList Errors =
        LogLinesWith(Window.get(), QStringLiteral(" ERROR - Exception getting mappings for index logs: "));
    QCOMPARE(Errors.size(), 1);
    QVERIFY2(Errors[0].contains(QStringLiteral("500")), qPrintable(Errors[0]));
    QVERIFY(!Dialogs.MessageTexts().contains(ErrorLoading));
    QVERIFY(LogLinesWith(Window.get(), QStringLiteral("Exception Loading Data For Index")).isEmpty());
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // A load that fails is told on the page, with what failed and why, and the
  // line stays until the next load; a closed index says so.
  void FailedLoadsAreToldOnThePage()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster,
                                  [](TTestCluster& ACluster)
                                  {
                                    FillCluster(ACluster);
                                    TTestIndex& Archive = ACluster.State().AddIndex(QStringLiteral("archive"));
                                    ACluster.State().SetMapping(QStringLiteral("archive"), QString(),
                                                                FieldsBody(7, {QStringLiteral("message")}));
                                    Archive.Open = false;
                                  });
    const QModelIndex Node = ClusterNode(Window.get());
    auto* Notice = Control<QLabel>(Window.get(), "lbPageNotice");
    auto Told = [&]() { return Notice->isVisible() ? Notice->text() : QString(); };

    ClickNode(Window.get(), Child(Node, QStringLiteral("metrics")));
    QCOMPARE(Told(), QString());

    // A closed index: its mappings show, its documents cannot be searched,
    // and no search is sent for the server to refuse.
    Cluster.ClearRequests();
    ClickNode(Window.get(), Child(Node, QStringLiteral("archive")));
    QCOMPARE(Told(), QStringLiteral("Index archive is closed: its documents cannot be searched until it is opened."));
    QCOMPARE(Control<QTableView>(Window.get(), "tvMappings")->model()->rowCount(), 1);
    QCOMPARE(GetPaths(Cluster), QStringList{QStringLiteral("/archive/_mapping")});
    // Nor when the user asks for more of it.
    Trigger(Window.get(), "ppmi100");
    QCOMPARE(Told(), QStringLiteral("Index archive is closed: its documents cannot be searched until it is opened."));
    QCOMPARE(GetPaths(Cluster), QStringList{QStringLiteral("/archive/_mapping")});

    // A search answer cut short: told as cut, with how much of it arrived;
    // the half that came is documents, which reach neither the page nor the log.
    Cluster.TruncateNext(1, QStringLiteral("/logs/_search"));
    ClickNode(Window.get(), Child(Node, QStringLiteral("logs")));
    QVERIFY2(Told().startsWith(QStringLiteral("Could not search the documents of logs of cluster corvantis-test at ") +
                               Cluster.BaseURL() + QStringLiteral(": The answer was cut short: ")),
             qPrintable(Told()));
    QVERIFY2(QRegularExpression(QStringLiteral(": \\d+ of \\d+ bytes arrived \\(")).match(Told()).hasMatch(),
             qPrintable(Told()));
    const QStringList CutLines = LogLinesWith(Window.get(), QStringLiteral("The answer was cut short: "));
    QCOMPARE(CutLines.size(), 1);
    for (const QString& Text : QStringList{Told()} + LogLines(Window.get()))
      QVERIFY2(!Text.contains(QStringLiteral("_shards")) && !Text.contains(QStringLiteral("\"hits\"")),
               qPrintable(Text));
    QCOMPARE(Control<QTableView>(Window.get(), "tvResults")->model()->rowCount(), 0);
    ClickNode(Window.get(), Child(Node, QStringLiteral("metrics")));
    QCOMPARE(Told(), QString());

    // A refused mapping request, on the page beside its log line.
    Cluster.FailNext(1, 500, QStringLiteral("/logs/_mapping"));
    ClickNode(Window.get(), Child(Node, QStringLiteral("logs")));
    QVERIFY2(Told().startsWith(QStringLiteral("Could not read the mappings of logs of cluster ")), qPrintable(Told()));
    QVERIFY2(Told().contains(QStringLiteral("500")), qPrintable(Told()));

    // The next load that works takes the line away.
    ClickNode(Window.get(), Child(Node, QStringLiteral("metrics")));
    QCOMPARE(Told(), QString());

    // A stopped cluster: the shards, the mappings (and so the documents) cannot be read.
    Cluster.Stop();
    ClickNode(Window.get(), Node);
    QVERIFY2(Told().startsWith(QStringLiteral("Could not read the shards of cluster ")), qPrintable(Told()));
    ClickNode(Window.get(), Child(Node, QStringLiteral("logs")));
    QVERIFY2(Told().startsWith(QStringLiteral("Could not read the mappings of logs of cluster ")), qPrintable(Told()));
    QVERIFY(Control<QTableView>(Window.get(), "tvMappings")->model()->rowCount() == 0);
    // Told on the page, not in a dialog for every click.
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // Mappings that state only parameters ("dynamic": "strict"), and one
  // without "_source", as real servers answer them: one mapping each, no
  // notice; "All" as the server has it (on before 6 where not stated); the
  // documents of the index without source asked for as stored fields, with
  // the parameter of the version: a clicked hit shows its stored field
  // only, as the server returns it (an array), not its unstored one.
  void MappingsOfParametersOnly_data() { Versions(); }
  void MappingsOfParametersOnly()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster,
                                  [](TTestCluster& ACluster)
                                  {
                                    const int Major = ACluster.MajorVersion();
                                    const QString Type = Major >= 7 ? QString() : QStringLiteral("t");
                                    ACluster.State().AddIndex(QStringLiteral("strict"));
                                    ACluster.State().SetMapping(QStringLiteral("strict"), Type,
                                                                TJsonValue::Parse(QStringLiteral(R"({"dynamic":"strict"})")));
                                    ACluster.State().AddIndex(QStringLiteral("nosource"));
                                    const QString Keyword = Major < 5 ? QStringLiteral(R"("type":"string","index":"not_analyzed")")
                                                                      : QStringLiteral(R"("type":"keyword")");
                                    ACluster.State().SetMapping(
                                        QStringLiteral("nosource"), Type,
                                        TJsonValue::Parse(QStringLiteral(R"({"_source":{"enabled":false},"properties":{"name":{%1,"store":true},"level":{%1}}})")
                                                              .arg(Keyword)));
                                    TJsonValue Source = TJsonValue::Parse(QStringLiteral(R"({"name":"alpha","level":"info"})"));
                                    ACluster.State().AddDocument(QStringLiteral("nosource"),
                                                                 TTestDocument{QStringLiteral("n1"), Major >= 7 ? QStringLiteral("_doc") : Type, Source});
                                  });
    const QModelIndex Node = ClusterNode(Window.get());
    auto* Notice = Control<QLabel>(Window.get(), "lbPageNotice");
    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");
    auto* Fields = Control<QTableView>(Window.get(), "tvFields");
    const QString MappingName = Major >= 7 ? QStringLiteral("_default") : QStringLiteral("t");

    ClickNode(Window.get(), Child(Node, QStringLiteral("strict")));
    QVERIFY2(!Notice->isVisible(), qPrintable(Notice->text()));
    QCOMPARE(Mappings->model()->rowCount(), 1);
    QCOMPARE(Mappings->model()->index(0, TMappingGridDataSource::colMappingName).data().toString(), MappingName);
    QCOMPARE(Mappings->model()->index(0, TMappingGridDataSource::collMappingAll).data(Qt::CheckStateRole).toInt(),
             int(Major < 6 ? Qt::Checked : Qt::Unchecked));
    QCOMPARE(Mappings->model()->index(0, TMappingGridDataSource::colMappingSource).data(Qt::CheckStateRole).toInt(),
             int(Qt::Checked));
    ClickRow(Mappings, 0);
    QCOMPARE(Fields->model()->rowCount(), 0);

    Cluster.ClearRequests();
    ClickNode(Window.get(), Child(Node, QStringLiteral("nosource")));
    QVERIFY2(!Notice->isVisible(), qPrintable(Notice->text()));
    QCOMPARE(Mappings->model()->rowCount(), 1);
    QCOMPARE(Mappings->model()->index(0, TMappingGridDataSource::colMappingSource).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
    ClickRow(Mappings, 0);
    QCOMPARE(Fields->model()->rowCount(), 2);
    const QString Parameter = Major < 5 ? QStringLiteral("fields=*") : QStringLiteral("stored_fields=*");
    QStringList Searches;
    for (const TRecordedRequest& Request : Cluster.Requests())
      if (Request.DecodedPath.endsWith(QStringLiteral("/_search")))
        Searches.append(Request.Query);
    QCOMPARE(Searches, QStringList{QStringLiteral("q=*:*&size=10&") + Parameter});
    auto* Results = Control<QTableView>(Window.get(), "tvResults");
    QCOMPARE(Results->model()->rowCount(), 1);
    ClickRow(Results, 0);
    const QAbstractItemModel* Document = Control<QTableView>(Window.get(), "tvDocument")->model();
    QCOMPARE(Document->rowCount(), 1);
    QCOMPARE(Document->index(0, 0).data().toString() + QLatin1Char('=') + Document->index(0, 1).data().toString(),
             QStringLiteral(R"(name=["alpha"])"));
    QCOMPARE(Dialogs.Messages.size(), 0);
  }

  void NamesFromTheClusterAreOnePathSegment()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    const QString Name = QStringLiteral("odd+na%me#1");
    Cluster.State().AddIndex(Name);
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    Cluster.ClearRequests();
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), Name));
    const TRecordedRequest First = Cluster.Requests().front();
    QCOMPARE(First.Path, QStringLiteral("/odd%2Bna%25me%231/_mapping"));
    QCOMPARE(First.DecodedPath, QStringLiteral("/") + Name + QStringLiteral("/_mapping"));
    QVERIFY(First.Query.isEmpty());
    QCOMPARE(DetailRows(Window.get()).value(0), QStringLiteral("[") + Name + QStringLiteral("]"));
  }

  void StoreSizeUsesTheUsersDecimalSeparator()
  {
    TTestCluster Cluster(8);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QLocale Previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Cluster.State().FindIndex(QStringLiteral("logs"))->StoreSizeBytes = 12800LL * 1024 * 1024; // 12,800 MB
    ClickNode(Window.get(), ClusterNode(Window.get()));
    Control<QAction>(Window.get(), "ppmiRefresh")->trigger();
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    const QStringList Rows = DetailRows(Window.get());
    QLocale::setDefault(Previous);
    // 12.5gb of primaries (25gb with the replica) in kilobytes of 1000
    // bytes, with a decimal comma and no thousands separators.
    QVERIFY2(Rows.contains(QStringLiteral("Store Size=26843545,60 kB")), qPrintable(Rows.join(u'|')));
    QVERIFY2(Rows.contains(QStringLiteral("Primary Store Size=13421772,80 kB")), qPrintable(Rows.join(u'|')));
  }

  void ChoosingAMappingShowsItsFields()
  {
    // Version 5 keeps several types in one index: one mapping per type.
    TTestCluster Cluster(5);
    Cluster.Start();
    TTestClusterState& State = Cluster.State();
    State.AddIndex(QStringLiteral("multi"));
    State.SetMapping(QStringLiteral("multi"), QStringLiteral("alpha"), FieldsBody(5, {QStringLiteral("a1")}));
    State.SetMapping(QStringLiteral("multi"), QStringLiteral("beta"),
                     FieldsBody(5, {QStringLiteral("b1"), QStringLiteral("b2")}));
    State.SetMapping(QStringLiteral("multi"), QStringLiteral("gamma"), FieldsBody(5, {}));
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("multi")));

    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");
    auto* Fields = Control<QTableView>(Window.get(), "tvFields");
    const auto* Source = DataSource<TMappingGridDataSource>(Mappings);
    QVERIFY(Source);
    QCOMPARE(Source->GetRecordCount(), 3);
    auto RowOf = [&](const QString& AName)
    {
      for (int Row = 0; Row < Mappings->model()->rowCount(); ++Row)
        if (Mappings->model()->index(Row, 0).data().toString() == AName)
          return Row;
      qFatal("no mapping row %s", qPrintable(AName));
    };
    auto FieldNames = [&]()
    {
      QStringList Names;
      for (int Row = 0; Row < Fields->model()->rowCount(); ++Row)
        Names.append(Fields->model()->index(Row, 0).data().toString());
      Names.sort();
      return Names;
    };

    ClickRow(Mappings, RowOf(QStringLiteral("beta")));
    QCOMPARE(FieldNames(), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    // Another row, by click or by key, replaces the fields.
    ClickRow(Mappings, RowOf(QStringLiteral("alpha")));
    QCOMPARE(FieldNames(), QStringList{QStringLiteral("a1")});
    QTest::keyClick(Mappings, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(Mappings->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("gamma"));
    QCOMPARE(Fields->model()->rowCount(), 0);
    QCOMPARE(Mappings->selectionModel()->selectedRows().size(), 1);

    // Whatever order the view sorts its rows in, a row shows its own mapping.
    Mappings->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(Mappings->model()->index(0, 0).data().toString(), QStringLiteral("gamma"));
    ClickRow(Mappings, 2);
    QCOMPARE(Mappings->model()->index(2, 0).data().toString(), QStringLiteral("alpha"));
    QCOMPARE(RecordIndex(Mappings, Mappings->model()->index(2, 0)), 0);
    QCOMPARE(FieldNames(), QStringList{QStringLiteral("a1")});
  }

  // ---- readable at the window's first size ------------------------------------

  void PagesAreReadableAtTheFirstSize_data()
  {
    QTest::addColumn<int>("Major");
    QTest::newRow("5") << 5;
    // Without a mapping chooser to take it, the focus goes to the hits grid
    // when the query page is shown.
    QTest::newRow("7") << 7;
  }

  void PagesAreReadableAtTheFirstSize()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    // Active, so that focus moves as it does for the user.
    Window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window.get()));
    auto* Pages = Control<QTabWidget>(Window.get(), "pcIndex");
    auto* Mappings = Control<QTableView>(Window.get(), "tvMappings");
    auto* Fields = Control<QTableView>(Window.get(), "tvFields");
    auto ClickPage = [Pages](int APage)
    {
      ClickTab(Pages, APage);
      QCOMPARE(Pages->currentIndex(), APage);
    };
    auto Captions = [](QTableView* AView)
    {
      QStringList Texts;
      for (int Column = 0; Column < AView->horizontalHeader()->count(); ++Column)
        Texts.append(AView->model()->headerData(Column, Qt::Horizontal).toString());
      return Texts;
    };
    const QStringList FieldCaptions{QStringLiteral("Name"),     QStringLiteral("Type"),
                                    QStringLiteral("Stored"),   QStringLiteral("Ignore Above"),
                                    QStringLiteral("Analyzer"), QStringLiteral("Format")};

    // Empty grids tell what goes in them.
    QCOMPARE(Captions(Fields), FieldCaptions);
    QCOMPARE(Captions(Mappings),
             (QStringList{QStringLiteral("Name"), QStringLiteral("All"), QStringLiteral("Source")}));

    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("logs")));
    // Every caption of the detail grid whole, and its column one the user can widen.
    auto* Detail = Control<QTreeWidget>(Window.get(), "vgIndexDetail");
    QCOMPARE(Detail->topLevelItemCount(), 9);
    QCOMPARE(CutCells(Detail, Detail->header(), 0), QStringList());
    QCOMPARE(CutCells(Detail, Detail->header(), 1), QStringList());
    QVERIFY(!Detail->isHeaderHidden());
    QCOMPARE(Detail->header()->sectionResizeMode(0), QHeaderView::Interactive);

    // The mappings grid shows all its columns; the fields grid its captions
    // before a mapping is chosen.
    ClickPage(1);
    QVERIFY(!ScrollsSideways(Mappings));
    QCOMPARE(Fields->model()->rowCount(), 0);
    QVERIFY(Fields->horizontalHeader()->isVisible());
    QCOMPARE(Captions(Fields), FieldCaptions);
    ClickRow(Mappings, 0);
    QCOMPARE(Fields->model()->rowCount(), 2);
    QVERIFY(!ScrollsSideways(Fields));
    for (int Column = 0; Column < Fields->horizontalHeader()->count(); ++Column)
      QCOMPARE(CutCells(Fields, Fields->horizontalHeader(), Column), QStringList());

    // The document grid paints what it shows after the page switch, which
    // takes the focus from the mappings grid to the hits grid.
    QVERIFY(Mappings->hasFocus());
    ClickPage(3);
    auto* Results = Control<QTableView>(Window.get(), "tvResults");
    auto* Document = Control<QTableView>(Window.get(), "tvDocument");
    QVERIFY(Results->model()->rowCount() > 0);
    ClickRow(Results, 0);
    QVERIFY(Document->model()->rowCount() > 0);
    QVERIFY(Document->updatesEnabled());
    QVERIFY(Results->updatesEnabled());
    QCOMPARE(CutCells(Document, Document->horizontalHeader(), 0), QStringList());
  }

  // ---- shards page ----------------------------------------------------------

  void ShardsPageGroupsAndSums_data()
  {
    QTest::addColumn<int>("Major");
    for (const int Major : {2, 6, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }
  void ShardsPageGroupsAndSums()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    TTestClusterState& State = Cluster.State();
    State.AddNode(TTestNode{QString(), QStringLiteral("node-2")});
    State.AddIndex(QStringLiteral("a"), 3, 1).StoreSizeBytes = 3LL * 1024 * 1024 * 1024;
    State.AddIndex(QStringLiteral("b"), 2, 0).StoreSizeBytes = 2048;
    const int ShardCount = static_cast<int>(State.Shards().size());
    QCOMPARE(ShardCount, 8);
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    Cluster.ClearRequests();

    ClickNode(Window.get(), ClusterNode(Window.get()));
    QCOMPARE(GetPaths(Cluster), QStringList{QStringLiteral("/_cat/shards")});
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/_cat/shards")));
    auto* View = Control<QTableView>(Window.get(), "tvShards");
    auto* Grouped = Control<QTreeView>(Window.get(), "tvShardsGrouped");
    auto* Model = qobject_cast<TGroupingProxyModel*>(View->model());
    QVERIFY(Model);
    QVERIFY(!View->isHidden() && Grouped->isHidden());
    const auto* Source = DataSource<TShardsGridDataSource>(View);
    QVERIFY(Source);
    QCOMPARE(Model->rowCount(), ShardCount);
    QStringList Captions;
    for (int Column = 0; Column < Model->columnCount(); ++Column)
      Captions.append(Model->headerData(Column, Qt::Horizontal).toString());
    QCOMPARE(Captions, (QStringList{QStringLiteral("Index Name"), QStringLiteral("Shard"), QStringLiteral("Primary"),
                                    QStringLiteral("State"), QStringLiteral("Documents"),
                                    QStringLiteral("Store (Bytes)"), QStringLiteral("IP"), QStringLiteral("Node")}));

    const std::map<QString, double> Sums = StoreByIndex(Source->Table());
    double Total = 0;
    for (const auto& [Index, Sum] : Sums)
      Total += Sum;
    QVERIFY(Total > 3.0 * 1024 * 1024 * 1024);
    auto* Footer = Control<TGridFooter>(Window.get(), "tvShardsFooter");
    QCOMPARE(Footer->Text(TShardsGridDataSource::colShardsStore), QLocale().toString(Total, 'f', 0));
    QVERIFY(Footer->Text(TShardsGridDataSource::colShardsIndexName).isEmpty());
    // The store column is as wide as the total, which is never cut.
    QVERIFY(Fits(View, View->horizontalHeader(), TShardsGridDataSource::colShardsStore, QLocale().toString(Total, 'f', 0)));

    // Group by "Index Name": one group per index with its sum, shown in the
    // tree of groups with the same model.
    auto* GroupBy = Control<QComboBox>(Window.get(), "cbShardsGroupBy");
    GroupBy->setCurrentIndex(GroupBy->findText(QStringLiteral("Index Name")));
    QVERIFY(!Grouped->isHidden() && View->isHidden());
    QCOMPARE(Grouped->model(), Model);
    QCOMPARE(Model->rowCount(), 2);
    const int StoreColumn = TShardsGridDataSource::colShardsStore;
    const QList<QPair<QString, int>> Expected{{QStringLiteral("a"), 6}, {QStringLiteral("b"), 2}};
    for (int Group = 0; Group < 2; ++Group)
    {
      const QModelIndex Row = Model->index(Group, 0);
      const auto& [Name, Count] = Expected[Group];
      QCOMPARE(Row.data().toString(), QStringLiteral("Index Name: %1 (%2)").arg(Name).arg(Count));
      // The group's records, then its footer with the group's sum.
      QCOMPARE(Model->rowCount(Row), Count + 1);
      const QModelIndex FooterSum = Model->index(Count, StoreColumn, Row);
      QVERIFY(FooterSum.data(TGroupingProxyModel::IsGroupFooterRole).toBool());
      QCOMPARE(FooterSum.data().toString(), QLocale().toString(Sums.at(Name), 'f', 0));
      QVERIFY(!Model->mapToSource(FooterSum).isValid());
      QVERIFY(!(Model->flags(FooterSum) & Qt::ItemIsSelectable));
      QCOMPARE(Row.data(TGroupingProxyModel::GroupCountRole).toLongLong(), qint64(Count));
      const QModelIndex SumCell = Model->index(Group, StoreColumn);
      QCOMPARE(SumCell.data(TCustomGridDataSource::ValueRole).toDouble(), Sums.at(Name));
      QCOMPARE(SumCell.data().toString(), QLocale().toString(Sums.at(Name), 'f', 0));
      for (int Child = 0; Child < Count; ++Child)
        QCOMPARE(Model->index(Child, 0, Row).data().toString(), Name);
    }
    QCOMPARE(Footer->Text(StoreColumn), QLocale().toString(Total, 'f', 0));

    // Selecting an index afterwards leaves the cluster's shards on the page.
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("b")));
    QCOMPARE(Model->rowCount(), 2);
    QCOMPARE(DataSource<TShardsGridDataSource>(Grouped)->GetRecordCount(), ShardCount);
    QVERIFY(Dialogs.Messages.isEmpty());

    // Back to no grouping: the flat list again.
    GroupBy->setCurrentIndex(0);
    QCOMPARE(Model->rowCount(), ShardCount);
    QVERIFY(!View->isHidden() && Grouped->isHidden());
    QCOMPARE(View->model(), Model);
  }

  // Sizes as the server holds them, to the byte, where the rounded sizes of
  // the server's units ("11.7kb") would be off by tens of bytes per shard:
  // each shard's store on the shards page, the sums of the groups by index
  // and the total, and the sizes of the index list behind the tree.
  void StoreSizesAreTheServersBytes_data()
  {
    QTest::addColumn<int>("Major");
    for (const int Major : {1, 2, 5, 6, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }
  void StoreSizesAreTheServersBytes()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    TTestClusterState& State = Cluster.State();
    State.AddNode(TTestNode{QString(), QStringLiteral("node-2")});
    State.AddIndex(QStringLiteral("a"), 3, 1).StoreSizeBytes = 3 * 12015; // 12,015 bytes a shard
    State.AddIndex(QStringLiteral("b"), 1, 0).StoreSizeBytes = 1'234'567'891;
    std::map<QString, qint64> Held;
    qint64 HeldTotal = 0;
    std::multiset<qint64> HeldShards;
    for (const TTestShard& Shard : State.Shards())
    {
      Held[Shard.Index] += Shard.StoreBytes;
      HeldTotal += Shard.StoreBytes;
      HeldShards.insert(Shard.StoreBytes);
    }
    QCOMPARE(HeldShards.count(12015), size_t(6));
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());

    // The index list: kilobytes of 1000 bytes, the exact bytes divided by 1000.
    const std::optional<TElasticIndex> A = IndexOf(Child(ClusterNode(Window.get()), QStringLiteral("a")));
    QVERIFY(A);
    QCOMPARE(A->PrimaryStoreSize(), 36.045);
    QCOMPARE(A->StoreSize(), 72.09);
    QCOMPARE(IndexOf(Child(ClusterNode(Window.get()), QStringLiteral("b")))->StoreSize(), 1234567.891);

    // Every shard's store as held, and shown with thousands separators.
    ClickTab(Control<QTabWidget>(Window.get(), "pcIndex"), 2);
    ClickNode(Window.get(), ClusterNode(Window.get()));
    auto* View = Control<QTableView>(Window.get(), "tvShards");
    auto* Model = qobject_cast<TGroupingProxyModel*>(View->model());
    QCOMPARE(Model->rowCount(), int(HeldShards.size()));
    const int StoreColumn = TShardsGridDataSource::colShardsStore;
    std::multiset<qint64> Shown;
    for (int Row = 0; Row < Model->rowCount(); ++Row)
    {
      const QModelIndex Cell = Model->index(Row, StoreColumn);
      const double Bytes = Cell.data(TCustomGridDataSource::ValueRole).toDouble();
      Shown.insert(qint64(Bytes));
      QCOMPARE(double(qint64(Bytes)), Bytes);
      QCOMPARE(Cell.data().toString(), QLocale().toString(Bytes, 'f', 0));
    }
    QCOMPARE(Shown, HeldShards);
    QVERIFY(Shown.count(12015) == 6);
    QCOMPARE(Model->TotalSum(), double(HeldTotal));
    QCOMPARE(Control<TGridFooter>(Window.get(), "tvShardsFooter")->Text(StoreColumn),
             QLocale().toString(double(HeldTotal), 'f', 0));

    // Grouped by index name (chosen with the keyboard): each group's sum.
    auto* GroupBy = Control<QComboBox>(Window.get(), "cbShardsGroupBy");
    GroupBy->setFocus();
    QTest::keyClick(GroupBy, Qt::Key_Down);
    QCOMPARE(GroupBy->currentText(), QStringLiteral("Index Name"));
    QCOMPARE(Model->GroupCount(), 2);
    for (int Group = 0; Group < 2; ++Group)
    {
      const QString Name = Model->index(Group, 0).data(TGroupingProxyModel::GroupKeyRole).toString();
      QCOMPARE(Model->GroupSum(Group), double(Held.at(Name)));
      QCOMPARE(Model->index(Group, StoreColumn).data().toString(), QLocale().toString(double(Held.at(Name)), 'f', 0));
    }
    QCOMPARE(Model->TotalSum(), double(HeldTotal));
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // The demo cluster of each version with a store total of hundreds of
  // gigabytes: every cell of the flat table whole ("archive-2019",
  // "UNASSIGNED"), the total whole, each group's caption and sum whole while
  // grouped, and the tree showing the cluster's caption with its version.
  void ShardsPageAndTreeAreReadable_data()
  {
    QTest::addColumn<int>("Major");
    for (const int Major : {5, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }
  void ShardsPageAndTreeAreReadable()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.State().LoadDemoData();
    Cluster.State().FindIndex(u"logs-app")->StoreSizeBytes = 259'188'205'568LL;
    Cluster.Start();
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    QVERIFY(QTest::qWaitForWindowExposed(Window.get()));

    QTreeView* Nodes = Tree(Window.get());
    const QModelIndex Node = ClusterNode(Window.get());
    QVERIFY(NodeText(Node).endsWith(QStringLiteral(" Version: ") + Cluster.State().EffectiveVersionNumber()));
    QTRY_VERIFY(Nodes->visualRect(Node).left() + Nodes->sizeHintForIndex(Node).width() <=
                Nodes->viewport()->width());

    auto* Pages = Control<QTabWidget>(Window.get(), "pcIndex");
    ClickTab(Pages, 2);
    ClickNode(Window.get(), Node);
    auto* Flat = Control<QTableView>(Window.get(), "tvShards");
    QVERIFY(Flat->model()->rowCount() > 0);
    for (int Column = 0; Column < Flat->model()->columnCount(); ++Column)
    {
      QCOMPARE(CutCells(Flat, Flat->horizontalHeader(), Column), QStringList());
      const QHeaderView* Header = Flat->horizontalHeader();
      const QString Caption = Flat->model()->headerData(Column, Qt::Horizontal).toString();
      QVERIFY2(Header->fontMetrics().horizontalAdvance(Caption) +
                       2 * Header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header) <=
                   Header->sectionSize(Column),
               qPrintable(Caption));
    }
    auto* Footer = Control<TGridFooter>(Window.get(), "tvShardsFooter");
    const QString Total = Footer->Text(TShardsGridDataSource::colShardsStore);
    QVERIFY2(Total.size() >= 15, qPrintable(Total));
    QVERIFY(Fits(Flat, Flat->horizontalHeader(), TShardsGridDataSource::colShardsStore, Total));

    auto* GroupBy = Control<QComboBox>(Window.get(), "cbShardsGroupBy");
    GroupBy->setCurrentIndex(GroupBy->findText(QStringLiteral("Index Name")));
    auto* Grouped = Control<QTreeView>(Window.get(), "tvShardsGrouped");
    Grouped->expandAll();
    QVERIFY(Grouped->model()->rowCount() >= 3);
    QCOMPARE(CutGroupedCells(Grouped), QStringList());
    // The caption is painted on over the group row's empty cells.
    const QModelIndex FirstGroup = Grouped->model()->index(0, 0);
    const QString FirstCaption = FirstGroup.data().toString();
    QVERIFY(Grouped->visualRect(FirstGroup).left() + Grouped->fontMetrics().horizontalAdvance(FirstCaption) >
            Grouped->header()->sectionViewportPosition(1));
    const QImage Painted = Grouped->viewport()->grab().toImage();
    const QRect RunOn(Grouped->header()->sectionViewportPosition(1), Grouped->visualRect(FirstGroup).top(),
                      Grouped->header()->sectionSize(1), Grouped->visualRect(FirstGroup).height());
    int Ink = 0;
    for (int Y = RunOn.top(); Y <= RunOn.bottom(); ++Y)
      for (int X = RunOn.left(); X <= RunOn.right(); ++X)
        if (qGray(Painted.pixel(X * Painted.width() / Grouped->viewport()->width(),
                                Y * Painted.height() / Grouped->viewport()->height())) < 128)
          ++Ink;
    QVERIFY2(Ink > 0, qPrintable(FirstCaption));
    QVERIFY(Fits(Grouped, Grouped->header(), TShardsGridDataSource::colShardsStore, Total));
  }

  void AFailedShardLoadNeverShowsAnotherClustersShards()
  {
    TTestCluster First(7);
    First.Start();
    First.State().AddIndex(QStringLiteral("first"), 2, 0);
    TTestCluster Second(8);
    Second.Start();
    Second.State().AddIndex(QStringLiteral("second"), 1, 0);
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, First.BaseURL());
    Dialogs.ModalAnswers.push_back(AnswerConnect(Second.BaseURL()));
    Control<QAction>(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 2);
    auto* View = Control<QTableView>(Window.get(), "tvShards");
    auto* Footer = Control<TGridFooter>(Window.get(), "tvShardsFooter");

    ClickNode(Window.get(), ClusterNode(Window.get(), 0));
    QCOMPARE(View->model()->rowCount(), 2);

    Second.FailNext(1, 503, QStringLiteral("/_cat/shards"));
    ClickNode(Window.get(), ClusterNode(Window.get(), 1));
    QCOMPARE(View->model()->rowCount(), 0);
    QVERIFY(DataSource(View) == nullptr);
    QVERIFY(Footer->Text(TShardsGridDataSource::colShardsStore).isEmpty());
    const QStringList Errors = LogLinesWith(Window.get(), QStringLiteral(" ERROR - Exception getting shards "));
    QCOMPARE(Errors.size(), 1);
    QVERIFY(Dialogs.Messages.isEmpty());
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The same cluster failing keeps its own last shards.
    DeselectNode(Window.get());
    ClickNode(Window.get(), ClusterNode(Window.get(), 1));
    QCOMPARE(View->model()->rowCount(), 1);
    ClickNode(Window.get(), Child(ClusterNode(Window.get(), 1), QStringLiteral("second")));
    Second.FailNext(1, 500, QStringLiteral("/_cat/shards"));
    ClickNode(Window.get(), ClusterNode(Window.get(), 1));
    QCOMPARE(View->model()->rowCount(), 1);
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral(" ERROR - Exception getting shards ")).size(), 2);
  }

  // A current 8.x server prints a "dataset" column between "store" and "ip"
  // in its default shard table; the page asks for its columns by name, so
  // every shard shows its address and node in their own columns, also when
  // the shards are grouped by node.
  void ShardsPageOfACurrentServer()
  {
    TTestCluster Cluster(8); // answers as 8.17
    TTestClusterState& State = Cluster.State();
    TTestNode Second;
    Second.Name = QStringLiteral("es data 2");
    Second.Ip = QStringLiteral("10.0.0.2");
    State.AddNode(Second);
    State.AddIndex(QStringLiteral("logs"), 2, 1).StoreSizeBytes = 3LL * 1024 * 1024;
    State.AddIndex(QStringLiteral("metrics"), 1, 2); // two nodes: the third copy is unassigned
    State.SetShardState(QStringLiteral("logs"), 1, 1, QStringLiteral("RELOCATING"));
    Cluster.Start();
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    Cluster.ClearRequests();

    ClickNode(Window.get(), ClusterNode(Window.get()));
    const auto Requests = Cluster.Requests();
    QCOMPARE(Requests.size(), std::size_t(1));
    QCOMPARE(Requests[0].Query, QStringLiteral("h=index,shard,prirep,state,docs,store,ip,node&bytes=b"));

    auto* View = Control<QTableView>(Window.get(), "tvShards");
    const QAbstractItemModel* Model = View->model();
    const std::vector<TTestShard> Want = State.Shards();
    QCOMPARE(Model->rowCount(), int(Want.size()));
    QCOMPARE(Model->rowCount(), 7);
    for (int Row = 0; Row < Model->rowCount(); ++Row)
    {
      const TTestShard& Shard = Want[std::size_t(Row)];
      QString Node = Shard.NodeName;
      if (Shard.State == u"RELOCATING")
        Node += QStringLiteral(" -> %1 %2 %3").arg(Shard.RelocatingIp, Shard.RelocatingNodeId, Shard.RelocatingNodeName);
      QCOMPARE(Model->index(Row, TShardsGridDataSource::colShardsIndexName).data().toString(), Shard.Index);
      QCOMPARE(Model->index(Row, TShardsGridDataSource::colShardsState).data().toString(), Shard.State);
      QCOMPARE(Model->index(Row, TShardsGridDataSource::colShardsIP).data().toString(), Shard.Ip);
      QCOMPARE(Model->index(Row, TShardsGridDataSource::colShardsNode).data().toString(), Node);
    }
    QCOMPARE(Model->index(6, TShardsGridDataSource::colShardsState).data().toString(), QStringLiteral("UNASSIGNED"));
    const QString Moving = QStringLiteral("node-1 -> 10.0.0.2 %1 es data 2").arg(State.Nodes[1].Id);
    QCOMPARE(Model->index(3, TShardsGridDataSource::colShardsNode).data().toString(), Moving);
    // Every state and node is shown whole, whichever row holds it.
    const QHeaderView* Header = View->horizontalHeader();
    QVERIFY(Fits(View, Header, TShardsGridDataSource::colShardsState, QStringLiteral("UNASSIGNED")));
    QVERIFY(Fits(View, Header, TShardsGridDataSource::colShardsState, QStringLiteral("RELOCATING")));
    QVERIFY(Fits(View, Header, TShardsGridDataSource::colShardsNode, Moving));
    QVERIFY(Fits(View, Header, TShardsGridDataSource::colShardsIndexName, QStringLiteral("metrics")));

    // Grouped by node: the two nodes, the moving shard, and the unplaced one.
    auto* GroupBy = Control<QComboBox>(Window.get(), "cbShardsGroupBy");
    GroupBy->setCurrentIndex(GroupBy->findText(QStringLiteral("Node")));
    QStringList Groups;
    for (int Group = 0; Group < Model->rowCount(); ++Group)
      Groups.append(Model->index(Group, 0).data(TGroupingProxyModel::GroupKeyRole).toString());
    QCOMPARE(Groups, (QStringList{QString(), QStringLiteral("es data 2"), QStringLiteral("node-1"), Moving}));
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // ---- the grouping model ---------------------------------------------------

  void GroupingModelKeepsTheModelRules()
  {
    const qint64 Big = 5'000'000'000LL; // beyond 32 bits
    auto List = MakeShards({{QStringLiteral("b"), 10, Big, true},
                            {QStringLiteral("a"), 1, 1, false},
                            {QStringLiteral("B"), 100, 2, true},
                            {QStringLiteral("a"), 1000, 3, true},
                            {QString(), 0, 0, false}});
    TGroupingProxyModel Model;
    QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Model.SetSumColumn(TShardsGridDataSource::colShardsStore);
    QCOMPARE(Model.rowCount(), 0);
    QVERIFY(Model.FooterText(TShardsGridDataSource::colShardsStore).isEmpty());

    auto* Source = new TShardsGridDataSource(List.get(), &Model);
    Model.setSourceModel(Source);
    QCOMPARE(Model.rowCount(), 5);
    QCOMPARE(Model.TotalSum(), 1111.0);
    QCOMPARE(Model.index(0, TShardsGridDataSource::colShardDocuments).data(TCustomGridDataSource::ValueRole).toLongLong(),
             Big);

    // Groups ordered by value without regard to case, ties by code units; the
    // empty name is a group of its own.
    Model.SetGroupColumn(TShardsGridDataSource::colShardsIndexName);
    QCOMPARE(Model.GroupCount(), 4);
    QStringList Keys;
    for (int G = 0; G < Model.rowCount(); ++G)
      Keys.append(Model.index(G, 0).data(TGroupingProxyModel::GroupKeyRole).toString());
    QCOMPARE(Keys, (QStringList{QString(), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b")}));
    QCOMPARE(Model.GroupSum(1), 1001.0);
    QCOMPARE(Model.GroupRecordCount(1), qint64(2));
    // Every record row maps to its record and back; group rows map to none.
    for (int G = 0; G < Model.rowCount(); ++G)
    {
      const QModelIndex Group = Model.index(G, 0);
      QVERIFY(!Model.mapToSource(Group).isValid());
      QCOMPARE(Model.rowCount(Group), Model.GroupRecordCount(G) + 1); // the records, then the footer
      for (int R = 0; R < Model.GroupRecordCount(G); ++R)
      {
        const QModelIndex Record = Model.index(R, 3, Group);
        const QModelIndex Mapped = Model.mapToSource(Record);
        QCOMPARE(Model.mapFromSource(Mapped), Record);
        QCOMPARE(Source->GetValue(Mapped.row(), 0).toString(), Keys[G]);
      }
    }

    // Sorting orders the records within their groups, and the groups when it
    // is by the group column.
    Model.sort(TShardsGridDataSource::colShardsStore, Qt::DescendingOrder);
    const QModelIndex GroupA = Model.index(1, 0);
    QCOMPARE(Model.index(0, TShardsGridDataSource::colShardsStore, GroupA).data(TCustomGridDataSource::ValueRole)
                 .toDouble(),
             1000.0);
    Model.sort(TShardsGridDataSource::colShardsIndexName, Qt::DescendingOrder);
    QCOMPARE(Model.index(0, 0).data(TGroupingProxyModel::GroupKeyRole).toString(), QStringLiteral("b"));

    // A Boolean column groups as False and True.
    Model.sort(-1);
    Model.SetGroupColumn(TShardsGridDataSource::colShardsPrimary);
    QCOMPARE(Model.index(0, 0).data().toString(), QStringLiteral("Primary: False (2)"));
    QCOMPARE(Model.index(1, 0).data().toString(), QStringLiteral("Primary: True (3)"));
    QCOMPARE(Model.index(1, TShardsGridDataSource::colShardsStore).data(TCustomGridDataSource::ValueRole).toDouble(),
             1110.0);

    // A new source regroups at once; an empty one and none leave no rows.
    auto Other = MakeShards({{QStringLiteral("x"), 5, 1, true}});
    auto* Second = new TShardsGridDataSource(Other.get(), &Model);
    Model.setSourceModel(Second);
    delete Source;
    QCOMPARE(Model.rowCount(), 1);
    QCOMPARE(Model.TotalSum(), 5.0);
    const TShardList Empty;
    auto* Third = new TShardsGridDataSource(&Empty, &Model);
    Model.setSourceModel(Third);
    delete Second;
    QCOMPARE(Model.rowCount(), 0);
    Model.SetGroupColumn(-1);
    QCOMPARE(Model.rowCount(), 0);
    Model.setSourceModel(nullptr);
    delete Third;
    QCOMPARE(Model.rowCount(), 0);
    QCOMPARE(Model.columnCount(), 0);
  }

  // Sorting by a column orders the rows as a stable sort by LessThan does,
  // for every kind of column: integers, decimals (negative, zero, huge) and
  // Booleans with empty cells among them (sorted by keys), a column of
  // integers and decimals together and one of texts (sorted by comparing
  // values), and the shards' index names kept as distinct texts (sorted by
  // their places), ascending and descending, over enough rows to take every
  // path of the sorts.
  void SortingOrdersAsLessThanDoes()
  {
    class TValues : public TCustomGridDataSource
    {
    public:
      std::vector<std::array<QVariant, 5>> Rows;
      int GetRecordCount() const override { return static_cast<int>(Rows.size()); }
      QVariant GetValue(int ARecord, int AItem) const override
      {
        return Rows.at(static_cast<size_t>(ARecord)).at(static_cast<size_t>(AItem));
      }
      std::span<const TColumn> Columns() const override
      {
        static const std::array<TColumn, 5> LColumns{{{QStringLiteral("I"), TCellKind::Number},
                                                     {QStringLiteral("D"), TCellKind::Bytes},
                                                     {QStringLiteral("B"), TCellKind::Check},
                                                     {QStringLiteral("M"), TCellKind::Number},
                                                     {QStringLiteral("T"), TCellKind::Text}}};
        return LColumns;
      }
    };
    quint32 Seed = 7;
    auto Next = [&Seed]()
    {
      Seed = Seed * 1664525u + 1013904223u;
      return Seed >> 8;
    };
    const QStringList Words{QStringLiteral("index-0001"), QStringLiteral("Index-0001"), QStringLiteral("index-00010"),
                            QStringLiteral("index-0002"), QStringLiteral("b"), QStringLiteral("B"), QString(),
                            QStringLiteral("\u00e9t\u00e9"), QStringLiteral("logs-2024.05.01")};
    TValues Values;
    auto List = std::make_unique<TShardList>();
    auto AsciiList = std::make_unique<TShardList>();
    for (int Row = 0; Row < 3000; ++Row)
    {
      const qint64 Integer = qint64(Next() % 2001) - 1000 + (Next() % 50 == 0 ? 5'000'000'000'000LL : 0);
      const double Decimal = (double(Next() % 20001) - 10000.0) / 7.0 * (Next() % 40 == 0 ? 1e15 : 1.0);
      const bool Empty = Next() % 9 == 0;
      Values.Rows.push_back({Empty ? QVariant() : QVariant(qlonglong(Integer)),
                             Empty ? QVariant() : QVariant(Row % 11 == 0 ? (Row % 2 ? -0.0 : 0.0) : Decimal),
                             QVariant(Next() % 2 == 1),
                             Row % 2 ? QVariant(qlonglong(Integer)) : QVariant(Decimal),
                             QVariant(Words[Next() % Words.size()] + QString::number(Next() % 3))});
      auto Shard = std::make_unique<TShard>();
      Shard->SetIndexName(Words[Next() % Words.size()] + (Next() % 4 ? QString() : QStringLiteral("x")));
      Shard->SetStore(Decimal);
      List->Add(std::move(Shard));
      // Names all in ASCII take the index names' other path (their lower-case bytes).
      auto AsciiShard = std::make_unique<TShard>();
      const QString Word = Words[(Row * 7 + Row / 13) % Words.size()];
      AsciiShard->SetIndexName(Word.startsWith(u'\u00e9') ? QStringLiteral("Zeta-%1").arg(Row % 5) : Word + QString::number(Row % 3));
      AsciiList->Add(std::move(AsciiShard));
    }
    TShardsGridDataSource Shards(List.get());
    TShardsGridDataSource AsciiShards(AsciiList.get());
    const std::pair<TCustomGridDataSource*, QList<int>> Cases[] = {{&Values, {0, 1, 2, 3, 4}},
                                                                  {&Shards, {TShardsGridDataSource::colShardsIndexName,
                                                                             TShardsGridDataSource::colShardsStore}},
                                                                  {&AsciiShards, {TShardsGridDataSource::colShardsIndexName}}};
    for (const auto& [Source, Columns] : Cases)
      for (const int Column : Columns)
        for (const Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder})
        {
          std::vector<int> Want(static_cast<size_t>(Source->GetRecordCount()));
          std::iota(Want.begin(), Want.end(), 0);
          std::stable_sort(Want.begin(), Want.end(),
                           [&](int A, int B)
                           {
                             const QVariant Left = Source->GetValue(A, Column);
                             const QVariant Right = Source->GetValue(B, Column);
                             return Order == Qt::DescendingOrder ? TGroupingProxyModel::LessThan(Right, Left)
                                                                 : TGroupingProxyModel::LessThan(Left, Right);
                           });
          TGroupingProxyModel Model;
          Model.setSourceModel(Source);
          Model.sort(Column, Order);
          std::vector<int> Got;
          for (int Row = 0; Row < Model.rowCount(); ++Row)
            Got.push_back(Model.mapToSource(Model.index(Row, 0)).row());
          QVERIFY2(Got == Want, qPrintable(QStringLiteral("column %1, order %2").arg(Column).arg(int(Order))));
        }
  }

  void GroupingOrdersValuesByKind()
  {
    const QList<QPair<QVariant, QVariant>> Ordered{
        {QVariant(), QVariant(QStringLiteral("a"))},
        {QVariant(qlonglong(2)), QVariant(qlonglong(10))},
        {QVariant(qlonglong(5'000'000'000LL)), QVariant(qlonglong(5'000'000'001LL))},
        {QVariant(1.5), QVariant(qlonglong(2))},
        {QVariant(false), QVariant(true)},
        {QVariant(QStringLiteral("apple")), QVariant(QStringLiteral("Banana"))},
        {QVariant(QStringLiteral("B")), QVariant(QStringLiteral("b"))},
    };
    for (const auto& [Lower, Higher] : Ordered)
    {
      QVERIFY(TGroupingProxyModel::LessThan(Lower, Higher));
      QVERIFY(!TGroupingProxyModel::LessThan(Higher, Lower));
      QVERIFY(!TGroupingProxyModel::LessThan(Lower, Lower));
    }
  }
};

QTEST_MAIN(TIndexPagesTest)
#include "test_indexpages.moc"
