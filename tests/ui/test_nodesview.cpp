// The nodes window against the test cluster: the requests of each major
// version, statistics fetched by node id (two nodes may share a name, and the
// server reads the segment as a node filter), the grids and their formats,
// clicking and refreshing, failures while opening and refreshing, and the
// main window's "Nodes" button.

#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "TestCluster.h"
#include "cluster/ClusterInfo.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "ui/main/CorvantisMain.h"
#include "ui/tools/NodesView.h"
#include "ui/main/PropertyGrid.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace
{
// A window opened as the main window opens it (its constructor loads), or
// nullptr when opening failed; the failure's message goes to AError.
TfmNodesView* Open(const TClusterInfo& AInfo, QString* AError = nullptr)
{
  // The window's constructor sends its requests at once and throws when one fails, so a failed
  // opening arrives here as an exception and not as a null pointer from new.
  try
  {
    // The window has no parent, so the caller owns it. If the constructor throws, the new
    // expression releases the memory itself and the handler below has nothing to free.
    auto* Window = new TfmNodesView(nullptr, AInfo, AInfo.VersionInfo()->MajorVersion());
    Window->show();
    return Window;
  }
  catch (const std::exception& E)
  {
    // AError may be null: tests that expect the opening to succeed leave it out and only check the
    // returned pointer.
    if (AError)
      *AError = ExceptionMessage(E);
    return nullptr;
  }
}

// Closes and frees a window at the end of a test, whatever happened.
struct TWindowGuard
{
  // A QPointer turns null when its window is destroyed elsewhere, so the delete below then acts on
  // a null pointer and does nothing. A plain pointer would be deleted twice.
  QPointer<TfmNodesView> Window;
  ~TWindowGuard() { delete Window.data(); }
};

// Searches the application's top-level widgets, hidden ones included, so a window left behind by a
// failed opening is found even if it was never shown.
QList<TfmNodesView*> OpenNodesWindows()
{
  QList<TfmNodesView*> Result;
  for (QWidget* Widget : QApplication::topLevelWidgets())
  {
    if (auto* View = qobject_cast<TfmNodesView*>(Widget))
      Result.append(View);
  }
  return Result;
}

QTreeWidget* Grid(QWidget* AWindow, const char* AName)
{
  return Control<QTreeWidget>(AWindow, AName);
}

// The hosts in the order of the list, from column 0. Duplicates are kept, which matters because
// two of the test nodes share a host.
QStringList Hosts(QWidget* AWindow)
{
  QStringList Result;
  QTreeWidget* Tree = Grid(AWindow, "tvNodes");
  for (int I = 0; I < Tree->topLevelItemCount(); ++I)
    Result.append(Tree->topLevelItem(I)->text(0));
  return Result;
}

// The grid's rows as "caption=value" lines, the category row as "[caption]".
QStringList Rows(QTreeWidget* AGrid)
{
  QStringList Result;
  for (int I = 0; I < AGrid->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = AGrid->topLevelItem(I);
    // A category row is told apart by its role, not by an empty value: a property such as "HTTP
    // Address=" may have no value either and must still come out with its equals sign.
    if (Row->data(0, PropertyGrid::CategoryRole).toBool())
      Result.append(QLatin1Char('[') + Row->text(0) + QLatin1Char(']'));
    else
      Result.append(Row->text(0) + QLatin1Char('=') + Row->text(1));
  }
  return Result;
}

// The paths and queries of the requests received, as "/path?query".
QStringList Requests(const TTestCluster& ACluster)
{
  // The question mark is added only where there is a query, so a bare request reads "/_nodes". The
  // list keeps the order of arrival, and comparing it whole also catches a request too many.
  QStringList Result;
  for (const TRecordedRequest& Request : ACluster.Requests())
    Result.append(Request.Path + (Request.Query.isEmpty() ? QString() : QLatin1Char('?') + Request.Query));
  return Result;
}

// Sends a real mouse click to the middle of the row, so the window reacts through its own signals
// as it does for a user. AIndex must be an existing row, since the item is used unchecked. The
// calls with a model index further down go to another overload, for the main window's tree.
void ClickNode(QWidget* AWindow, int AIndex)
{
  QTreeWidget* Tree = Grid(AWindow, "tvNodes");
  QTreeWidgetItem* Item = Tree->topLevelItem(AIndex);
  QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(Item).center());
}

// Two nodes named alike on one host, and a third; each with figures of its own.
void AddNodes(TTestCluster& ACluster, const QString& AFirstName = QStringLiteral("twin"))
{
  TTestClusterState& State = ACluster.State();
  // A test cluster starts with a node of its own; it is removed so that the three below are the
  // whole list and the first of them is the one the window selects.
  State.Nodes.clear();
  TTestNode First;
  First.Id = QStringLiteral("aaaa1111");
  First.Name = AFirstName;
  First.Host = QStringLiteral("host-a");
  First.Roles = {QStringLiteral("data")};
  // 1024 * 1024 * 1024 bytes, shown as "1,073,741,824 Bytes". The three nodes have different
  // totals, so this one figure tells whose statistics a grid is showing.
  First.FsTotalBytes = 1073741824;
  First.LoadAverage = 0.5;
  First.OsName = QStringLiteral("Linux-A");
  State.AddNode(First);
  TTestNode Second;
  Second.Id = QStringLiteral("bbbb2222");
  Second.Name = QStringLiteral("twin");
  Second.Host = QStringLiteral("host-a");
  Second.FsTotalBytes = 2000;
  Second.LoadAverage = 7;
  Second.OsName = QStringLiteral("Linux-B");
  // Larger than 2,147,483,647, the most a signed 32-bit integer holds, so a value narrowed on its
  // way to the grid would show up as a different number.
  Second.TotalIndexingBufferBytes = 12345678901;
  State.AddNode(Second);
  TTestNode Third;
  Third.Id = QStringLiteral("cccc3333");
  Third.Name = QStringLiteral("node-2");
  Third.Host = QStringLiteral("host-c");
  Third.FsTotalBytes = 3000;
  State.AddNode(Third);
}

// A version 7 cluster with the nodes of AddNodes, and a window opened on it.
struct TOpenedOnNodes
{
  // The order of these two members matters: they are destroyed in reverse, so the window goes
  // while the cluster it talks to still exists.
  TTestCluster Cluster{7};
  TWindowGuard Guard;
  TOpenedOnNodes()
  {
    Cluster.Start();
    AddNodes(Cluster);
    // The constructor cannot report a failure to the test, so Guard.Window is simply null then.
    // Each test using this struct has to check it first.
    Guard.Window = Open(*ClusterInfoFor(Cluster));
  }
};

} // namespace

// Qt Test calls the private slots in the order of their declaration. init and cleanup surround
// each test and each data row, and a function ending in "_data" supplies the rows for the test of
// the same name.
class TNodesViewTest : public QObject
{
  Q_OBJECT

private:
  // Held by the test object, so it is destroyed only after cleanupTestCase has closed the log.
  std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
  void initTestCase()
  {
    FSettings = std::make_unique<TSettingsSandbox>();
    TEndpointClient::SetConnectTimeout(5000);
    QLocale::setDefault(QLocale::c());
  }

  void init()
  {
    // The default locale is shared by the whole process, and
    // PercentRowsUseTheUsersDecimalSeparator changes it without putting it back. Without this line
    // the tests after it would compare German texts.
    QLocale::setDefault(QLocale::c());
    TClusterRequest::ResetPlainHttpWarnings();
  }

  void cleanup()
  {
    // Catches the windows no guard holds, such as those opened by the main window's button. A
    // failed QVERIFY or QCOMPARE returns from the test at once, so freeing them at the end of a
    // test body would not be enough. Guarded windows are already gone here, as the guards are
    // locals of the test.
    for (TfmNodesView* View : OpenNodesWindows())
      delete View;
  }

  void cleanupTestCase() { TFileLogger::CloseLog(); }

  // ---- requests -------------------------------------------------------------

  void RequestsNodesThenStatsOfTheFirstNodeById_data()
  {
    // The statistics query depends on the major version: the rows for 1 and 2 expect an extra
    // "detail" flag, those from 5 on only "pretty=true".
    QTest::addColumn<int>("Major");
    QTest::addColumn<QString>("Query");
    QTest::newRow("1") << 1 << QStringLiteral("pretty=true&detail");
    QTest::newRow("2") << 2 << QStringLiteral("pretty=true&detail");
    QTest::newRow("5") << 5 << QStringLiteral("pretty=true");
    QTest::newRow("6") << 6 << QStringLiteral("pretty=true");
    QTest::newRow("7") << 7 << QStringLiteral("pretty=true");
    QTest::newRow("8") << 8 << QStringLiteral("pretty=true");
  }

  void RequestsNodesThenStatsOfTheFirstNodeById()
  {
    QFETCH(int, Major);
    QFETCH(QString, Query);
    TTestCluster Cluster(Major);
    Cluster.Start();
    AddNodes(Cluster);
    // Building the cluster info sends nothing to the cluster: the comparison below expects only
    // the window's two requests, without any being cleared first.
    auto Info = ClusterInfoFor(Cluster);
    // The guard is declared last and so destroyed first, before the info and the cluster the
    // window was opened with.
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);

    // The first node's name is shared with the second: only its id names it alone.
    QCOMPARE(Requests(Cluster),
             (QStringList{QStringLiteral("/_nodes"), QStringLiteral("/_nodes/aaaa1111/stats?") + Query}));
    QCOMPARE(Hosts(Guard.Window), (QStringList{QStringLiteral("host-a"), QStringLiteral("host-a"),
                                               QStringLiteral("host-c")}));
    // Opening selects the first row by itself, without a click, and it is that row's statistics
    // that were requested.
    QTreeWidget* Tree = Grid(Guard.Window, "tvNodes");
    QCOMPARE(Tree->selectedItems().size(), 1);
    QCOMPARE(Tree->selectedItems().front(), Tree->topLevelItem(0));
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("aaaa1111"));
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")),
             QStringLiteral("1,073,741,824 Bytes"));
    // The statistics for the other page are loaded already, yet the node's own page stays in
    // front.
    QCOMPARE(Control<QTabWidget>(Guard.Window, "pcNodeDetail")->currentWidget()->objectName(),
             QStringLiteral("tsNodeDetail"));
  }

  // The statistics segment is a node filter on the server: whatever the first
  // node is called, the figures shown are its own, never another node's.
  void StatisticsBelongToTheFirstNodeWhateverItsName_data()
  {
    // Each name would go wrong as a path segment. As node filters, "twin" matches two nodes,
    // "_master" the elected master, "*" every node, and "node-2,twin" is a list naming other nodes
    // as well; "a b/c" would break the path itself.
    QTest::addColumn<QString>("Name");
    QTest::newRow("shared name") << QStringLiteral("twin");
    QTest::newRow("filter word") << QStringLiteral("_master");
    QTest::newRow("wildcard") << QStringLiteral("*");
    QTest::newRow("list") << QStringLiteral("node-2,twin");
    QTest::newRow("blank and slash") << QStringLiteral("a b/c");
  }

  void StatisticsBelongToTheFirstNodeWhateverItsName()
  {
    QFETCH(QString, Name);
    TTestCluster Cluster(7);
    Cluster.Start();
    AddNodes(Cluster, Name);
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    // The name is shown exactly as the server gave it, special characters included; it just never
    // becomes part of the address.
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Name")), Name);
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")),
             QStringLiteral("1,073,741,824 Bytes"));
    // 0.5 belongs to the first node, while the second has 7, so a mixed-up answer could not pass
    // here.
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("Load Average")), QStringLiteral("0.50"));
    QCOMPARE(Cluster.LastRequest()->Path, QStringLiteral("/_nodes/aaaa1111/stats"));
  }

  // An id is percent-encoded as one path segment.
  void NodeIdIsEncodedAsOneSegment()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    AddNodes(Cluster);
    // The id has to change before the window opens, since the constructor reads it. The slash must
    // become %2F and the blank %20; a bare slash would make two segments out of one id.
    Cluster.State().Nodes.front().Id = QStringLiteral("id/with space");
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    QCOMPARE(Cluster.LastRequest()->Path, QStringLiteral("/_nodes/id%2Fwith%20space/stats"));
    // Status 200 and the first node's figures show that the server decoded the segment back to the
    // same id.
    QCOMPARE(Cluster.LastRequest()->Status, 200);
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")),
             QStringLiteral("1,073,741,824 Bytes"));
  }

  // A statistics answer that holds no record of the node asked for (here
  // the server split an id with a comma into two filters and answered for
  // another node) leaves the page "Machine" empty: the figures it showed
  // before belong to another node.
  void StatisticsWithoutTheNodeLeaveAnEmptyMachinePage()
  {
    TOpenedOnNodes Opened;
    TTestCluster& Cluster = Opened.Cluster;
    TWindowGuard& Guard = Opened.Guard;
    QVERIFY(Guard.Window);
    // Makes sure there are figures to lose; otherwise the empty grids at the end would prove
    // nothing.
    QVERIFY(!Rows(Grid(Guard.Window, "vgFileSystem")).isEmpty());

    // As a filter list this reads "x" and "cccc3333". No node is called "x", but the third node
    // has the other id, so the answer is successful and holds a record, only not one under the id
    // that was asked for.
    Cluster.State().Nodes.front().Id = QStringLiteral("x,cccc3333");
    Control<QAction>(Guard.Window, "ppmiRefresh")->trigger();
    // The detail page comes from the list request, so it already shows the new id although the
    // statistics did not fit.
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("x,cccc3333"));
    // The three grids are joined into one list, so a single row left in any of them, a category
    // row included, fails the comparison.
    QCOMPARE(Rows(Grid(Guard.Window, "vgFileSystem")) + Rows(Grid(Guard.Window, "vgOS")) +
                 Rows(Grid(Guard.Window, "vgJVM")),
             QStringList());
  }

  void RequestsCarryTheClustersOwnCredentials()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    // Security is switched on before the window opens, so both of its requests have to carry the
    // name and password given to the cluster info.
    Cluster.EnableSecurity(QStringLiteral("elastic"), QStringLiteral("s3cret"));
    auto Info = ClusterInfoFor(Cluster, QStringLiteral("elastic"), QStringLiteral("s3cret"));
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    const std::vector<TRecordedRequest> Seen = Cluster.Requests();
    // The count is checked before the loop, because a loop over no requests would pass without
    // checking anything.
    QCOMPARE(Seen.size(), size_t(2));
    for (const TRecordedRequest& Request : Seen)
    {
      QCOMPARE(Request.UserName, QStringLiteral("elastic"));
      QCOMPARE(Request.Status, 200);
    }
  }

  // ---- grids ----------------------------------------------------------------

  void GridsShowTheFiguresInTheirFormats_data()
  {
    QTest::addColumn<int>("Major");
    QTest::newRow("2") << 2;
    QTest::newRow("7") << 7;
  }

  void GridsShowTheFiguresInTheirFormats()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    Cluster.Start();
    AddNodes(Cluster);
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    const QString Version = Cluster.State().EffectiveVersionNumber();
    // Separates the two shapes of answer used here. For 2 the grid shows an HTTP address and a
    // short build hash, but 0 for the buffer and "[]" for the roles; for 7 the address is blank
    // and the other three are filled. The configuration path has a limit of its own at 6.
    const bool Modern = Major >= 5;

    // The whole grid is compared, so the order of the rows counts too. The category row carries
    // the host of the node.
    QCOMPARE(Rows(Grid(Guard.Window, "vgNodeDetial")),
             (QStringList{QStringLiteral("[host-a]"),
                          QStringLiteral("Node ID=aaaa1111"),
                          QStringLiteral("Name=twin"),
                          QStringLiteral("Transport Address=127.0.0.1:9300"),
                          QStringLiteral("IP Address=127.0.0.1"),
                          Modern ? QStringLiteral("HTTP Address=") : QStringLiteral("HTTP Address=127.0.0.1:9200"),
                          QStringLiteral("Version=") + Version,
                          Modern ? QStringLiteral("Build=0123456789abcdef0123456789abcdef01234567")
                                 : QStringLiteral("Build=0123456"),
                          Modern ? QStringLiteral("Total Indexing Buffer=107374182")
                                 : QStringLiteral("Total Indexing Buffer=0"),
                          Modern ? QStringLiteral("Roles=[\"data\"]") : QStringLiteral("Roles=[]"),
                          QStringLiteral("Home Path=/usr/share/elasticsearch"),
                          // From 6 on no node reports its configuration path.
                          Major >= 6 ? QStringLiteral("Config Path=Default. OS Dependent")
                                     : QStringLiteral("Config Path=/usr/share/elasticsearch/config"),
                          QStringLiteral("Data Path=/usr/share/elasticsearch/data"),
                          QStringLiteral("Log Path=/usr/share/elasticsearch/logs")}));
    const QTreeWidgetItem* Buffer =
        PropertyRow(Grid(Guard.Window, "vgNodeDetial"), QStringLiteral("Total Indexing Buffer"));
    // The text alone cannot show how the number is stored, so the type of the value behind it is
    // checked: it has to be a 64-bit integer.
    QCOMPARE(Buffer->data(1, PropertyGrid::ValueRole).typeId(), QMetaType::LongLong);

    // The expected text is built from the same instant in UTC with the C locale's short format,
    // the locale init has set as default.
    const QDateTime FsTime = QDateTime::fromMSecsSinceEpoch(1733000500002, Qt::UTC);
    QCOMPARE(Rows(Grid(Guard.Window, "vgFileSystem")),
             (QStringList{QStringLiteral("[File System]"),
                          QStringLiteral("Timestamp=") + QLocale::c().toString(FsTime, QLocale::ShortFormat),
                          QStringLiteral("Total Bytes=1,073,741,824 Bytes"),
                          QStringLiteral("Available Bytes=55,000,000,000 Bytes"),
                          QStringLiteral("Free Bytes=60,000,000,000 Bytes")}));
    // The UTC value as the document gave it, not moved to local time.
    const QDateTime Shown = PropertyRow(Grid(Guard.Window, "vgFileSystem"), QStringLiteral("Timestamp"))
                                ->data(1, PropertyGrid::ValueRole)
                                .toDateTime();
    // Comparing two QDateTime values compares the instants only, so a value converted to local
    // time would still be equal. The time specification therefore needs the separate check below.
    QCOMPARE(Shown, FsTime);
    QCOMPARE(Shown.timeSpec(), Qt::UTC);

    QCOMPARE(Rows(Grid(Guard.Window, "vgOS")),
             (QStringList{QStringLiteral("[Operating System]"), QStringLiteral("Name=Linux-A"),
                          QStringLiteral("Architecture=amd64"), QStringLiteral("Version=6.1.0-18-amd64"),
                          QStringLiteral("Available Processors=4"), QStringLiteral("Allocated Processors=4"),
                          QStringLiteral("CPU %=3.00%"), QStringLiteral("Load Average=0.50")}));

    const QDateTime Start = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    QCOMPARE(Rows(Grid(Guard.Window, "vgJVM")),
             (QStringList{QStringLiteral("[JVM Info]"), QStringLiteral("Process ID=4242"),
                          QStringLiteral("Start Time=") + QLocale::c().toString(Start, QLocale::ShortFormat),
                          QStringLiteral("Version=17.0.9"), QStringLiteral("VM Name=OpenJDK 64-Bit Server VM"),
                          QStringLiteral("VM Version=17.0.9+9"), QStringLiteral("Vendor=Eclipse Adoptium"),
                          QStringLiteral("Initial Heap Mem=1,073,741,824 Bytes"),
                          QStringLiteral("Max Heap Mem=1,073,741,824 Bytes"),
                          QStringLiteral("Initial Non Heap Mem=7,667,712 Bytes"),
                          QStringLiteral("Max Non Heap Mem=0 Bytes"),
                          QStringLiteral("Max Direct Mem=1,073,741,824 Bytes")}));
    // All four grids are for reading only: no click or key may start an editor in them.
    for (const char* Name : {"vgNodeDetial", "vgFileSystem", "vgOS", "vgJVM"})
      QCOMPARE(Grid(Guard.Window, Name)->editTriggers(), QAbstractItemView::NoEditTriggers);
  }

  // Every caption ("Available Processors") and every figure of both pages
  // whole at the window's first size, a terabyte disk included.
  void GridsAreReadableAtTheFirstSize()
  {
    TTestCluster Cluster(8);
    Cluster.Start();
    AddNodes(Cluster);
    // Shown as "4,000,000,000,000 Bytes", which is noticeably wider than the usual figure. It must
    // be set before opening, because the window loads its figures in the constructor.
    Cluster.State().Nodes.front().FsTotalBytes = 4000000000000;
    TWindowGuard Guard{Open(*ClusterInfoFor(Cluster))};
    QVERIFY(Guard.Window);
    // Sizes and column widths are only meaningful once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(Guard.Window.data()));
    auto* Pages = Guard.Window->findChild<QTabWidget*>(QStringLiteral("pcNodeDetail"));
    // Pairs of tab index and grid: the first page holds one grid, the second three. The page is
    // brought to the front before its grid is measured, since widgets on a hidden page need not be
    // laid out yet.
    const std::pair<int, const char*> Grids[] = {{0, "vgNodeDetial"}, {1, "vgFileSystem"}, {1, "vgOS"}, {1, "vgJVM"}};
    for (const auto& [Page, Name] : Grids)
    {
      ClickTab(Pages, Page);
      QTreeWidget* View = Grid(Guard.Window, Name);
      // An empty grid has no cells to cut and would pass the checks below, so there must be at
      // least one row besides the category.
      QVERIFY(View->topLevelItemCount() > 1);
      QVERIFY2(CutCells(View, View->header(), 0).isEmpty(), Name);
      QVERIFY2(CutCells(View, View->header(), 1).isEmpty(), Name);
      QVERIFY2(!ScrollsSideways(View), Name);
    }
  }

  // Decimals follow the user's notation, digit groups of byte counts do not.
  void PercentRowsUseTheUsersDecimalSeparator()
  {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TTestCluster Cluster(7);
    Cluster.Start();
    AddNodes(Cluster);
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    // A load average is a load, not a share: no "%".
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("Load Average")), QStringLiteral("0,50"));
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("CPU %")), QStringLiteral("3,00%"));
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")),
             QStringLiteral("1,073,741,824 Bytes"));
  }

  // ---- clicking and refreshing ----------------------------------------------

  // Both pages follow the node the user is on, by mouse and by key; each
  // shows that node's own figures.
  void BothPagesFollowTheChosenNode()
  {
    TOpenedOnNodes Opened;
    TTestCluster& Cluster = Opened.Cluster;
    TWindowGuard& Guard = Opened.Guard;
    QVERIFY(Guard.Window);
    // Drops the two requests of the opening, so that the list below holds only what the click
    // caused.
    Cluster.ClearRequests();

    ClickNode(Guard.Window, 1);
    // One request only: the list is not fetched again, so the detail page is filled from the
    // answer already at hand and only the statistics are new.
    QCOMPARE(Requests(Cluster), QStringList{QStringLiteral("/_nodes/bbbb2222/stats?pretty=true")});
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("bbbb2222"));
    // A buffer above 2 GB is kept whole.
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Total Indexing Buffer")),
             QStringLiteral("12345678901"));
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")), QStringLiteral("2,000 Bytes"));
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("Name")), QStringLiteral("Linux-B"));
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("Load Average")), QStringLiteral("7.00"));

    QTreeWidget* Tree = Grid(Guard.Window, "tvNodes");
    // The click left the list on the second row, so Down leads to the third and Home back to the
    // first. Each step must refill both pages just as a click does.
    QTest::keyClick(Tree, Qt::Key_Down);
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("cccc3333"));
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")), QStringLiteral("3,000 Bytes"));
    QTest::keyClick(Tree, Qt::Key_Home);
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("aaaa1111"));
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")),
             QStringLiteral("1,073,741,824 Bytes"));
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("Name")), QStringLiteral("Linux-A"));
    QCOMPARE(Tree->selectedItems(), QList<QTreeWidgetItem*>{Tree->topLevelItem(0)});

    // Taking the selection away (Ctrl+click) leaves no node chosen; the
    // grids keep what they showed and nothing is asked.
    const QStringList Detail = Rows(Grid(Guard.Window, "vgNodeDetial"));
    // Counted after the key presses, so any request sent for the deselection would raise the
    // number.
    const int Sent = Cluster.RequestCount();
    // Row 0 is selected at this point, so a click with Ctrl held takes the selection away instead
    // of setting it.
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Tree->visualItemRect(Tree->topLevelItem(0)).center());
    // Qt keeps the current item and the selection apart, so both are checked to be gone.
    QVERIFY(!Tree->currentItem());
    QVERIFY(Tree->selectedItems().isEmpty());
    QCOMPARE(Rows(Grid(Guard.Window, "vgNodeDetial")), Detail);
    QCOMPARE(Cluster.RequestCount(), Sent);
  }

  // A node whose statistics cannot be read is reported, and the page
  // "Machine" does not go on showing the node chosen before.
  void FailedStatisticsOfAChosenNodeLeaveNoOtherNodesFigures()
  {
    TOpenedOnNodes Opened;
    TTestCluster& Cluster = Opened.Cluster;
    TWindowGuard& Guard = Opened.Guard;
    QVERIFY(Guard.Window);
    // Created before the click so that the error message ends up in Messages, and after the
    // opening so that only this failure is counted.
    TTestDialogs Dialogs;
    // Only one request to this path fails; the second node's statistics are exactly what the click
    // asks for.
    Cluster.FailNext(1, 500, QStringLiteral("/_nodes/bbbb2222/stats"));
    ClickNode(Guard.Window, 1);
    QCOMPARE(Dialogs.Messages.size(), 1);
    // The detail page needs no request and moves on to the clicked node even though its statistics
    // failed. Old figures beside it would look like that node's own, hence the empty grids.
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("bbbb2222"));
    QCOMPARE(Rows(Grid(Guard.Window, "vgFileSystem")) + Rows(Grid(Guard.Window, "vgOS")) +
                 Rows(Grid(Guard.Window, "vgJVM")),
             QStringList());
  }

  void RefreshRebuildsTheListAndReloadsTheFirstNodesStatistics()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    AddNodes(Cluster);
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    // Moves off the first row, so that the return to it after the refresh is visible.
    ClickNode(Guard.Window, 2);

    Cluster.ClearRequests();
    // The first node leaves the cluster and "bbbb2222" becomes the new first one. The refresh must
    // take the id from the new list: asking for "aaaa1111" again would mean that the old list was
    // still in use.
    Cluster.State().Nodes.erase(Cluster.State().Nodes.begin());
    // The action has to be in the list's context menu for a user to reach it; the test then
    // triggers it without opening the menu.
    QVERIFY(Control<QMenu>(Guard.Window, "ppmNodes")->actions().contains(Control<QAction>(Guard.Window, "ppmiRefresh")));
    Control<QAction>(Guard.Window, "ppmiRefresh")->trigger();
    QCOMPARE(Requests(Cluster), (QStringList{QStringLiteral("/_nodes"),
                                             QStringLiteral("/_nodes/bbbb2222/stats?pretty=true")}));
    QCOMPARE(Hosts(Guard.Window), (QStringList{QStringLiteral("host-a"), QStringLiteral("host-c")}));
    QCOMPARE(Grid(Guard.Window, "tvNodes")->selectedItems().front(), Grid(Guard.Window, "tvNodes")->topLevelItem(0));
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("bbbb2222"));
    QCOMPARE(PropertyValue(Guard.Window, "vgFileSystem", QStringLiteral("Total Bytes")), QStringLiteral("2,000 Bytes"));
    QCOMPARE(PropertyValue(Guard.Window, "vgOS", QStringLiteral("Name")), QStringLiteral("Linux-B"));

    // An answer without nodes empties the list; the grids keep what they showed.
    const QStringList Detail = Rows(Grid(Guard.Window, "vgNodeDetial"));
    const QStringList Fs = Rows(Grid(Guard.Window, "vgFileSystem"));
    // With no first node there is no id to ask statistics for. This differs from an answer lacking
    // the chosen node's record, which does empty the page.
    Cluster.State().Nodes.clear();
    Control<QAction>(Guard.Window, "ppmiRefresh")->trigger();
    QCOMPARE(Grid(Guard.Window, "tvNodes")->topLevelItemCount(), 0);
    QCOMPARE(Rows(Grid(Guard.Window, "vgNodeDetial")), Detail);
    QCOMPARE(Rows(Grid(Guard.Window, "vgFileSystem")), Fs);
  }

  void ClusterWithoutNodesOpensWithEmptyGrids()
  {
    TTestCluster Cluster(6);
    Cluster.Start();
    Cluster.State().Nodes.clear();
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    // Without nodes the opening ends after the list request; no statistics request with an empty
    // id follows.
    QCOMPARE(Requests(Cluster), QStringList{QStringLiteral("/_nodes")});
    QCOMPARE(Grid(Guard.Window, "tvNodes")->topLevelItemCount(), 0);
    // Not even the category rows are there, since nothing has ever been shown in this window.
    for (const char* Name : {"vgNodeDetial", "vgFileSystem", "vgOS", "vgJVM"})
      QCOMPARE(Grid(Guard.Window, Name)->topLevelItemCount(), 0);
  }

  // ---- failures -------------------------------------------------------------

  void FailureWhileOpeningLeavesNoWindow_data()
  {
    // An empty FailingPath means that no request is made to fail, and an empty Message that the
    // end of the error text is not checked.
    QTest::addColumn<QString>("FailingPath");
    QTest::addColumn<QString>("NodeVersion");
    QTest::addColumn<QString>("Message");
    QTest::newRow("nodes request") << QStringLiteral("/_nodes") << QString() << QString();
    QTest::newRow("statistics request") << QStringLiteral("/_nodes/aaaa1111") << QString() << QString();
    // Both requests are left to succeed here, so the error comes from reading the answer: "7" has
    // no dot to split a major version from.
    QTest::newRow("node version without a dot") << QString() << QStringLiteral("7") << QStringLiteral("Invalid version: 0");
  }

  void FailureWhileOpeningLeavesNoWindow()
  {
    QFETCH(QString, FailingPath);
    QFETCH(QString, NodeVersion);
    QFETCH(QString, Message);
    TTestCluster Cluster(7);
    Cluster.Start();
    AddNodes(Cluster);
    Cluster.State().Nodes.front().Version = NodeVersion;
    if (!FailingPath.isEmpty())
      Cluster.FailNext(1, 500, FailingPath);
    // The failure set above is still waiting when the window opens, because building the info
    // sends no request that could use it up.
    auto Info = ClusterInfoFor(Cluster);
    QString Error;
    // Should a window come back after all, the test ends here and cleanup frees it.
    QVERIFY(Open(*Info, &Error) == nullptr);
    QVERIFY(!Error.isEmpty());
    // What failed, on which cluster, and why.
    QVERIFY2(Error.startsWith(QStringLiteral("Could not read the ")), qPrintable(Error));
    QVERIFY2(Error.contains(QStringLiteral(" of cluster corvantis-test at ") + Cluster.BaseURL() + QStringLiteral(": ")),
             qPrintable(Error));
    if (!Message.isEmpty())
      QVERIFY2(Error.endsWith(Message), qPrintable(Error));
    // An exception in the constructor must not leave a half-built window among the application's
    // top-level widgets.
    QVERIFY(OpenNodesWindows().isEmpty());
  }

  void FailedRefreshIsReportedAndKeepsTheWindow()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    AddNodes(Cluster);
    auto Info = ClusterInfoFor(Cluster);
    TWindowGuard Guard{Open(*Info)};
    QVERIFY(Guard.Window);
    ClickNode(Guard.Window, 2);
    // Taken with the third node chosen, so a refresh that went back to the first row despite the
    // failure would change them.
    const QStringList Detail = Rows(Grid(Guard.Window, "vgNodeDetial"));
    const QStringList Fs = Rows(Grid(Guard.Window, "vgFileSystem"));

    TTestDialogs Dialogs;
    // The list request comes first in a refresh. When it fails, nothing has been rebuilt yet, so
    // the three hosts and both pages must stay as they were.
    Cluster.FailNext(1, 503, QStringLiteral("/_nodes"));
    Control<QAction>(Guard.Window, "ppmiRefresh")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    // The pointer is tested before it is used, as it would be null if the refresh had destroyed
    // the window.
    QVERIFY(Guard.Window && Guard.Window->isVisible());
    QCOMPARE(Hosts(Guard.Window).size(), 3);
    QCOMPARE(Rows(Grid(Guard.Window, "vgNodeDetial")), Detail);
    QCOMPARE(Rows(Grid(Guard.Window, "vgFileSystem")), Fs);

    // A failed statistics request comes after the list and the node detail
    // were rebuilt; the page "Machine" then shows no figures rather than
    // those of the node chosen before.
    Cluster.State().Nodes.erase(Cluster.State().Nodes.begin());
    // With the first node removed, the refresh reads a list of two and then asks for the
    // statistics of "bbbb2222". The path given here does not match the list request, so only the
    // second step fails.
    Cluster.FailNext(1, 500, QStringLiteral("/_nodes/bbbb2222"));
    Control<QAction>(Guard.Window, "ppmiRefresh")->trigger();
    // The messages add up: one from the refresh before and one from this one.
    QCOMPARE(Dialogs.Messages.size(), 2);
    QCOMPARE(Hosts(Guard.Window).size(), 2);
    QCOMPARE(PropertyValue(Guard.Window, "vgNodeDetial", QStringLiteral("Node ID")), QStringLiteral("bbbb2222"));
    QCOMPARE(Rows(Grid(Guard.Window, "vgFileSystem")), QStringList());
  }

  // ---- closing --------------------------------------------------------------

  void EveryWayOfClosingFreesTheWindow()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    auto Info = ClusterInfoFor(Cluster);
    // Plain QPointers instead of guards, since the test is about the windows freeing themselves. A
    // pointer turning null is the proof.
    QPointer<TfmNodesView> ByButton = Open(*Info);
    QPointer<TfmNodesView> ByTitleBar = Open(*Info);
    QVERIFY(ByButton && ByTitleBar);
    QCOMPARE(ByButton->windowTitle(), QStringLiteral("Nodes"));
    QTest::mouseClick(Control<QPushButton>(ByButton, "btnClose"), Qt::LeftButton);
    // The window need not be gone when the click returns; its deletion can wait for the event
    // loop. qWaitFor keeps handling events until the pointer is null or the time is up.
    QVERIFY(QTest::qWaitFor([&] { return ByButton.isNull(); }));
    // Closing one window must leave the other one alone.
    QVERIFY(ByTitleBar);
    ByTitleBar->close();
    QVERIFY(QTest::qWaitFor([&] { return ByTitleBar.isNull(); }));
  }

  // ---- the main window's "Nodes" button -------------------------------------

  void NodesButtonWantsASelectedNode()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    QAction* btnNodes = Control<QAction>(Main.get(), "btnNodes");
    // The button is enabled although nothing is selected; the selection is checked only when it is
    // used, and answered with a message.
    QVERIFY(btnNodes->isEnabled());
    // Connecting has sent requests of its own. They are dropped so that the count of 0 at the end
    // shows that the button gave up before asking the cluster anything.
    Cluster.ClearRequests();
    btnNodes->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a cluster")});
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QCOMPARE(Dialogs.Messages.front().Buttons, TMsgDlgButtons::mbOK);
    QVERIFY(OpenNodesWindows().isEmpty());
    QCOMPARE(Cluster.RequestCount(), 0);
  }

  // An index or alias node opens the window for its own cluster; every click
  // opens a window of its own.
  void NodesButtonOpensAWindowForTheSelectedNodesCluster()
  {
    // The clusters differ in major version on purpose of the check below: only version 2 gets
    // "&detail" in its statistics query, so a window opened with the other cluster's version would
    // be noticed.
    TTestCluster First(7);
    First.Start();
    TTestCluster Second(2);
    Second.Start();
    Second.State().AddIndex(QStringLiteral("logs"));
    Second.State().AddAlias(TTestAlias{QStringLiteral("recent"), QStringLiteral("logs")});
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, First.BaseURL());
    // The answer has to be queued before the action is triggered, because the connect dialog is
    // modal and trigger returns only after it has been closed.
    Dialogs.ModalAnswers.push_back(AnswerConnect(Second.BaseURL()));
    Control<QAction>(Main.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Main.get()), 2);
    const QModelIndex SecondNode = ClusterNode(Main.get(), 1);
    // The loop below takes the first two children, so both the index and the alias must be in the
    // tree by now.
    QVERIFY(ChildCount(SecondNode) >= 2);

    for (int I = 0; I < 2; ++I)
    {
      ClickNode(Main.get(), ChildAt(SecondNode, I)); // the index, then the alias
      // Cleared after the click, so that requests caused by selecting the tree node are not taken
      // for those of the button.
      Second.ClearRequests();
      First.ClearRequests();
      Control<QAction>(Main.get(), "btnNodes")->trigger();
      QCOMPARE(Requests(Second).first(), QStringLiteral("/_nodes"));
      QVERIFY(Requests(Second).last().endsWith(QStringLiteral("/stats?pretty=true&detail")));
      // The first cluster is connected as well, but must not be asked at all.
      QCOMPARE(First.RequestCount(), 0);
    }
    // The log shows the complete address, with the node's id in the path where its name might have
    // been expected.
    QVERIFY(WaitForLog(Main.get(), QStringLiteral(" DEBUG - Making Request: ") + Second.BaseURL() +
                                       QStringLiteral("/_nodes/") + Second.State().Nodes.front().Id +
                                       QStringLiteral("/stats?pretty=true&detail")));
    QCOMPARE(Dialogs.Messages.size(), 0);
    // Two clicks, two windows: the second click neither reuses nor replaces the window of the
    // first.
    const QList<TfmNodesView*> Windows = OpenNodesWindows();
    QCOMPARE(Windows.size(), 2);
    QVERIFY(Windows[0]->isVisible() && Windows[1]->isVisible());
    QVERIFY(!Windows[0]->isModal());

    // The windows hold copies of their own: they outlive the main window.
    Main.reset();
    // A refresh needs the address and version of the cluster again, which by now can only come
    // from what the window itself holds. Both windows are freed by cleanup.
    Control<QAction>(Windows[0], "ppmiRefresh")->trigger();
    QCOMPARE(Hosts(Windows[0]), QStringList{QStringLiteral("127.0.0.1")});
  }

  void NodesButtonReportsAFailedOpening()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TTestDialogs Dialogs;
    auto Main = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // This time the cluster's own node is selected, not an index or alias below it.
    ClickNode(Main.get(), ClusterNode(Main.get()));
    // Set only after connecting, so that no request of the connecting itself can use up the
    // failure.
    Cluster.FailNext(1, 500, QStringLiteral("/_nodes"));
    Control<QAction>(Main.get(), "btnNodes")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Messages.front().Type, TMsgDlgType::mtError);
    QVERIFY(OpenNodesWindows().isEmpty());
  }
};

// Supplies main with a QApplication, which the widgets need, and runs the class above. The include
// after it is required because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TNodesViewTest)
#include "test_nodesview.moc"
