// The cluster health window against the test cluster: opened from the main
// window for the cluster of the selected node, the cluster figures with the
// title row in the status colour, the index table with the shards of the
// focused index below it, refresh, failures, several windows at once; and
// its two grid sources on their own.

#include "UiTestHelper.h"

#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticHealth.h"
#include "ui/tools/ClusterHealthDetail.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/main/PropertyGrid.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace
{
// Drives the cluster health window end to end: a test cluster answers the HTTP requests, the main
// window connects to it, and clicking a tree node and triggering the health action opens the
// window under test. The helpers here turn grids, tables and recorded requests into plain strings,
// so a test can compare a whole view with one list. Two tests skip the window and feed the index
// and shard grid sources from fixed JSON. Requests are usually cleared just before the step being
// tested, so what is recorded afterwards belongs to that step.
const QString SelectCluster = QStringLiteral("You must select a cluster");

// The health windows the main window has opened and not yet freed.
QList<TfmClusterHealthDetail*> HealthWindows(TfmMain* AWindow)
{
  // A window that closes itself is destroyed through a deferred delete, which waits in the event
  // queue. Sending those events now makes a closed window disappear from the children before they
  // are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return AWindow->findChildren<TfmClusterHealthDetail*>(Qt::FindDirectChildrenOnly);
}

// Selects ANode and clicks "Cluster Health"; the window it opened, or nullptr.
TfmClusterHealthDetail* OpenHealth(TfmMain* AWindow, const QModelIndex& ANode)
{
  // The new window is found by difference: the list is taken before the action, and the first
  // window not in it is returned. This works with other health windows already open.
  const QList<TfmClusterHealthDetail*> Before = HealthWindows(AWindow);
  ClickNode(AWindow, ANode);
  Control<QAction>(AWindow, "btnClusterHealthDetail")->trigger();
  for (TfmClusterHealthDetail* Window : HealthWindows(AWindow))
    if (!Before.contains(Window))
      return Window;
  // Reached when the action opened nothing, as in the failure tests, which expect nullptr here.
  return nullptr;
}

// The cluster grid as "caption=value" lines; the category row as "[caption]".
QStringList ClusterRows(QWidget* AWindow)
{
  // An editable row adds an extra "<editable>" line, so a comparison with the full list of rows
  // also proves that the grid is read-only.
  QStringList Rows;
  const auto* Grid = Control<QTreeWidget>(AWindow, "vgCluster");
  for (int I = 0; I < Grid->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = Grid->topLevelItem(I);
    if (Row->flags() & Qt::ItemIsEditable)
      Rows.append(QStringLiteral("<editable>"));
    // The category row holds the cluster name in column 0 and has no value to show, hence the
    // separate form "[corvantis-test]" against "Data Nodes=1".
    if (Row->data(0, PropertyGrid::CategoryRole).toBool())
      Rows.append(QLatin1Char('[') + Row->text(0) + QLatin1Char(']'));
    else
      Rows.append(Row->text(0) + QLatin1Char('=') + Row->text(1));
  }
  return Rows;
}

QStringList Headers(const QTableView* AView)
{
  QStringList Captions;
  for (int Column = 0; Column < AView->model()->columnCount(); ++Column)
    Captions.append(AView->model()->headerData(Column, Qt::Horizontal).toString());
  return Captions;
}

// "path" or "path?query" of the cluster's requests, in order.
QStringList RequestLines(const TTestCluster& ACluster)
{
  // Path and query are joined so that the two health calls stay distinct: "/_cluster/health" and
  // "/_cluster/health?level=shards".
  QStringList Lines;
  for (const TRecordedRequest& Request : ACluster.Requests())
    Lines.append(Request.DecodedPath + (Request.Query.isEmpty() ? QString() : QLatin1Char('?') + Request.Query));
  return Lines;
}

// The same, of the health requests only (selecting a node sends others).
QStringList HealthRequests(const TTestCluster& ACluster)
{
  // Filters by prefix, so both the plain call and the one with "?level=shards" are kept, in the
  // order they were sent.
  QStringList Lines;
  for (const QString& Line : RequestLines(ACluster))
    if (Line.startsWith(QStringLiteral("/_cluster/health")))
      Lines.append(Line);
  return Lines;
}

QTableView* IndexView(QWidget* AWindow)
{
  return Control<QTableView>(AWindow, "tvIndexHealth");
}

QTableView* ShardView(QWidget* AWindow)
{
  return Control<QTableView>(AWindow, "tvShards");
}

// Focuses a row by a click, as a user would, so the shard table follows through the window's own
// connections. The name is looked up in column 1, "Index Name". A missing name aborts the whole
// test program through qFatal, because a helper cannot fail a test and return from its caller.
void FocusIndexRow(QWidget* AWindow, const QString& AIndexName)
{
  QTableView* View = IndexView(AWindow);
  for (int Row = 0; Row < View->model()->rowCount(); ++Row)
    if (View->model()->index(Row, 1).data().toString() == AIndexName)
    {
      ClickRow(View, Row, Qt::NoModifier, 1);
      return;
    }
  qFatal("no index row %s", qPrintable(AIndexName));
}

// Two indices: "a" with two shards, "b" with one, as "_cluster/health?level=shards" gives them.
const char* const LevelShards = R"({"cluster_name":"c","status":"yellow","indices":{
  "a":{"status":"yellow","number_of_shards":2,"number_of_replicas":1,"active_primary_shards":2,"active_shards":3,
       "relocating_shards":0,"initializing_shards":1,"unassigned_shards":0,
       "shards":{"0":{"status":"green","primary_active":true,"active_shards":2,"relocating_shards":0,
                      "initializing_shards":0,"unassigned_shards":0},
                 "1":{"status":"yellow","primary_active":true,"active_shards":1,"relocating_shards":0,
                      "initializing_shards":1,"unassigned_shards":0}}},
  "b":{"status":"red","number_of_shards":1,"number_of_replicas":0,"active_primary_shards":0,"active_shards":0,
       "relocating_shards":0,"initializing_shards":0,"unassigned_shards":1,
       "shards":{"0":{"status":"red","primary_active":false,"active_shards":0,"relocating_shards":0,
                      "initializing_shards":0,"unassigned_shards":1}}}}})";
} // namespace

// In the window tests the cluster and the dialogs are declared before the main window. Locals are
// destroyed in reverse order, so the main window goes first, while the server and the dialog
// answers it may still need exist. Keep that order in new tests.
class TClusterHealthTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  // Hides the base class's slot of the same name, so the base version has to be called explicitly
  // or its setup would be skipped.
  void initTestCase()
  {
    TWindowTestCase::initTestCase();
    QLocale::setDefault(QLocale::c());
  }

  // Runs before each test function and each data row. Setting the C locale again gives figures
  // such as "60.00" a decimal point whatever an earlier test left as the default.
  void init()
  {
    TWindowTestCase::init();
    QLocale::setDefault(QLocale::c());
  }

  // ---- grid sources ---------------------------------------------------------

  void SourcesShowTheirCopyAndTheFocusedIndexsShards()
  {
    auto List = TElasticIndexHealthList::GetAll(QString::fromUtf8(LevelShards));
    // The source is built from the raw list pointer while the list keeps ownership, which is why
    // the list can be destroyed on the next line.
    auto Master = std::make_unique<TIndexHealthGridDataSource>(List.get());
    List.reset(); // the source shows its own copy
    // The model testers stay attached through the changes below and report a broken row or index
    // signal as a test failure.
    QAbstractItemModelTester MasterTester(Master.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto Detail = std::make_unique<TShardHealthGridDataSource>(Master.get());
    QAbstractItemModelTester DetailTester(Detail.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(Master->GetRecordCount(), 2);
    // The values follow the column order, not the JSON order: active shards (3) come before active
    // primaries (2). They are compared as text, so the integer type inside the variant does not
    // matter.
    const QVariantList A{QStringLiteral("yellow"), QStringLiteral("a"), 2, 1, 3, 2, 0, 1, 0};
    for (int Column = 0; Column < A.size(); ++Column)
      QCOMPARE(Master->GetValue(0, Column).toString(), A[Column].toString());
    QCOMPARE(Master->GetValue(1, TIndexHealthGridDataSource::colIndexStatus).toString(), QStringLiteral("red"));
    // Valid columns are 0 to 8. One past the end and a negative one give a null variant instead of
    // an error.
    QVERIFY(Master->GetValue(0, 9).isNull());
    QVERIFY(Master->GetValue(0, -1).isNull());
    QCOMPARE(Master->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Unassigned Shards"));

    // The detail keeps no list: it follows its master's record.
    QCOMPARE(Detail->MasterDataSource(), Master.get());
    // No master record is chosen at first. The index is -1 and the detail has no rows until one is
    // set.
    QCOMPARE(Detail->GetMasterRecordIndex(), -1);
    QCOMPARE(Detail->GetRecordCount(), 0);
    Detail->SetMasterRecordIndex(0);
    QCOMPARE(Detail->GetRecordCount(), 2);
    // Row 1 of the detail is shard "1" of index "a": yellow, one active copy and one initializing.
    const QVariantList Shard1{QStringLiteral("yellow"), 1, true, 1, 0, 1, 0};
    for (int Column = 0; Column < Shard1.size(); ++Column)
      QCOMPARE(Detail->GetValue(1, Column).toString(), Shard1[Column].toString());
    // The value must be a real bool and not text, since the cell is drawn as a check box; the
    // check state is read separately below.
    QCOMPARE(Detail->GetValue(1, TShardHealthGridDataSource::colShardsPrimaryActive).typeId(), QMetaType::Bool);
    QCOMPARE(Detail->index(0, TShardHealthGridDataSource::colShardsPrimaryActive).data(Qt::CheckStateRole).toInt(),
             int(Qt::Checked));
    // The shard source has seven columns, 0 to 6, so 7 is the first one outside.
    QVERIFY(Detail->GetValue(0, 7).isNull());
    Detail->SetMasterRecordIndex(1);
    QCOMPARE(Detail->GetRecordCount(), 1);
    QCOMPARE(Detail->index(0, TShardHealthGridDataSource::colShardsPrimaryActive).data(Qt::CheckStateRole).toInt(),
             int(Qt::Unchecked));
    // A record the master no longer has, and a master that is gone, give no rows.
    Detail->SetMasterRecordIndex(2);
    // The master has records 0 and 1, so 2 is one past the end. The detail answers with no rows
    // and null values.
    QCOMPARE(Detail->GetRecordCount(), 0);
    QVERIFY(Detail->GetValue(0, 0).isNull());
    // Going back to a valid record first matters: the zero rows after the reset then come from the
    // missing master and not from the bad record index.
    Detail->SetMasterRecordIndex(0);
    Master.reset();
    QCOMPARE(Detail->MasterDataSource(), nullptr);
    QCOMPARE(Detail->GetRecordCount(), 0);
  }

  void StatusCellsShowTheirPicture()
  {
    auto List = TElasticIndexHealthList::GetAll(QString::fromUtf8(LevelShards));
    // Must come before the source is built, because the source copies the list and would not see a
    // later change.
    List->Indices(1)->SetStatus(QStringLiteral("Red")); // not one of the three
    TIndexHealthGridDataSource Master(List.get());
    TShardHealthGridDataSource Detail(&Master);
    Detail.SetMasterRecordIndex(0);
    // A cell without a picture gives an empty variant, which converts to a null QIcon, so isNull()
    // tells whether there is a picture.
    auto Icon = [](const QAbstractItemModel& AModel, int ARow, int AColumn)
    { return AModel.index(ARow, AColumn).data(Qt::DecorationRole).value<QIcon>(); };
    QVERIFY(!Icon(Master, 0, 0).isNull());
    // "Red" with a capital has no picture, because the status is matched exactly. Column 1, the
    // index name, has none whatever the status.
    QVERIFY(Icon(Master, 1, 0).isNull());
    QVERIFY(Icon(Master, 0, 1).isNull());
    QVERIFY(!Icon(Detail, 0, 0).isNull());
    // The picture comes in addition to the status text, which must stay readable in the cell.
    QCOMPARE(Master.index(0, 0).data().toString(), QStringLiteral("yellow"));
    QCOMPARE(THealthStatusImages::ImageIndex(QStringLiteral("green")), 0);
    QCOMPARE(THealthStatusImages::ImageIndex(QStringLiteral("yellow")), 1);
    QCOMPARE(THealthStatusImages::ImageIndex(QStringLiteral("red")), 2);
    // -1 means no picture. "Green" gets it although "green" is image 0.
    QCOMPARE(THealthStatusImages::ImageIndex(QStringLiteral("Green")), -1);
  }

  // ---- the window -----------------------------------------------------------

  void OpensForTheClusterOfTheSelectedNode_data()
  {
    QTest::addColumn<int>("Major");
    // One data row for each major version. Version 1 is the one whose expected figures differ
    // below.
    for (const int Major : {1, 2, 5, 6, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }
  void OpensForTheClusterOfTheSelectedNode()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    // One node: the replicas of "logs" stay unassigned, so the cluster is yellow.
    Cluster.State().AddIndex(QStringLiteral("logs"), 2, 1);
    Cluster.State().AddIndex(QStringLiteral("metrics"), 1, 0);
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // Drops what connecting has sent, so the list checked below starts at the click on the node.
    Cluster.ClearRequests();

    // The selected node is an index, not the cluster itself, so the window has to find the cluster
    // the index belongs to.
    const QModelIndex Logs = Child(ClusterNode(Main.get()), QStringLiteral("logs"));
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), Logs);
    QVERIFY(Window);
    QVERIFY(Dialogs.Messages.isEmpty());
    QVERIFY(Window->isVisible());
    QVERIFY(Window->isWindow());
    QVERIFY(!Window->isModal());
    QCOMPARE(Window->windowTitle(), QStringLiteral("Cluster Health Detail"));
    QCOMPARE(Window->ClusterInfo().BaseURL(), Cluster.BaseURL());
    // Opening sends exactly two health requests in this order: first the cluster figures, then the
    // index and shard figures. The failure test relies on this order to choose which of them
    // breaks.
    QCOMPARE(HealthRequests(Cluster),
             QStringList({QStringLiteral("/_cluster/health"), QStringLiteral("/_cluster/health?level=shards")}));
    const QStringList Logged = LogLinesWith(Main.get(), QStringLiteral("Making Request: ") + Cluster.BaseURL() +
                                                            QStringLiteral("/_cluster/health"));
    // The logged text of the plain URL is also the beginning of the longer one, so this one search
    // finds both requests.
    QCOMPARE(Logged.size(), 2);

    // Four shard copies of which two are active; version 1 has no later figures.
    const bool Later = Major != 1;
    // "logs" has two active primaries and two unassigned replicas, and "metrics" has one active
    // primary. That makes 3 active of 5 copies, so 3 / 5 gives 60.00. For version 1 the same row
    // is expected to read 0.00.
    QCOMPARE(ClusterRows(Window),
             QStringList(
                 {QStringLiteral("[corvantis-test]"), QStringLiteral("Timed Out=False"), QStringLiteral("Data Nodes=1"),
                  QStringLiteral("Total Nodes=1"), QStringLiteral("Active Primary Shards=3"),
                  QStringLiteral("Relocating Shards=0"), QStringLiteral("Initializing Shards=0"),
                  QStringLiteral("Unassigned Shards=2"), QStringLiteral("Delayed Unassigned Shards=0"),
                  QStringLiteral("Total Active Shards=3"), QStringLiteral("Pending Tasks=0"),
                  QStringLiteral("Max Task Wait Time=0ms"), QStringLiteral("In Flight Fetch=0"),
                  Later ? QStringLiteral("Active Shards Pct=60.00") : QStringLiteral("Active Shards Pct=0.00")}));

    QCOMPARE(Headers(IndexView(Window)),
             QStringList({"Status", "Index Name", "Shards", "Replicas", "Active Shards", "Primary Active Shards",
                          "Relocating Shards", "Initializing Shards", "Unassigned Shards"}));
    QCOMPARE(Headers(ShardView(Window)),
             QStringList({"Status", "Number", "Primary Active", "Active Shards", "Relocating Shards",
                          "Initializing Shards", "Unassigned Shards"}));
    // The cells are joined by "|" in column order. For "logs": 2 shards, 1 replica, 2 active, 2
    // active primaries, none relocating or initializing, 2 unassigned.
    QCOMPARE(TableRows(IndexView(Window)),
             QStringList({QStringLiteral("yellow|logs|2|1|2|2|0|0|2"), QStringLiteral("green|metrics|1|0|1|1|0|0|0")}));
    // The first index is focused at opening; its shards show below.
    QCOMPARE(TableRows(ShardView(Window)),
             QStringList({QStringLiteral("yellow|0|[x]|1|0|0|1"), QStringLiteral("yellow|1|[x]|1|0|0|1")}));
    FocusIndexRow(Window, QStringLiteral("metrics"));
    QCOMPARE(TableRows(ShardView(Window)), QStringList({QStringLiteral("green|0|[x]|1|0|0|0")}));

    // Read-only whole-row views; the popup's one command.
    QCOMPARE(IndexView(Window)->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(ShardView(Window)->selectionBehavior(), QAbstractItemView::SelectRows);
    auto* Menu = Control<QMenu>(Window, "oomGrid");
    QCOMPARE(Menu->actions().size(), 1);
    QCOMPARE(Menu->actions().front()->objectName(), QStringLiteral("ppmiRefresh"));
    QCOMPARE(Menu->actions().front()->text(), QStringLiteral("Refresh"));
    QCOMPARE(Control<QGroupBox>(Window, "gbCluster")->title(), QStringLiteral("Cluster"));
    QCOMPARE(Control<QGroupBox>(Window, "gbClusterHealthDetail")->title(), QStringLiteral("Cluster Health"));

    // "&Close" closes the window, which frees itself.
    QPointer<TfmClusterHealthDetail> Watch(Window);
    auto* Close = Control<QPushButton>(Window, "btnClose");
    QCOMPARE(Close->text(), QStringLiteral("&Close"));
    Close->click();
    QVERIFY(HealthWindows(Main.get()).isEmpty());
    QVERIFY(Watch.isNull());
  }

  void TitleRowTakesTheStatusColour_data()
  {
    // One index with one shard is enough for the three colours. Without replicas the cluster is
    // green, a replica that a single node cannot hold makes it yellow, and an unassigned primary
    // makes it red.
    QTest::addColumn<int>("Replicas");
    QTest::addColumn<QString>("PrimaryState");
    QTest::addColumn<QColor>("Background");
    QTest::addColumn<QColor>("Text");
    const QColor Plain; // the grid's own text colour
    QTest::addRow("green") << 0 << QString() << QColor(0x32, 0xcd, 0x32) << Plain;
    QTest::addRow("yellow") << 1 << QString() << QColor(Qt::yellow) << Plain;
    QTest::addRow("red") << 0 << QStringLiteral("UNASSIGNED") << QColor(Qt::red) << QColor(Qt::white);
  }
  void TitleRowTakesTheStatusColour()
  {
    QFETCH(int, Replicas);
    QFETCH(QString, PrimaryState);
    QFETCH(QColor, Background);
    QFETCH(QColor, Text);
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"), 1, Replicas);
    // An empty state leaves the primary as AddIndex made it. The two zeros choose shard 0 and its
    // copy 0, the primary.
    if (!PrimaryState.isEmpty())
      Cluster.State().SetShardState(QStringLiteral("logs"), 0, 0, PrimaryState);
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    QVERIFY(Window);

    const QTreeWidgetItem* Title = Control<QTreeWidget>(Window, "vgCluster")->topLevelItem(0);
    QVERIFY(Title->data(0, PropertyGrid::CategoryRole).toBool());
    QCOMPARE(Title->background(0).color(), Background);
    // A default QColor is invalid and stands for "no colour set". The item must then have no
    // foreground brush at all, which differs from a brush that happens to be black.
    if (Text.isValid())
      QCOMPARE(Title->foreground(0).color(), Text);
    else
      QCOMPARE(Title->foreground(0).style(), Qt::NoBrush);
    // Only the title row is coloured.
    QCOMPARE(Control<QTreeWidget>(Window, "vgCluster")->topLevelItem(1)->background(0).style(), Qt::NoBrush);
  }

  void WithoutIndicesTheTablesAreEmpty()
  {
    TTestCluster Cluster(6);
    Cluster.Start();
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    QVERIFY(Window);
    QCOMPARE(ClusterRows(Window).value(0), QStringLiteral("[corvantis-test]"));
    // Row 0 is the title and row 13 the last of the 14 rows. With no shards at all the percentage
    // reads 100.00. QStringList::value() gives an empty string for a missing row, so a short grid
    // fails the comparison instead of crashing.
    QCOMPARE(ClusterRows(Window).value(13), QStringLiteral("Active Shards Pct=100.00"));
    QCOMPARE(IndexView(Window)->model()->rowCount(), 0);
    QCOMPARE(ShardView(Window)->model()->rowCount(), 0);
  }

  void ReadableAtTheFirstSize()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs-app-000001"), 3, 1);
    Cluster.State().AddIndex(QStringLiteral("customers"), 2, 1);
    // Takes the replica (copy 1) of shard 2 away, so the tables have an unassigned copy to show.
    Cluster.State().SetShardState(QStringLiteral("logs-app-000001"), 2, 1, QStringLiteral("UNASSIGNED"));
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    QVERIFY(Window);
    // Column widths and scroll ranges are final only after the window has been laid out and shown,
    // so nothing is measured before that.
    QVERIFY(QTest::qWaitForWindowExposed(Window));

    // Every caption and figure of the cluster ("Delayed Unassigned Shards").
    auto* Grid = Control<QTreeWidget>(Window, "vgCluster");
    QCOMPARE(Grid->topLevelItemCount(), 14);
    // CutCells() lists the cells whose text does not fit, so an empty list means column 0 is fully
    // readable; the next line does the same for the values.
    QCOMPARE(CutCells(Grid, Grid->header(), 0), QStringList());
    QCOMPARE(CutCells(Grid, Grid->header(), 1), QStringList());
    QVERIFY(!ScrollsSideways(Grid));

    // Both tables whole at the window's first width, also the shards of an
    // index chosen later.
    QVERIFY(!ScrollsSideways(IndexView(Window)));
    FocusIndexRow(Window, QStringLiteral("logs-app-000001"));
    QCOMPARE(ShardView(Window)->model()->rowCount(), 3);
    for (QTableView* View : {IndexView(Window), ShardView(Window)})
    {
      QVERIFY(!ScrollsSideways(View));
      // Checked column by column, and the message names the view, because both tables pass through
      // the same lines.
      for (int Column = 0; Column < View->model()->columnCount(); ++Column)
        QVERIFY2(CutCells(View, View->horizontalHeader(), Column).isEmpty(), qPrintable(View->objectName()));
    }
  }

  void PercentUsesTheUsersDecimalSeparator()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"), 1, 2); // one copy of three active
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // Set just before the window opens, because the percentage is turned into text then: one copy
    // of three gives 33.33, shown as "33,33".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    // Restored before the first check. A failing QVERIFY returns from the function at once and
    // would leave the German locale in force.
    QLocale::setDefault(QLocale::c());
    QVERIFY(Window);
    QCOMPARE(ClusterRows(Window).value(13), QStringLiteral("Active Shards Pct=33,33"));
  }

  void WithoutSelectionAsksForACluster()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // Clears the current node as well as the selection, so the action finds no node to take a
    // cluster from.
    Tree(Main.get())->selectionModel()->clear();
    Cluster.ClearRequests();
    Control<QAction>(Main.get(), "btnClusterHealthDetail")->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList(SelectCluster));
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(Dialogs.Messages.front().Buttons, TMsgDlgButtons::mbOK);
    QVERIFY(HealthWindows(Main.get()).isEmpty());
    // The missing cluster is noticed before anything is sent, so not a single request may reach
    // the server.
    QCOMPARE(Cluster.RequestCount(), 0);
  }

  void EachWindowKeepsItsOwnCluster()
  {
    TTestCluster First(7);
    First.Start();
    // Each cluster accepts a different user, so the user name in a recorded request shows whose
    // connection a window used.
    First.EnableSecurity(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    First.State().AddIndex(QStringLiteral("first-index"), 1, 0);
    TTestCluster Second(5);
    Second.Start();
    Second.EnableSecurity(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    {
      // The name is written directly into the state, so the lock is taken by hand. The inner block
      // releases it before the next change.
      auto Guard = Second.State().Lock();
      Second.State().ClusterName = QStringLiteral("second");
    }
    Second.State().AddIndex(QStringLiteral("second-index"), 1, 0);

    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, First.BaseURL(), QStringLiteral("alice"), QStringLiteral("alice-secret"));
    // The answer to the connect dialog has to be queued before the action is triggered, since the
    // modal dialog runs inside that call.
    Dialogs.ModalAnswers.push_back(
        AnswerConnect(Second.BaseURL(), QStringLiteral("bob"), QStringLiteral("bob-secret")));
    Control<QAction>(Main.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Main.get()), 2);
    First.ClearRequests();
    Second.ClearRequests();

    // An index node of the second cluster: the second cluster's health, with its credentials.
    TfmClusterHealthDetail* OfSecond =
        OpenHealth(Main.get(), Child(ClusterNode(Main.get(), 1), QStringLiteral("second-index")));
    QVERIFY(OfSecond);
    QCOMPARE(First.RequestCount(), 0);
    QCOMPARE(HealthRequests(Second).size(), 2);
    // Goes through all recorded requests, including those caused by selecting the node, not just
    // the two for health. Status 200 shows that the credentials were accepted.
    for (const TRecordedRequest& Request : Second.Requests())
    {
      QCOMPARE(Request.UserName, QStringLiteral("bob"));
      QCOMPARE(Request.Status, 200);
    }
    QCOMPARE(ClusterRows(OfSecond).value(0), QStringLiteral("[second]"));

    TfmClusterHealthDetail* OfFirst = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    QVERIFY(OfFirst);
    QCOMPARE(HealthWindows(Main.get()).size(), 2);
    // section() cuts column 1, the index name, out of the joined row.
    QCOMPARE(TableRows(IndexView(OfFirst)).value(0).section(u'|', 1, 1), QStringLiteral("first-index"));

    // The selection moves on; each window refreshes its own cluster.
    Tree(Main.get())->selectionModel()->clear();
    First.ClearRequests();
    Second.ClearRequests();
    Control<QAction>(OfSecond, "ppmiRefresh")->trigger();
    QCOMPARE(First.RequestCount(), 0);
    // Compares the full request list and not just the health requests: a refresh sends this one
    // request and nothing else.
    QCOMPARE(RequestLines(Second), QStringList(QStringLiteral("/_cluster/health?level=shards")));
    QCOMPARE(Second.Requests().front().UserName, QStringLiteral("bob"));

    // Closing one leaves the other working.
    QPointer<TfmClusterHealthDetail> SecondWatch(OfSecond);
    OfSecond->close();
    // The call also carries out the pending delete, so it has to come before the QPointer check on
    // the next line.
    QVERIFY(HealthWindows(Main.get()) == QList<TfmClusterHealthDetail*>({OfFirst}));
    QVERIFY(SecondWatch.isNull());
    First.State().AddIndex(QStringLiteral("added"), 1, 0);
    Control<QAction>(OfFirst, "ppmiRefresh")->trigger();
    QCOMPARE(IndexView(OfFirst)->model()->rowCount(), 2);
    QCOMPARE(First.Requests().back().UserName, QStringLiteral("alice"));
    QVERIFY(Dialogs.Messages.isEmpty());

    // A window still open goes with the main window; it never outlives it.
    QPointer<TfmClusterHealthDetail> FirstWatch(OfFirst);
    // Destroys the main window while a health window is still open. As its child, that window must
    // be destroyed with it.
    Main.reset();
    QVERIFY(FirstWatch.isNull());
  }

  void RefreshReloadsOnlyTheTables()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"), 1, 1);
    Cluster.State().AddIndex(QStringLiteral("zeta"), 3, 0);
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    QVERIFY(Window);
    // Kept for comparison after the refresh. The three shard counts used here differ (logs 1, zeta
    // 3, added 2), so the number of shard rows tells which index is focused.
    const QStringList Figures = ClusterRows(Window);
    FocusIndexRow(Window, QStringLiteral("zeta"));
    QCOMPARE(ShardView(Window)->model()->rowCount(), 3);

    // A new index shows, listed first; the cluster figures (which changed
    // too) stay as at opening.
    {
      // The lock spans AddIndex and the rotation, so the two changes go in as one step.
      auto Lock = Cluster.State().Lock();
      Cluster.State().AddIndex(QStringLiteral("added"), 2, 0);
      auto& Indices = Cluster.State().Indices;
      // Moves the last element to the front: logs, zeta, added becomes added, logs, zeta. The
      // focused "zeta" goes from row 1 to row 2, so keeping the focus by row number would fail the
      // checks below.
      std::rotate(Indices.begin(), Indices.end() - 1, Indices.end());
    }
    Cluster.ClearRequests();
    Control<QAction>(Window, "ppmiRefresh")->trigger();
    QCOMPARE(RequestLines(Cluster), QStringList(QStringLiteral("/_cluster/health?level=shards")));
    QCOMPARE(IndexView(Window)->model()->rowCount(), 3);
    QCOMPARE(ClusterRows(Window), Figures);
    // The index the user is on stays chosen, by name: "zeta", now the third row.
    QCOMPARE(TableRows(IndexView(Window)).value(0).section(QLatin1Char('|'), 1, 1), QStringLiteral("added"));
    QCOMPARE(IndexView(Window)->currentIndex().siblingAtColumn(1).data().toString(), QStringLiteral("zeta"));
    QCOMPARE(IndexView(Window)->selectionModel()->selectedRows().size(), 1);
    // Selection and current row are separate things in Qt. Both must end on row 2, with no other
    // row left selected.
    QCOMPARE(IndexView(Window)->selectionModel()->selectedRows().front().row(), 2);
    QCOMPARE(ShardView(Window)->model()->rowCount(), 3);

    // The focused index is gone after the next refresh: the shards shown
    // are those of an index still there, never a stale or missing record.
    FocusIndexRow(Window, QStringLiteral("added"));
    Cluster.State().RemoveIndex(QStringLiteral("added"));
    Cluster.State().RemoveIndex(QStringLiteral("zeta"));
    Control<QAction>(Window, "ppmiRefresh")->trigger();
    QCOMPARE(TableRows(IndexView(Window)), QStringList(QStringLiteral("yellow|logs|1|1|1|1|0|0|1")));
    QCOMPARE(IndexView(Window)->currentIndex().row(), 0);
    auto* Shards = DataSource<TShardHealthGridDataSource>(ShardView(Window));
    QVERIFY(Shards);
    // The shard source must point at the very source the index table shows now. If it followed an
    // older one, its rows could come from records no longer listed.
    QCOMPARE(Shards->MasterDataSource(), DataSource<TIndexHealthGridDataSource>(IndexView(Window)));
    QCOMPARE(Shards->GetMasterRecordIndex(), 0);
    QCOMPARE(TableRows(ShardView(Window)), QStringList(QStringLiteral("yellow|0|[x]|1|0|0|1")));
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  void FailuresAreReportedAndChangeNothing_data()
  {
    // Opening sends two health requests, so Skip 0 breaks the one for the cluster figures and Skip
    // 1 the one for the index figures.
    QTest::addColumn<int>("Skip");  // health requests answered normally first
    QTest::addColumn<int>("Fault"); // 0 error status, 1 truncated body, 2 dropped connection
    QTest::addColumn<QString>("Cause");
    QTest::addRow("cluster figures, error status") << 0 << 0 << QStringLiteral("503");
    QTest::addRow("index figures, error status") << 1 << 0 << QStringLiteral("503");
    QTest::addRow("index figures, truncated") << 1 << 1 << QString();
    QTest::addRow("cluster figures, dropped") << 0 << 2 << QString();
  }
  void FailuresAreReportedAndChangeNothing()
  {
    QFETCH(int, Skip);
    QFETCH(int, Fault);
    QFETCH(QString, Cause);
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.State().AddIndex(QStringLiteral("logs"), 1, 0);
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    const QString Health = QStringLiteral("/_cluster/health");
    // Captures by reference, so the change to Skip further down takes effect when the faults are
    // added a second time.
    auto AddFaults = [&]
    {
      if (Skip > 0)
      {
        // A Delay fault with no delay set serves as a placeholder: it uses up the first Skip
        // health requests, which are answered normally, and the real fault meets the one after
        // them.
        TTestFault Pass;
        Pass.Kind = TTestFault::TKind::Delay;
        Pass.Count = Skip;
        Pass.PathPrefix = Health;
        Cluster.AddFault(Pass);
      }
      if (Fault == 0)
        Cluster.FailNext(1, 503, Health);
      else if (Fault == 1)
        Cluster.TruncateNext(1, Health);
      else // the client tries a reused connection that died once more
        Cluster.DropNext(2, Health);
    };
    const QString Expected = QStringLiteral("Could not read the health of cluster corvantis-test at ") +
                             Cluster.BaseURL() + QStringLiteral(": ");

    // At opening: no window, the reason in an error message and in the log.
    AddFaults();
    QVERIFY(!OpenHealth(Main.get(), ClusterNode(Main.get(), 0)));
    QVERIFY(HealthWindows(Main.get()).isEmpty());
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages.front().Text.startsWith(Expected), qPrintable(Dialogs.Messages.front().Text));
    // An empty Cause is contained in any text, so the truncated and dropped rows check just the
    // beginning of the message.
    QVERIFY2(Dialogs.Messages.front().Text.contains(Cause), qPrintable(Dialogs.Messages.front().Text));
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(LogLinesWith(Main.get(), Expected).size(), 1);
    // Removes faults that were not used up, so the window can open normally in the second half.
    Cluster.ClearFaults();

    // At refresh: the message, and the tables as they were.
    Dialogs.Messages.clear();
    TfmClusterHealthDetail* Window = OpenHealth(Main.get(), ClusterNode(Main.get(), 0));
    QVERIFY(Window);
    // The address of the source is compared later as well as the rows, so a failed refresh that
    // swapped in a new source with equal content would be noticed.
    const auto* Before = DataSource(IndexView(Window));
    const QStringList Rows = TableRows(IndexView(Window));
    const QStringList Figures = ClusterRows(Window);
    // Changes the server's answer, so a refresh that wrongly went through would show up as an
    // extra row.
    Cluster.State().AddIndex(QStringLiteral("added"), 1, 0);
    // A refresh sends one health request, not two. With Skip still at 1 the placeholder would take
    // it and the fault would not be met.
    Skip = 0;
    AddFaults();
    Control<QAction>(Window, "ppmiRefresh")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY2(Dialogs.Messages.front().Text.startsWith(Expected), qPrintable(Dialogs.Messages.front().Text));
    QCOMPARE(DataSource(IndexView(Window)), Before);
    QCOMPARE(TableRows(IndexView(Window)), Rows);
    QCOMPARE(TableRows(ShardView(Window)).size(), 1);
    QCOMPARE(ClusterRows(Window), Figures);
    QVERIFY(Window->isVisible());
  }
};

// The class uses Q_OBJECT inside a .cpp file, so the .moc file has to be included here, after the
// class definition.
QTEST_MAIN(TClusterHealthTest)
#include "test_clusterhealth.moc"
