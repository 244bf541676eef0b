// The main window against the test cluster: start-up, the cluster tree for
// every major version, refresh, further clusters with their own credentials,
// failures, the log page and its export, and the saved window size.

#include "UiTestHelper.h"

#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticIndex.h"
#include "ui/seams/ClusterRequest.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"
#include "ui/seams/WindowLink.h"

#include <QAction>
#include <QApplication>
#include <QScopeGuard>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <thread>

namespace
{
// Finds an action by its object name anywhere below the window. qFatal ends the whole test program
// when the name is unknown, so callers use the result without a null check.
QAction* Action(TfmMain* AWindow, const char* AName)
{
  auto* Result = AWindow->findChild<QAction*>(QString::fromLatin1(AName));
  if (!Result)
    qFatal("no action %s", AName);
  return Result;
}

// Gives the texts of the top-level nodes in tree order. Comparing the whole list also catches an
// extra or missing cluster node, which a look at the first node alone would not.
QStringList RootTexts(TfmMain* AWindow)
{
  QStringList Texts;
  for (int I = 0; I < ClusterCount(AWindow); ++I)
    Texts.append(NodeText(ClusterNode(AWindow, I)));
  return Texts;
}

// The users each request to the cluster authenticated as, in order.
QStringList UsersSeen(const TTestCluster& ACluster)
{
  // Repeats are kept, one entry per recorded request, so a caller can compare the result with a
  // list of RequestCount() copies of a single name.
  QStringList Users;
  for (const TRecordedRequest& Request : ACluster.Requests())
    Users.append(Request.UserName);
  return Users;
}

// Counts requests for exactly "/", the root document; list requests such as /_cat/indices do not
// count. The tests use it to tell a new connection, which reads the root document, from a mere
// reload, which does not.
int RootRequests(const TTestCluster& ACluster)
{
  int Count = 0;
  for (const TRecordedRequest& Request : ACluster.Requests())
    Count += Request.Path == QStringLiteral("/") ? 1 : 0;
  return Count;
}

// A small index set: names that sort differently by case, every health, a
// closed index, and aliases on several indices.
void FillCluster(TTestCluster& ACluster)
{
  // State is a reference, so the additions change what the cluster itself serves. The order of
  // adding differs from the order the tree must show: beta, Alpha, alpha, 10 goes in, and 10,
  // Alpha, alpha, beta is expected.
  TTestClusterState& State = ACluster.State();
  State.AddIndex(QStringLiteral("beta"));
  State.AddIndex(QStringLiteral("Alpha")).Health = QStringLiteral("yellow");
  State.AddIndex(QStringLiteral("alpha")).Health = QStringLiteral("red");
  State.AddIndex(QStringLiteral("10"));
  // Held by reference so that Open = false reaches the stored index; with a copy the cluster would
  // still serve it as open.
  TTestIndex& Closed = State.AddIndex(QStringLiteral("zz-closed"));
  Closed.Open = false;
  // An alias is added once per index it points to. The two a-alias entries, for beta and 10, must
  // become a single tree node with two indices.
  State.AddAlias(TTestAlias{QStringLiteral("b-alias"), QStringLiteral("alpha")});
  State.AddAlias(TTestAlias{QStringLiteral("a-alias"), QStringLiteral("beta")});
  State.AddAlias(TTestAlias{QStringLiteral("a-alias"), QStringLiteral("10")});
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. The class has no fields: a test builds its own cluster, dialogs and
// window as locals. The window is declared after the cluster and dialogs it works with, so it is
// destroyed before them.
class TMainWindowTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  // ---- start-up -------------------------------------------------------------

  void StartUpCancelShowsNothingAndSendsNothing()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TTestDialogs Dialogs;
    // The answer has to be queued before SelectBaseURL runs, since the dialog is opened and
    // answered inside that call.
    Dialogs.ModalAnswers.push_back(AnswerCancel());
    {
      // The window is destroyed at the end of this block, so the checks after it also cover what
      // its destruction might send or save.
      auto Window = NewMainWindow();
      QVERIFY(!SelectBaseURL(Window.get()));
      QVERIFY(Window->InitialURL().isEmpty());
      QVERIFY(!Window->isVisible());
    }
    QCOMPARE(Cluster.RequestCount(), 0);
    // A window that was never opened must not store a size, or the next start would restore one
    // nobody chose.
    QVERIFY(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("FormWidth")).isEmpty());
    QVERIFY(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("Maximized")).isEmpty());
  }

  void StartUpConnectsToTheChosenCluster()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    QCOMPARE(Window->InitialURL(), Cluster.BaseURL());

    // Built from the same macros as the application's version, so the expected title and log line
    // follow a version change without an edit here.
    const QString Version = QStringLiteral("%1.%2.%3.%4")
                                .arg(CORVANTIS_VERSION_MAJOR)
                                .arg(CORVANTIS_VERSION_MINOR)
                                .arg(CORVANTIS_VERSION_RELEASE)
                                .arg(CORVANTIS_VERSION_BUILD);
    QCOMPARE(Window->windowTitle(), QStringLiteral("Corvantis ") + Version);
    QCOMPARE(RootTexts(Window.get()),
             QStringList{Cluster.BaseURL() + QStringLiteral(" Version: ") + Cluster.State().EffectiveVersionNumber()});
    // The leading :: is needed: the local variable has the helper's name and hides it from its own
    // declaration on, including in its initialiser.
    const QModelIndex ClusterNode = ::ClusterNode(Window.get());
    QCOMPARE(ClusterNode.data(TClusterTreeModel::ImageIndexRole).toInt(), 0);
    QCOMPARE(ClusterInfoOf(ClusterNode)->BaseURL(), Cluster.BaseURL());
    QVERIFY(ChildCount(ClusterNode) > 0);
    // Connecting selects nothing. RefreshRebuildsTheSelectedCluster depends on this when it
    // expects Refresh to ask for a cluster first.
    QVERIFY(!Tree(Window.get())->currentIndex().isValid());
    QCOMPARE(Window->findChild<QTabWidget*>(QStringLiteral("pcIndex"))->currentIndex(), 0);

    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" INFO  - Application Started. Version: ") + Version));
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" DEBUG - Making Request: ") + Cluster.BaseURL() +
                                         QStringLiteral("/_cat/aliases?v")));
    QVERIFY(Dialogs.Messages.isEmpty());
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }

  // Looks up controls and actions by object name, as the other tests do at run time. The compiler
  // cannot notice a renamed object, so this test is where such a change shows up first. The window
  // is neither started nor connected, hence everything listed must exist after construction.
  void EveryNamedControlAndCommandExists()
  {
    auto Window = NewMainWindow();
    // Popup menus belong in this list as well, because a QMenu is a QWidget. QVERIFY2 passes the
    // name on as its message, so a failure says which control is missing.
    const char* Widgets[] = {"RibbonMain",    "RibbonTabCluster", "barCluster",   "SearchBar",   "splMain",
                             "pnSplitterTop", "gbIndices",        "MainTreeView", "pcIndex",     "tsIndexDetail",
                             "vgIndexDetail", "tsMappings",       "gMappings",    "tvMappings",  "gFields",
                             "tvFields",      "tsShards",         "gShards",      "tvShards",    "tsQuery",
                             "gbSearch",      "cbMappings",       "gResults",     "tvResults",   "lbTime",
                             "lbHits",        "ckbQueryApplied",  "gDocument",    "tvDocument",  "BottomPageControl",
                             "tsLog",         "memLog",           "ppmIndices",   "ppmMappings", "ppmProperty",
                             "ppmQuery",      "MenuItem1",        "ppmDocument",  "ppmShards",   "ppmLog"};
    for (const char* Name : Widgets)
      QVERIFY2(Window->findChild<QWidget*>(QString::fromLatin1(Name)), Name);

    const QList<QPair<const char*, QString>> Commands{
        {"btnConnect", QStringLiteral("Connect")},
        {"btnClusterHealthDetail", QStringLiteral("Cluster Health")},
        {"btnNodes", QStringLiteral("Nodes")},
        {"btnTemplates", QStringLiteral("Templates")},
        {"btnUsers", QStringLiteral("Users")},
        {"btnConsole", QStringLiteral("Console")},
        {"btnFind", QStringLiteral("Find Documents")},
        {"btnDeleteQuery", QStringLiteral("Delete By Query")},
        {"ppmiNewIndex", QStringLiteral("New")},
        {"ppmiDeleteIndex", QStringLiteral("Delete Indices")},
        {"ppmiDeleteAliases", QStringLiteral("Delete Aliases")},
        {"ppmiAlias", QStringLiteral("Alias")},
        {"ppmiRefresh", QStringLiteral("Refresh")},
        {"ppmiGet", QStringLiteral("Get")},
        {"ppmiNewMapping", QStringLiteral("Add Mapping")},
        {"ppmiNewProperty", QStringLiteral("Add Property")},
        {"ppmi100", QStringLiteral("100")},
        {"ppmi1000", QStringLiteral("1,000")},
        {"ppmi10000", QStringLiteral("10,000")},
        {"ppmiAll", QStringLiteral("All")},
        {"ppmiDeleteDocuments", QStringLiteral("Delete Selected")},
        {"ppmiExportQuery", QStringLiteral("Export")},
        {"ppmiCopy", QStringLiteral("Copy Value to Clipboard")},
        {"ppmiFilterResults", QStringLiteral("Filter Results Using Value")},
        {"ppmiExport", QStringLiteral("Export")},
        {"ppmiExportLog", QStringLiteral("Export")}};
    // Actions are found by name because captions are not unique: ppmiExportQuery, ppmiExport and
    // ppmiExportLog are all called "Export".
    for (const auto& [Name, Caption] : Commands)
      QCOMPARE(Action(Window.get(), Name)->text(), Caption);
    QCOMPARE(Action(Window.get(), "btnFind")->toolTip(), QStringLiteral("Create and Run Queries"));
    // A missing property would convert to 0, so neither -1 nor 10000 can match by accident.
    QCOMPARE(Action(Window.get(), "ppmiAll")->property("Tag").toInt(), -1);
    QCOMPARE(Action(Window.get(), "ppmi10000")->property("Tag").toInt(), 10000);
    auto* Pages = Window->findChild<QTabWidget*>(QStringLiteral("pcIndex"));
    QStringList Titles;
    for (int I = 0; I < Pages->count(); ++I)
      Titles.append(Pages->tabText(I));
    // The list stands in its own parentheses because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    QCOMPARE(Titles, (QStringList{QStringLiteral("Index Detail"), QStringLiteral("Mappings"), QStringLiteral("Shards"),
                                  QStringLiteral("Query")}));
  }

  // ---- the tree for every major version -------------------------------------

  void TreeForEveryVersion_data()
  {
    // Elasticsearch went from version 2 straight to 5, so there is no 3 or 4 to test. The row
    // name, such as "version 7", can be given on the command line to run one version alone.
    QTest::addColumn<int>("Major");
    for (const int Major : {1, 2, 5, 6, 7, 8})
      QTest::addRow("version %d", Major) << Major;
  }

  // Runs the same index set against each major version and expects the same tree from it. The
  // mapping chooser is the one check whose expected value depends on the version.
  void TreeForEveryVersion()
  {
    QFETCH(int, Major);
    TTestCluster Cluster(Major);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    QCOMPARE(ClusterCount(Window.get()), 1);
    const QModelIndex ClusterNode = ::ClusterNode(Window.get());
    QCOMPARE(ClusterInfoOf(ClusterNode)->VersionInfo()->MajorVersion(), Major);

    // Indices in ordinal order (closed ones too), then the aliases.
    QCOMPARE(
        ChildTexts(ClusterNode),
        (QStringList{QStringLiteral("10"), QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta"),
                     QStringLiteral("zz-closed"), QStringLiteral("a-alias"), QStringLiteral("b-alias")}));
    // Open indices get their image from their health: 1 when FillCluster leaves the default, 2 for
    // yellow, 3 for red. Aliases get 4. zz-closed also has the default health and yet expects 5,
    // so being closed takes precedence over health.
    const QList<QPair<QString, int>> Images{{QStringLiteral("10"), 1},      {QStringLiteral("Alpha"), 2},
                                            {QStringLiteral("alpha"), 3},   {QStringLiteral("beta"), 1},
                                            {QStringLiteral("a-alias"), 4}, {QStringLiteral("b-alias"), 4},
                                            {QStringLiteral("zz-closed"), 5}};
    for (const auto& [Name, Image] : Images)
    {
      const QModelIndex Node = FindChild(ClusterNode, Name);
      QCOMPARE(Node.data(TClusterTreeModel::ImageIndexRole).toInt(), Image);
      // A closed index is grey, whatever its health; the others keep the view's colour.
      QCOMPARE(Node.data(Qt::ForegroundRole).isValid(), Image == 5);
    }
    // QVERIFY leaves the test on failure, so the next line does not dereference a null index.
    QVERIFY(IndexOf(FindChild(ClusterNode, QStringLiteral("zz-closed"))));
    QCOMPARE(IndexOf(FindChild(ClusterNode, QStringLiteral("zz-closed")))->Status(), QStringLiteral("close"));
    QCOMPARE(IndexOf(FindChild(ClusterNode, QStringLiteral("beta")))->IndexName(), QStringLiteral("beta"));
    const std::optional<TAlias> Alias = AliasOf(FindChild(ClusterNode, QStringLiteral("a-alias")));
    QVERIFY(Alias);
    // The cluster lists a-alias twice, once for beta and once for 10; the tree must have merged
    // the two entries.
    QCOMPARE(Alias->Indices().size(), 2);
    QVERIFY(!AliasOf(FindChild(ClusterNode, QStringLiteral("beta"))));
    for (int I = 0; I < ChildCount(ClusterNode); ++I)
      QVERIFY(!IsChecked(ChildAt(ClusterNode, I)));
    QVERIFY(!Tree(Window.get())->isExpanded(ClusterNode));

    // Selecting an index or alias: the mapping chooser is off for version 7 only.
    ClickNode(Window.get(), FindChild(ClusterNode, QStringLiteral("a-alias")));
    QCOMPARE(Window->findChild<QComboBox*>(QStringLiteral("cbMappings"))->isEnabled(), Major != 7);
    QCOMPARE(Window->GetSelectedBaseURL(), Cluster.BaseURL());
    // An alias counts as the selected index name just as an index does, while a cluster node,
    // clicked next, gives an empty name.
    QCOMPARE(Window->GetSelectedIndexName(), QStringLiteral("a-alias"));
    ClickNode(Window.get(), ClusterNode);
    QVERIFY(Window->GetSelectedIndexName().isEmpty());
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // ---- refresh --------------------------------------------------------------

  void RefreshRebuildsTheSelectedCluster()
  {
    TTestCluster Cluster(6);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    // This index is used again after the refresh, which works because the cluster's own row is
    // kept. Child nodes are looked up afresh with FindChild, since an index to a replaced child
    // would be stale.
    const QModelIndex ClusterNode = ::ClusterNode(Window.get());

    // Without a selection Refresh only says so.
    Cluster.ClearRequests();
    Action(Window.get(), "ppmiRefresh")->trigger();
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a cluster")});
    QCOMPARE(Cluster.RequestCount(), 0);

    // Removing beta also takes it out of a-alias, which goes from two indices to 10 alone, as
    // checked after the refresh.
    Cluster.State().RemoveIndex(QStringLiteral("beta"));
    Cluster.State().AddIndex(QStringLiteral("gamma"));
    Cluster.State().AddAlias(TTestAlias{QStringLiteral("c-alias"), QStringLiteral("gamma")});
    // alpha is both ticked and selected beforehand, so the checks below can show that neither
    // state survives the rebuild.
    SetChecked(FindChild(ClusterNode, QStringLiteral("alpha")));
    ClickNode(Window.get(), FindChild(ClusterNode, QStringLiteral("alpha")));
    Action(Window.get(), "ppmiRefresh")->trigger();

    QCOMPARE(ClusterCount(Window.get()), 1);
    QCOMPARE(ChildTexts(ClusterNode),
             (QStringList{QStringLiteral("10"), QStringLiteral("Alpha"), QStringLiteral("alpha"),
                          QStringLiteral("gamma"), QStringLiteral("zz-closed"), QStringLiteral("a-alias"),
                          QStringLiteral("b-alias"), QStringLiteral("c-alias")}));
    QCOMPARE(AliasOf(FindChild(ClusterNode, QStringLiteral("a-alias")))->Indices(), QStringList{QStringLiteral("10")});
    QVERIFY(!IsChecked(FindChild(ClusterNode, QStringLiteral("alpha"))));
    QVERIFY(!Tree(Window.get())->currentIndex().isValid());
    QCOMPARE(RootRequests(Cluster), 0); // the root document is read once
    // The one message is the request to select a cluster from the first attempt; the successful
    // refresh adds none.
    QCOMPARE(Dialogs.Messages.size(), 1);
  }

  // The base URL text decides whether a cluster is already in the tree. The same text reloads the
  // existing node without reading the root document, and a different text adds a node and reads
  // it.
  void ConnectingAgainOnlyReloads()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    Cluster.ClearRequests();
    Cluster.State().AddIndex(QStringLiteral("later"));

    Dialogs.ModalAnswers.push_back(AnswerConnect(Cluster.BaseURL()));
    Action(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 1);
    QCOMPARE(RootRequests(Cluster), 0);
    QVERIFY(ChildTexts(::ClusterNode(Window.get(), 0)).contains(QStringLiteral("later")));

    // A trailing "/" is another base URL: another node.
    Dialogs.ModalAnswers.push_back(AnswerConnect(Cluster.BaseURL() + QStringLiteral("/")));
    Action(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 2);
    // Counted since ClearRequests above: none for the reconnect and one for the new node.
    QCOMPARE(RootRequests(Cluster), 1);

    // Cancel, or a base URL of blanks, changes nothing.
    Cluster.ClearRequests();
    Dialogs.ModalAnswers.push_back(AnswerCancel());
    Action(Window.get(), "btnConnect")->trigger();
    Dialogs.ModalAnswers.push_back(AnswerConnect(QStringLiteral("   ")));
    Action(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 2);
    QCOMPARE(Cluster.RequestCount(), 0);
    QVERIFY(Dialogs.Messages.isEmpty());
  }

  // ---- credentials ----------------------------------------------------------

  void EachClusterKeepsItsOwnCredentials()
  {
    TTestCluster First(7);
    First.Start();
    First.EnableSecurity(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    FillCluster(First);
    TTestCluster Second(8);
    Second.Start();
    Second.EnableSecurity(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    FillCluster(Second);

    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, First.BaseURL(), QStringLiteral("alice"), QStringLiteral("alice-secret"));
    Dialogs.ModalAnswers.push_back(
        AnswerConnect(Second.BaseURL(), QStringLiteral("bob"), QStringLiteral("bob-secret")));
    Action(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 2);
    const QModelIndex SecondNode = ::ClusterNode(Window.get(), 1);
    QVERIFY(ChildCount(SecondNode) > 0);
    QCOMPARE(ClusterInfoOf(SecondNode)->UserName(), QStringLiteral("bob"));

    // Refreshing the first cluster after the second was connected.
    ClickNode(Window.get(), ChildAt(::ClusterNode(Window.get(), 0), 0));
    Action(Window.get(), "ppmiRefresh")->trigger();

    QCOMPARE(First.RequestCount(), 6); // root, indices, aliases; the selected index's mapping; then indices, aliases
    // The expected list repeats the name once per request, here six times alice, so a single
    // request under another user fails the comparison.
    QCOMPARE(UsersSeen(First), QStringList(First.RequestCount(), QStringLiteral("alice")));
    QCOMPARE(UsersSeen(Second), QStringList(Second.RequestCount(), QStringLiteral("bob")));
    for (const TRecordedRequest& Request : First.Requests())
      QCOMPARE(Request.Status, 200);
    QVERIFY(Dialogs.Messages.isEmpty());

    // Credentials over plain HTTP work, and the log says so once per cluster.
    const QStringList Warnings = LogLinesWith(Window.get(), QStringLiteral("sent without encryption"));
    // Two lines for two clusters, although the first was also refreshed: the refresh must not
    // repeat the warning. The lines come in the order of connecting.
    QCOMPARE(Warnings.size(), 2);
    QVERIFY(Warnings[0].contains(QStringLiteral(" WARN  - ")));
    QVERIFY(Warnings[0].contains(First.BaseURL()));
    QVERIFY(Warnings[1].contains(Second.BaseURL()));
    // The passwords appear nowhere on the log page.
    for (const QString& Line : LogLines(Window.get()))
      QVERIFY2(!Line.contains(QStringLiteral("-secret")), qPrintable(Line));
  }

  void WrongPasswordAndUnreachableHostAreLogged()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.EnableSecurity(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    FillCluster(Cluster);
    TTestDialogs Dialogs;
    // Start-up with a wrong password: the window opens with an empty tree.
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL(), QStringLiteral("alice"), QStringLiteral("wrong"));
    QCOMPARE(ClusterCount(Window.get()), 0);
    QStringList Errors = LogLinesWith(Window.get(), QStringLiteral(" ERROR - "));
    QCOMPARE(Errors.size(), 1);
    // endsWith shows that the log line stops after the status line. The dialog checked further
    // down goes on with a colon and the reason.
    QVERIFY2(Errors[0].endsWith(QStringLiteral(" ERROR - HTTP/1.1 401 Unauthorized")), qPrintable(Errors[0]));

    // An unreachable host from the Connect button: one more error line, no node.
    Dialogs.ModalAnswers.push_back(AnswerConnect(QStringLiteral("http://127.0.0.1:1")));
    // Nothing normally listens on port 1, so the connection is refused without any reply, unlike
    // the 401 above, where a server did answer.
    Action(Window.get(), "btnConnect")->trigger();
    QCOMPARE(ClusterCount(Window.get()), 0);
    Errors = LogLinesWith(Window.get(), QStringLiteral(" ERROR - "));
    QCOMPARE(Errors.size(), 2);
    QVERIFY(!Errors[1].contains(QLatin1Char('\r')));
    // Each failure is also told in a dialog, with where and why.
    QCOMPARE(Dialogs.Messages.size(), 2);
    QVERIFY2(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Could not connect to ") + Cluster.BaseURL() +
                                                 QStringLiteral(": HTTP/1.1 401 Unauthorized: ")),
             qPrintable(Dialogs.Messages[0].Text));
    QVERIFY2(Dialogs.Messages[1].Text.startsWith(QStringLiteral("Could not connect to http://127.0.0.1:1: ")),
             qPrintable(Dialogs.Messages[1].Text));
    // Qt keeps override cursors on a stack. A null result means that the failed attempts also took
    // back any wait cursor they had set; otherwise it would stay over the whole application.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The right password then connects.
    Dialogs.ModalAnswers.push_back(
        AnswerConnect(Cluster.BaseURL(), QStringLiteral("alice"), QStringLiteral("alice-secret")));
    Action(Window.get(), "btnConnect")->trigger();
    // The failed attempts left no node behind, so the count goes from 0 to 1.
    QCOMPARE(ClusterCount(Window.get()), 1);
  }

  // Connections that fail for a reason the user can mend say what it is:
  // a server that takes only TLS 1.3 while a user name pins TLS 1.2, and
  // http:// typed for a server that speaks HTTPS.
  void ConnectFailuresSayWhatToChange_data()
  {
    QTest::addColumn<bool>("Tls13Only");
    QTest::addColumn<QString>("Scheme");
    QTest::addColumn<QString>("UserName");
    QTest::addColumn<QString>("Said");
    QTest::newRow("TLS 1.3 only, with a user name")
        << true << QStringLiteral("https") << QStringLiteral("elastic")
        << QStringLiteral("Connections with a user name use TLS 1.2, and the server refused it (");
    QTest::newRow("http:// to HTTPS") << false << QStringLiteral("http") << QString()
                                      << QStringLiteral("Empty reply from server: the server may expect https:// in "
                                                        "place of http://");
  }
  void ConnectFailuresSayWhatToChange()
  {
    QFETCH(bool, Tls13Only);
    QFETCH(QString, Scheme);
    QFETCH(QString, UserName);
    QFETCH(QString, Said);
    TTestClusterOptions Options;
    Options.Https = true;
    // In the first row the server's minimum lies above the TLS 1.2 used with a user name, so the
    // two share no protocol version and the handshake cannot succeed.
    Options.TlsMinVersion = Tls13Only ? 0x0304 : 0; // TLS1_3_VERSION
    TTestCluster Cluster(Options);
    Cluster.Start();
    // OpenSSL takes its trusted certificates from the file this variable names. It is pointed at
    // the test cluster's own CA, so that a certificate error does not hide the failure under test.
    const QByteArray CertFile = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", Cluster.CAFile().toLocal8Bit());
    // The variable belongs to the whole process, so it must be put back for later tests. The guard
    // does this on every way out, including the early return of a failed QVERIFY. It is declared
    // before the window, so the window is gone by the time it runs.
    const auto Restore = qScopeGuard(
        [&]()
        {
          if (CertFile.isEmpty())
            qunsetenv("SSL_CERT_FILE");
          else
            qputenv("SSL_CERT_FILE", CertFile);
        });
    TTestDialogs Dialogs;
    // The scheme comes from the row but the port is that of the HTTPS server, so the second row
    // sends plain HTTP to a port that expects a TLS handshake.
    const QString URL = Scheme + QStringLiteral("://127.0.0.1:%1").arg(Cluster.Port());
    auto Window = StartConnectedTo(Dialogs, URL, UserName, QStringLiteral("pw"));
    QCOMPARE(ClusterCount(Window.get()), 0);
    QCOMPARE(Dialogs.Messages.size(), 1);
    const QString Text = Dialogs.Messages.front().Text;
    QVERIFY2(Text.startsWith(QStringLiteral("Could not connect to ") + URL + QStringLiteral(": ") + Said),
             qPrintable(Text));
    if (Tls13Only)
      QVERIFY2(Text.contains(QStringLiteral("alert protocol version")), qPrintable(Text)); // OpenSSL's words too
    // Both connections break before the server could read an HTTP request, so it has recorded
    // none.
    QCOMPARE(Cluster.RequestCount(), 0);
  }

  // Lets one list at a time fail during a refresh and checks what the tree still shows. Complete
  // holds the full number of children, taken before the first failure, for comparison with the
  // last refresh.
  void UnreadableListsAreReportedAndRecoverable()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, FillCluster);
    const QModelIndex ClusterNode = ::ClusterNode(Window.get());
    const int Complete = ChildCount(ClusterNode);

    // The index list fails: the cluster has no child nodes, the user is told what failed.
    Cluster.FailNext(1, 500, QStringLiteral("/_cat/indices"));
    // A refresh clears the selection, so the cluster is clicked again before each one; without it
    // Refresh would only ask for a cluster.
    ClickNode(Window.get(), ClusterNode);
    Action(Window.get(), "ppmiRefresh")->trigger();
    QCOMPARE(ChildCount(ClusterNode), 0);
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY(Dialogs.Messages[0].Type == TMsgDlgType::mtError);
    QVERIFY2(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Could not read the index list of ") + Cluster.BaseURL() +
                                                 QStringLiteral(": HTTP/1.1 500 Internal Server Error: ")),
             qPrintable(Dialogs.Messages[0].Text));
    QVERIFY(WaitForLog(Window.get(), QStringLiteral(" ERROR - Could not read the index list of ")));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The alias list fails: the index nodes are there, no alias node.
    Cluster.FailNext(1, 503, QStringLiteral("/_cat/aliases"));
    ClickNode(Window.get(), ClusterNode);
    Action(Window.get(), "ppmiRefresh")->trigger();
    QCOMPARE(ChildTexts(ClusterNode).size(), 5);
    // Indices come before aliases, so the fifth and last child would be the first place for a
    // stray alias node.
    QVERIFY(!AliasOf(ChildAt(ClusterNode, 4)));
    QCOMPARE(Dialogs.Messages.size(), 2);
    QVERIFY(Dialogs.Messages[1].Text.startsWith(QStringLiteral("Could not read the alias list of ")));

    // Nothing is left broken: the next Refresh rebuilds everything.
    ClickNode(Window.get(), ClusterNode);
    Action(Window.get(), "ppmiRefresh")->trigger();
    QCOMPARE(ChildCount(ClusterNode), Complete);
    QCOMPARE(Dialogs.Messages.size(), 2);
    // A view whose updates stay switched off no longer repaints, so a failed rebuild must also
    // leave them on.
    QVERIFY(Tree(Window.get())->updatesEnabled());
  }

  // Uses TClusterRequest directly, with a hand-made cluster info that is in no tree. The window is
  // there because its log page is read at the end.
  void RequestsEncodeNamesAndAreLogged()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    Cluster.EnableSecurity(QStringLiteral("alice"), QStringLiteral("alice-secret"));
    auto Window = NewMainWindow();
    TClusterInfo Info(nullptr);
    Info.SetBaseURL(Cluster.BaseURL());
    Info.SetUserName(QStringLiteral("alice"));
    Info.SetPassword(QStringLiteral("alice-secret"));

    // Segment encodes the name alone, and the slash before _mapping is added afterwards. So the
    // "/" inside the name becomes %2F and stays part of it, "?" becomes %3F, "#" %23, "%" %25 and
    // a blank %20.
    TClusterRequest Request(Info,
                            TClusterRequest::Segment(QStringLiteral("odd name/x?y#z%")) + QStringLiteral("/_mapping"));
    QVERIFY_THROWS_EXCEPTION(EError, Request.Get()); // no such index
    // The status code can still be read after Get has thrown, so a caller can tell a missing index
    // from other failures.
    QCOMPARE(Request.StatusCode(), 404);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    const auto Sent = Cluster.LastRequest();
    QVERIFY(Sent.has_value());
    QCOMPARE(Sent->Path, QStringLiteral("/odd%20name%2Fx%3Fy%23z%25/_mapping"));
    QCOMPARE(Sent->DecodedPath, QStringLiteral("/odd name/x?y#z%/_mapping"));
    // An unencoded "?" would have cut the path short and put the rest of the name here.
    QVERIFY(Sent->Query.isEmpty());
    QCOMPARE(Sent->UserName, QStringLiteral("alice"));

    TClusterRequest Delete(Info, TClusterRequest::Segment(QStringLiteral("gone")));
    // The text replaces the usual "Making Request" line for this request, with the URL in place of
    // %s, and is logged as INFO. That is why one such line, the one from Get, is found below.
    Delete.SetLogLine(QStringLiteral("Delete %s"), 4);
    QVERIFY_THROWS_EXCEPTION(EError, Delete.Delete());
    const QStringList Made = LogLinesWith(Window.get(), QStringLiteral(" DEBUG - Making Request: "));
    QCOMPARE(Made.size(), 1);
    QVERIFY(Made[0].endsWith(Cluster.BaseURL() + QStringLiteral("/odd%20name%2Fx%3Fy%23z%25/_mapping")));
    QVERIFY(
        !LogLinesWith(Window.get(), QStringLiteral(" INFO  - Delete ") + Cluster.BaseURL() + QStringLiteral("/gone"))
             .isEmpty());
  }

  // ---- log page -------------------------------------------------------------

  void LogPageReceivesLinesFromOtherThreads()
  {
    TTestDialogs Dialogs;
    auto Window = NewMainWindow();
    constexpr int Count = 300;
    // The lambda needs no capture, because Count is a constexpr whose value is used directly.
    std::thread First(
        []()
        {
          for (int I = 0; I < Count; ++I)
            LogInfo(QStringLiteral("first thread line %1").arg(I));
        });
    std::thread Second(
        []()
        {
          for (int I = 0; I < Count; ++I)
            LogDebug(QStringLiteral("second thread line %1").arg(I));
        });
    // While the main thread waits in join it handles no events. Logging therefore must not wait
    // for the window to take a line, or both sides would hang here.
    First.join();
    Second.join();
    // Each thread's lines arrive in order, so once its last line, number 299, is on the page the
    // earlier ones are too.
    QVERIFY(WaitForLog(Window.get(), QStringLiteral("first thread line %1").arg(Count - 1)));
    QVERIFY(WaitForLog(Window.get(), QStringLiteral("second thread line %1").arg(Count - 1)));

    // Every line once, one per memo line, each thread's lines in their order.
    const QStringList FirstLines = LogLinesWith(Window.get(), QStringLiteral("first thread line "));
    const QStringList SecondLines = LogLinesWith(Window.get(), QStringLiteral("second thread line "));
    QCOMPARE(FirstLines.size(), Count);
    QCOMPARE(SecondLines.size(), Count);
    for (int I = 0; I < Count; ++I)
    {
      QVERIFY(FirstLines[I].endsWith(QStringLiteral(" INFO  - first thread line %1").arg(I)));
      QVERIFY(SecondLines[I].endsWith(QStringLiteral(" DEBUG - second thread line %1").arg(I)));
    }
  }

  void FreeingTheWindowWhileOthersLog()
  {
    // Lines keep coming from another thread while the window is destroyed:
    // the receiver is withdrawn first, so nothing reaches a freed object.
    std::atomic<bool> Stop{false};
    std::atomic<int> Logged{0};
    // Declared outside the block so that the thread outlives the window. The flag and counter it
    // uses by reference are declared earlier still, and it is joined before they go.
    std::thread Producer;
    {
      auto Window = NewMainWindow();
      Producer = std::thread(
          [&]()
          {
            while (!Stop.load())
            {
              LogDebug(QStringLiteral("busy line"));
              ++Logged;
            }
          });
      // Makes sure lines are already reaching this window before it is destroyed; otherwise the
      // block could end before the thread had logged anything.
      QVERIFY(WaitForLog(Window.get(), QStringLiteral("busy line")));
    }
    const int AtDestruction = Logged.load();
    // qWait also runs the event loop, so deliveries queued around the destruction are handled here
    // while new lines keep coming.
    QTest::qWait(50);
    Stop = true;
    Producer.join();
    QVERIFY(Logged.load() > AtDestruction); // logging went on, harmlessly
    QCoreApplication::processEvents();
  }

  void BackgroundTasksCannotReachAFreedWindow()
  {
    int Ran = 0;
    // The link is shared, so it outlives the window and can still be asked to post once the window
    // is gone.
    std::shared_ptr<TWindowLink> Link;
    {
      auto Window = NewMainWindow();
      Link = Window->Link();
      // result() blocks the main thread until Post has returned, so Post may only queue the call
      // and not wait for it to run. The event loop inside QTRY_COMPARE then runs it.
      QVERIFY(QtConcurrent::run([Link, &Ran]() { return Link->Post([&Ran]() { ++Ran; }); }).result());
      QTRY_COMPARE(Ran, 1);
      // True means accepted, not executed. No events are handled before the window is destroyed,
      // so this call must be dropped and Ran stays 1.
      QVERIFY(Link->Post([&Ran]() { ++Ran; })); // still queued when the window goes
    }
    QCoreApplication::processEvents();
    QCOMPARE(Ran, 1);
    // With the window gone Post returns false, which tells a background task that its result is no
    // longer wanted.
    QVERIFY(!QtConcurrent::run([Link, &Ran]() { return Link->Post([&Ran]() { ++Ran; }); }).result());
    QCoreApplication::processEvents();
    QCOMPARE(Ran, 1);
  }

  void ExportWritesTheLogPage()
  {
    QTemporaryDir Folder;
    TTestDialogs Dialogs;
    auto Window = NewMainWindow();
    auto* Memo = Window->findChild<QPlainTextEdit*>(QStringLiteral("memLog"));

    // Cancelled: nothing written, the dialog was set up for log files.
    Action(Window.get(), "ppmiExportLog")->trigger();
    QCOMPARE(Dialogs.FileDialogs.size(), 1);
    QCOMPARE(Dialogs.FileDialogs[0].DefaultSuffix, QStringLiteral("log"));
    QCOMPARE(Dialogs.FileDialogs[0].NameFilters,
             (QStringList{QStringLiteral("Log Files (*.log)"), QStringLiteral("All Files (*.*)")}));
    QVERIFY(QDir(Folder.path()).isEmpty());

    // What the memo holds, edits included, each line ended by CR LF; an
    // existing file is replaced.
    const QString Target = Folder.filePath(QStringLiteral("corvantis.log"));
    {
      // The block closes the file, so its content is on disk before the export opens it. The old
      // text has 45 bytes and the new one 31 in UTF-8, so writing without truncating would leave
      // 14 old bytes at the end.
      QFile Old(Target);
      QVERIFY(Old.open(QIODevice::WriteOnly));
      Old.write("old content that is longer than the new one\r\n");
    }
    // A line still on its way would otherwise be added after the text set below and end up in the
    // exported file.
    LogLinesWith(Window.get(), QString()); // every line logged so far is on the page
    Memo->setPlainText(QStringLiteral("edited line\nJos\u00E9 \u2192 second"));
    Dialogs.FileAnswers.push_back(Target);
    Action(Window.get(), "ppmiExportLog")->trigger();
    QFile Written(Target);
    QVERIFY(Written.open(QIODevice::ReadOnly));
    // The file is read without text mode, so the CR LF pairs are visible. The memo's text has no
    // break after its last line, yet the file must end with one.
    QCOMPARE(QString::fromUtf8(Written.readAll()), QStringLiteral("edited line\r\nJos\u00E9 \u2192 second\r\n"));

    // An empty memo gives an empty file.
    Memo->clear();
    const QString Empty = Folder.filePath(QStringLiteral("empty.log"));
    Dialogs.FileAnswers.push_back(Empty);
    Action(Window.get(), "ppmiExportLog")->trigger();
    QCOMPARE(QFileInfo(Empty).size(), 0);
    // QFileInfo gives size 0 for a missing file too, so the size alone would not prove that the
    // file was written.
    QVERIFY(QFileInfo::exists(Empty));

    // A file that cannot be written: its message, the cursor restored.
    Dialogs.FileAnswers.push_back(Folder.filePath(QStringLiteral("missing/folder/x.log")));
    Action(Window.get(), "ppmiExportLog")->trigger();
    QCOMPARE(Dialogs.Messages.size(), 1);
    QVERIFY(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Cannot create file")));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // ---- window size ----------------------------------------------------------

  void SizeIsSavedAndRestored_data()
  {
    // The sizes are strings because settings hold text, which may be something other than a
    // number.
    QTest::addColumn<QString>("Width");
    QTest::addColumn<QString>("Height");
    QTest::addColumn<bool>("Applied");
    QTest::newRow("numbers") << QStringLiteral("900") << QStringLiteral("640") << true;
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0") << false;
    QTest::newRow("negative") << QStringLiteral("-5") << QStringLiteral("-5") << false;
    QTest::newRow("not a number") << QStringLiteral("wide") << QStringLiteral("high") << false;
  }

  void SizeIsSavedAndRestored()
  {
    QFETCH(QString, Width);
    QFETCH(QString, Height);
    QFETCH(bool, Applied);
    TTestCluster Cluster(7);
    Cluster.Start();
    // Stored before the window is created, because the saved size is applied during start-up.
    TUtilities::SetFormKey(TfmMain::FormKey, QStringLiteral("FormWidth"), Width);
    TUtilities::SetFormKey(TfmMain::FormKey, QStringLiteral("FormHeight"), Height);
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    if (Applied)
      QCOMPARE(Window->size(), QSize(Width.toInt(), Height.toInt()));
    else
      QCOMPARE(Window->size(), QSize(1162, 742));
    Window->resize(1000, 700);
    // Closing is what saves the size. In the rows with unusable values this also replaces them
    // with good ones.
    Window->close();
    QCOMPARE(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("FormWidth")), QStringLiteral("1000"));
    QCOMPARE(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("FormHeight")), QStringLiteral("700"));
    QCOMPARE(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("Maximized")), QStringLiteral("0"));
  }

  void MaximizedIsSavedAndRestored()
  {
    TTestCluster Cluster(7);
    Cluster.Start();
    TTestDialogs Dialogs;
    {
      auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
      Window->showMaximized();
      // A window system may maximise with a delay. Closing before the state has changed could save
      // "0".
      QVERIFY(QTest::qWaitFor([&]() { return Window->isMaximized(); }));
      Window->close();
    }
    QCOMPARE(TUtilities::GetFormKey(TfmMain::FormKey, QStringLiteral("Maximized")), QStringLiteral("1"));
    // Stored after the first window has closed, so that closing does not overwrite it. The second
    // window must open maximised although a width is stored as well.
    TUtilities::SetFormKey(TfmMain::FormKey, QStringLiteral("FormWidth"), QStringLiteral("640"));
    auto Window = StartConnectedTo(Dialogs, Cluster.BaseURL());
    // The window state is a set of flags and may hold others, such as the active one, so the
    // maximised flag is tested by itself.
    QVERIFY(Window->windowState() & Qt::WindowMaximized);
  }
};

// Supplies main, with the application object that widgets need. The moc file is included after it
// because a Q_OBJECT class defined in a source file needs its generated code in the same file,
// below the class.
QTEST_MAIN(TMainWindowTest)
#include "test_mainwindow.moc"
