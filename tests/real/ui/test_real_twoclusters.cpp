// What the user clicks is what the main window acts on, with two real nodes
// of different major versions in the tree, each holding indices and an alias
// of the same names: each search, page and deletion goes to the node of the
// tree node clicked (seen in the requests that reached each node and in what
// each node holds afterwards); after Connect and Refresh nothing is chosen;
// Enter or Escape on a question before a deletion deletes nothing.

#include "RealUiHelper.h"

#include "ui/main/CorvantisMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace
{
const QString Prefix = QStringLiteral("cvui-two-");

QString Own(const QString& AName)
{
  return Prefix + AName;
}

// Deleting or changing requests of any kind.
QStringList Changes(TWatchedProxy& AProxy)
{
  QStringList Lines;
  for (const TProxiedRequest& Request : AProxy.Requests())
    if (IsChange(Request.Method, Request.Path))
      Lines.append(Request.Line());
  return Lines;
}

// One real node with a recording proxy in front of it and a client of the test's own.
struct TSide
{
  TRealNode Node;
  std::unique_ptr<TRealHttp> Http;
  std::unique_ptr<TWatchedProxy> Proxy;

  explicit TSide(const TRealNode& ANode)
      : Node(ANode), Http(std::make_unique<TRealHttp>(ANode)), Proxy(std::make_unique<TWatchedProxy>(ANode))
  {
  }

  // "customers" with the documents <APrefix>1 .. <APrefix><ACount>,
  // "orders", and the alias "shop" over both.
  bool Fill(const QString& APrefix, int ACount)
  {
    RealUi::RemoveOwn(*Http, Node, Prefix);
    const QString Properties = QStringLiteral(R"({"message":{"type":"text"}})");
    QList<QPair<QString, QString>> Documents;
    for (int I = 1; I <= ACount; ++I)
      Documents.append({APrefix + QString::number(I), QStringLiteral(R"({"message":"%1 customer"})").arg(APrefix)});
    const bool Ok = RealUi::CreateIndex(*Http, *Http, Node.Major, Own(QStringLiteral("customers")), Properties) &&
                    RealUi::CreateIndex(*Http, *Http, Node.Major, Own(QStringLiteral("orders")), Properties) &&
                    RealUi::AddDocuments(*Http, Node.Major, Own(QStringLiteral("customers")), Documents) &&
                    RealUi::AddAlias(*Http, Own(QStringLiteral("shop")),
                                     {Own(QStringLiteral("customers")), Own(QStringLiteral("orders"))});
    // Two nodes in one scenario: nothing of it is recorded.
    Proxy->EndScenario(QString(), false);
    return Ok;
  }

  QStringList CustomerIds() { return RealUi::DocumentIds(*Http, Own(QStringLiteral("customers"))); }
};
} // namespace

class TRealTwoClustersTest : public TWindowTestCase
{
  Q_OBJECT

private:
  std::unique_ptr<TSide> FFirst;
  std::unique_ptr<TSide> FSecond;

  // The main window with the first node connected at start-up and the
  // second with the Connect button, as the user adds one.
  std::unique_ptr<TfmMain> StartBoth(TTestDialogs& ADialogs)
  {
    auto Window = StartConnectedTo(ADialogs, FFirst->Proxy->BaseURL());
    ADialogs.ModalAnswers.push_back(AnswerConnect(FSecond->Proxy->BaseURL()));
    Trigger(Window.get(), "btnConnect");
    if (ClusterCount(Window.get()) != 2)
      qFatal("the second cluster was not connected");
    FFirst->Proxy->Clear();
    FSecond->Proxy->Clear();
    return Window;
  }

  static QModelIndex Node(TfmMain* AWindow, int ACluster, const QString& AName)
  {
    return Child(ClusterNode(AWindow, ACluster), Own(AName));
  }

private Q_SLOTS:
  void initTestCase()
  {
    TWindowTestCase::initTestCase();
    // The nodes without security of the two highest majors.
    std::vector<TRealNode> Nodes;
    for (const TRealNode& Node : RealNodes::All())
      if (!Node.Secured() && std::none_of(Nodes.begin(), Nodes.end(), [&](const TRealNode& AOther) { return AOther.Major == Node.Major; }))
        Nodes.push_back(Node);
    std::sort(Nodes.begin(), Nodes.end(), [](const TRealNode& A, const TRealNode& B) { return A.Major > B.Major; });
    if (Nodes.size() < 2)
    {
      const QString Why = QStringLiteral("fewer than two real nodes of different major versions without security in %1")
                              .arg(RealNodes::NodesFile());
      if (RealNodes::Required())
        QFAIL(qPrintable(Why));
      QSKIP(qPrintable(Why));
    }
    FFirst = std::make_unique<TSide>(Nodes[0]);
    FSecond = std::make_unique<TSide>(Nodes[1]);
    qInfo("real nodes %s and %s", qPrintable(Nodes[0].Version), qPrintable(Nodes[1].Version));
  }

  void init()
  {
    TWindowTestCase::init();
    QVERIFY(FFirst->Fill(QStringLiteral("a"), 3));
    QVERIFY(FSecond->Fill(QStringLiteral("b"), 2));
  }

  void cleanupTestCase()
  {
    for (TSide* Side : {FFirst.get(), FSecond.get()})
      if (Side)
        RealUi::RemoveOwn(*Side->Http, Side->Node, Prefix);
    FFirst.reset();
    FSecond.reset();
    TWindowTestCase::cleanupTestCase();
  }

  // Same-named indices on two nodes: every click reads from and deletes on
  // the node of the tree node clicked, never the one chosen before.
  void EachClickWorksOnTheClickedNodesCluster()
  {
    TTestDialogs Dialogs;
    auto Window = StartBoth(Dialogs);
    const QString Customers = QLatin1Char('/') + Own(QStringLiteral("customers"));

    ClickNode(Window.get(), Node(Window.get(), 0, QStringLiteral("customers")));
    QCOMPARE(FFirst->Proxy->Sent(QStringLiteral("/_search")).size(), 1);
    QVERIFY(FFirst->Proxy->Sent(QStringLiteral("/_search")).front().startsWith(QStringLiteral("GET ") + Customers));
    QCOMPARE(Sorted(ResultIDs(Window.get())),
             (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));

    ClickNode(Window.get(), Node(Window.get(), 1, QStringLiteral("customers")));
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_mapping")), QStringList{QStringLiteral("GET ") + Customers + QStringLiteral("/_mapping")});
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_search")).size(), 1);
    QCOMPARE(FFirst->Proxy->Sent(QStringLiteral("/_search")).size(), 1);
    QCOMPARE(Sorted(ResultIDs(Window.get())), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));

    // The shown document is the one deleted, on the node it came from.
    ClickRow(Results(Window.get()), ResultRowOf(Window.get(), QStringLiteral("b1")));
    QCOMPARE(Document(Window.get())->model()->index(0, 1).data().toString(),
             QStringLiteral("b customer"));
    Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Window.get(), "ppmiDeleteDocuments");
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("Delete 1 selected document(s)?")});
    QCOMPARE(Dialogs.Messages.first().InformativeText,
             FSecond->Proxy->BaseURL() + QStringLiteral("\n    ") + Own(QStringLiteral("customers/b1")));
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_bulk")).size(), 1);
    QCOMPARE(FSecond->Proxy->Last(QStringLiteral("/_bulk"))->Status, 200);
    QVERIFY(FFirst->Proxy->Sent(QStringLiteral("/_bulk")).isEmpty());
    QCOMPARE(FSecond->CustomerIds(), QStringList{QStringLiteral("b2")});
    QCOMPARE(FFirst->CustomerIds(), (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    QCOMPARE(Sorted(ResultIDs(Window.get())), QStringList{QStringLiteral("b2")});
  }

  // Moving with the keys loads each node from its own cluster as well.
  void KeysLoadFromTheNodesOwnCluster()
  {
    TTestDialogs Dialogs;
    auto Window = StartBoth(Dialogs);
    QTreeView* LTree = Tree(Window.get());
    const QString Customers = Own(QStringLiteral("customers"));
    const QString Orders = Own(QStringLiteral("orders"));

    // The second cluster's "customers", then Down to its "orders".
    ClickNode(Window.get(), Node(Window.get(), 1, QStringLiteral("customers")));
    FFirst->Proxy->Clear();
    FSecond->Proxy->Clear();
    QTest::keyClick(LTree, Qt::Key_Down);
    QCOMPARE(LTree->currentIndex(), Node(Window.get(), 1, QStringLiteral("orders")));
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_search")).size(), 1);
    QVERIFY(FSecond->Proxy->Sent(QStringLiteral("/_search")).front().startsWith(QStringLiteral("GET /") + Orders));
    QVERIFY(FFirst->Proxy->Sent().isEmpty());
    // Up again: the second cluster's customers, from the second node.
    QTest::keyClick(LTree, Qt::Key_Up);
    QCOMPARE(Sorted(ResultIDs(Window.get())), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
    QVERIFY(FFirst->Proxy->Sent().isEmpty());

    // From the second cluster's node, Up reaches the first cluster's node
    // (collapsed): each loads its own shards.
    ClickNode(Window.get(), ClusterNode(Window.get(), 1));
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_cat/shards")).size(), 1);
    QTest::keyClick(LTree, Qt::Key_Up);
    QCOMPARE(LTree->currentIndex(), ClusterNode(Window.get(), 0));
    QCOMPARE(FFirst->Proxy->Sent(QStringLiteral("/_cat/shards")).size(), 1);
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_cat/shards")).size(), 1);

    // Into the first cluster: its "customers", Down to "orders", from the first node.
    QTest::keyClick(LTree, Qt::Key_Right);
    ClickNode(Window.get(), Node(Window.get(), 0, QStringLiteral("customers")));
    QTest::keyClick(LTree, Qt::Key_Down);
    QCOMPARE(LTree->currentIndex(), Node(Window.get(), 0, QStringLiteral("orders")));
    QStringList Searched;
    for (const QString& Line : FFirst->Proxy->Sent(QStringLiteral("/_search")))
      Searched.append(Line.section(QLatin1Char('/'), 1, 1));
    QCOMPARE(Searched, (QStringList{Customers, Orders}));
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_search")).size(), 2);
    QCOMPARE(Dialogs.Messages.size(), 0);
  }

  // After Connect and after Refresh no node is chosen, also once the tree
  // has the focus again, and no cluster is asked for its shards.
  void NothingIsChosenOrLoadedAfterConnectAndRefresh()
  {
    TTestDialogs Dialogs;
    auto Window = StartBoth(Dialogs);
    auto NothingChosen = [&]()
    {
      QTreeView* LTree = Tree(Window.get());
      return !LTree->currentIndex().isValid() && !LTree->selectionModel()->hasSelection() &&
             ResultIDs(Window.get()).isEmpty() && FFirst->Proxy->Sent(QStringLiteral("/_cat/shards")).isEmpty() &&
             FSecond->Proxy->Sent(QStringLiteral("/_cat/shards")).isEmpty();
    };
    QVERIFY(NothingChosen());
    Tree(Window.get())->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QVERIFY(NothingChosen());

    ClickNode(Window.get(), Node(Window.get(), 1, QStringLiteral("orders")));
    QCOMPARE(Tree(Window.get())->currentIndex(), Node(Window.get(), 1, QStringLiteral("orders")));
    Trigger(Window.get(), "ppmiRefresh");
    Window->setFocus();
    Tree(Window.get())->setFocus(Qt::PopupFocusReason);
    QApplication::processEvents();
    QVERIFY(NothingChosen());
    QCOMPARE(FSecond->Proxy->Sent(QStringLiteral("/_cat/indices")).size(), 1);
    QVERIFY(FFirst->Proxy->Sent(QStringLiteral("/_cat/indices")).isEmpty());

    // Connect to a cluster already in the tree rebuilds it the same way.
    ClickNode(Window.get(), Node(Window.get(), 0, QStringLiteral("customers")));
    Dialogs.ModalAnswers.push_back(AnswerConnect(FFirst->Proxy->BaseURL()));
    FFirst->Proxy->Clear();
    FSecond->Proxy->Clear();
    Trigger(Window.get(), "btnConnect");
    Tree(Window.get())->setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
    QVERIFY(NothingChosen());
    QVERIFY(!FFirst->Proxy->Sent().contains(QStringLiteral("GET /")));
    QCOMPARE(ClusterCount(Window.get()), 2);
  }

  // Ctrl+click takes the choice away: the pages empty and the commands that
  // want a node say so.
  void TakingTheSelectionAwayLeavesNothingChosen()
  {
    TTestDialogs Dialogs;
    auto Window = StartBoth(Dialogs);
    ClickNode(Window.get(), Node(Window.get(), 1, QStringLiteral("customers")));
    QVERIFY(!ResultIDs(Window.get()).isEmpty());
    DeselectNode(Window.get());
    QVERIFY(!Tree(Window.get())->currentIndex().isValid());
    QVERIFY(ResultIDs(Window.get()).isEmpty());
    Trigger(Window.get(), "btnFind");
    Trigger(Window.get(), "btnNodes");
    QCOMPARE(Dialogs.MessageTexts(),
             (QStringList{QStringLiteral("You must select an index."), QStringLiteral("You must select a cluster")}));
    QCOMPARE(Dialogs.UnexpectedModals, 0);
  }

  // Enter pressed at once on any question before a deletion answers No:
  // nothing reaches either node and both keep everything. The question
  // names the node and what would be deleted; Escape answers No as well.
  void EnterAtOnceOnAQuestionBeforeADeletionDeletesNothing_data()
  {
    QTest::addColumn<QString>("Command");
    QTest::addColumn<int>("Key");
    QTest::addColumn<QString>("Named");
    QTest::newRow("Delete Indices") << "ppmiDeleteIndex" << int(Qt::Key_Return) << Own(QStringLiteral("customers"));
    QTest::newRow("Delete Aliases") << "ppmiDeleteAliases" << int(Qt::Key_Return) << Own(QStringLiteral("shop"));
    QTest::newRow("Delete Selected") << "ppmiDeleteDocuments" << int(Qt::Key_Enter) << Own(QStringLiteral("customers/b"));
    QTest::newRow("Delete By Query") << "btnDeleteQuery" << int(Qt::Key_Return) << Own(QStringLiteral("customers/"));
    QTest::newRow("console DELETE") << "btnConsole" << int(Qt::Key_Return) << Own(QStringLiteral("customers"));
    QTest::newRow("Delete Indices, Escape") << "ppmiDeleteIndex" << int(Qt::Key_Escape) << Own(QStringLiteral("customers"));
  }
  void EnterAtOnceOnAQuestionBeforeADeletionDeletesNothing()
  {
    QFETCH(QString, Command);
    QFETCH(int, Key);
    QFETCH(QString, Named);
    TKeyedDialogs Dialogs(static_cast<Qt::Key>(Key));
    auto Window = StartBoth(Dialogs);
    const QModelIndex Customers = Node(Window.get(), 1, QStringLiteral("customers"));
    ClickNode(Window.get(), Customers);
    ClickRow(Results(Window.get()), 0);
    SetChecked(Customers);
    SetChecked(Node(Window.get(), 1, QStringLiteral("shop")));
    if (Command == QLatin1String("btnDeleteQuery"))
      Dialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"match_all":{}}})")));
    if (Command == QLatin1String("btnConsole"))
      Dialogs.ModalAnswers.push_back(
          [](QDialog* ADialog)
          {
            Control<QLineEdit>(ADialog, "ebURL")->setText(Own(QStringLiteral("customers")));
            QTest::mouseClick(Control<QPushButton>(ADialog, "btnDelete"), Qt::LeftButton);
          });
    FFirst->Proxy->Clear();
    FSecond->Proxy->Clear();

    Trigger(Window.get(), Command.toLatin1().constData());
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Answer, int(mrNo));
    QCOMPARE(Dialogs.DefaultButtons, QStringList{QStringLiteral("&No")});
    QCOMPARE(Dialogs.InformativeTexts.size(), 1);
    QVERIFY2(Dialogs.InformativeTexts.front().startsWith(FSecond->Proxy->BaseURL() + QStringLiteral("\n    ") + Named),
             qPrintable(Dialogs.InformativeTexts.front()));
    QCOMPARE(Changes(*FFirst->Proxy), QStringList());
    QCOMPARE(Changes(*FSecond->Proxy), QStringList());
    QCOMPARE(RealUi::OwnIndices(*FSecond->Http, Prefix), (QStringList{Own(QStringLiteral("customers")), Own(QStringLiteral("orders"))}));
    QCOMPARE(FSecond->Http->Get(QStringLiteral("_alias/") + Own(QStringLiteral("shop"))).Json().object().size(), 2);
    QCOMPARE(FSecond->CustomerIds(), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
  }
};

QTEST_MAIN(TRealTwoClustersTest)
#include "test_real_twoclusters.moc"
