// What the user clicks is what the main window acts on, driven with real
// mouse clicks and keys against two test clusters that hold indices of the
// same names: each search, page and deletion goes to the cluster of the node
// the user is on; after Connect and Refresh nothing is chosen and nothing is
// loaded; the questions before a deletion answer No to Enter and Escape and
// say what and where; a connect that fails says why and leaves no node.

#include "UiTestHelper.h"

#include "Common/JsonValue.h"
#include "TestCluster.h"
#include "cluster/EndPointClient.h"
#include "ui/main/CorvantisMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QItemSelectionModel>
#include <QTreeView>

#include <functional>

namespace
{
// "METHOD path" of the requests whose path contains APart.
QStringList Sent(const TTestCluster& ACluster, const QString& APart)
{
  QStringList Lines;
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (Request.Path.contains(APart))
      Lines.append(Request.Method + QLatin1Char(' ') + Request.Path);
  return Lines;
}

// Deleting or changing requests of any kind.
QStringList Changes(const TTestCluster& ACluster)
{
  QStringList Lines;
  for (const TRecordedRequest& Request : ACluster.Requests())
    if (IsChange(Request.Method, Request.Path))
      Lines.append(Request.Method + QLatin1Char(' ') + Request.Path);
  return Lines;
}

QStringList DocumentIds(TTestCluster& ACluster, const QString& AIndex)
{
  auto Lock = ACluster.State().Lock();
  QStringList Ids;
  if (const TTestIndex* Index = ACluster.State().FindIndex(AIndex))
    for (const TTestDocument& Document : Index->Documents)
      Ids.append(Document.Id);
  return Ids;
}

TJsonValue Source(const QString& AMessage)
{
  TJsonValue Result = TJsonValue::MakeObject();
  Result.Add(QStringLiteral("message"), TJsonValue::MakeString(AMessage));
  return Result;
}

// Index "customers" with the documents APrefix1.. APrefixN, index "orders",
// and the alias "shop" over both.
void Fill(TTestCluster& ACluster, const QString& APrefix, int ACount)
{
  TTestClusterState& State = ACluster.State();
  const TJsonValue Mapping =
      TJsonValue::ParseObject(QStringLiteral(R"({"properties":{"message":{"type":"text"}}})"));
  for (const QString& Name : {QStringLiteral("customers"), QStringLiteral("orders")})
  {
    State.AddIndex(Name);
    State.SetMapping(Name, QStringLiteral("_doc"), Mapping);
  }
  for (int I = 1; I <= ACount; ++I)
    State.AddDocument(u"customers", TTestDocument{APrefix + QString::number(I), QStringLiteral("_doc"),
                                                  Source(APrefix + QStringLiteral(" customer"))});
  State.AddAlias(TTestAlias{QStringLiteral("shop"), QStringLiteral("customers")});
  State.AddAlias(TTestAlias{QStringLiteral("shop"), QStringLiteral("orders")});
}

// Two clusters in the tree: the first connected at start-up, the second with
// the Connect button, as the user adds one.
struct TTwoClusters
{
  TTestCluster First{7};
  TTestCluster Second{7};
  TTestDialogs Dialogs;
  std::unique_ptr<TfmMain> Window;

  TTwoClusters()
  {
    First.Start();
    Fill(First, QStringLiteral("a"), 3);
    Second.Start();
    Fill(Second, QStringLiteral("b"), 2);
    Window = StartConnectedTo(Dialogs, First.BaseURL());
    Dialogs.ModalAnswers.push_back(AnswerConnect(Second.BaseURL()));
    Trigger(Window.get(), "btnConnect");
    if (ClusterCount(Window.get()) != 2)
      qFatal("the second cluster was not connected");
  }

  TfmMain* W() const { return Window.get(); }
  QModelIndex Node(int ACluster, const QString& AName) const
  {
    return Child(ClusterNode(Window.get(), ACluster), AName);
  }
  void ClearRequests()
  {
    First.ClearRequests();
    Second.ClearRequests();
  }
};
} // namespace

class TSelectionTest : public TWindowTestCase
{
  Q_OBJECT

private Q_SLOTS:
  // Same-named indices in two clusters: every click reads from and deletes
  // on the cluster of the node clicked, never the one chosen before.
  void EachClickWorksOnTheClickedNodesCluster()
  {
    TTwoClusters Two;
    Two.ClearRequests();

    ClickNode(Two.W(), Two.Node(0, QStringLiteral("customers")));
    QCOMPARE(Sent(Two.First, QStringLiteral("/_search")), QStringList{QStringLiteral("GET /customers/_search")});
    QCOMPARE(ResultIDs(Two.W()), (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));

    ClickNode(Two.W(), Two.Node(1, QStringLiteral("customers")));
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_mapping")), QStringList{QStringLiteral("GET /customers/_mapping")});
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_search")), QStringList{QStringLiteral("GET /customers/_search")});
    QCOMPARE(Sent(Two.First, QStringLiteral("/_search")).size(), 1);
    QCOMPARE(ResultIDs(Two.W()), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));

    // The shown document is the one deleted, on the cluster it came from.
    ClickRow(Results(Two.W()), ResultRowOf(Two.W(), QStringLiteral("b1")));
    QCOMPARE(Document(Two.W())->model()->index(0, 1).data().toString(),
             QStringLiteral("b customer"));
    Two.Dialogs.MessageAnswers.push_back(mrYes);
    Trigger(Two.W(), "ppmiDeleteDocuments");
    QCOMPARE(Two.Dialogs.MessageTexts(), QStringList{QStringLiteral("Delete 1 selected document(s)?")});
    QCOMPARE(Two.Dialogs.Messages.first().InformativeText,
             Two.Second.BaseURL() + QStringLiteral("\n    customers/b1"));
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_bulk")), QStringList{QStringLiteral("POST /_bulk")});
    QVERIFY(Sent(Two.First, QStringLiteral("/_bulk")).isEmpty());
    QCOMPARE(DocumentIds(Two.Second, QStringLiteral("customers")), QStringList{QStringLiteral("b2")});
    QCOMPARE(DocumentIds(Two.First, QStringLiteral("customers")),
             (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
    QCOMPARE(ResultIDs(Two.W()), QStringList{QStringLiteral("b2")});
  }

  // The first click after Connect loads the node, whether it goes straight
  // to an index or first to the cluster node.
  void FirstClickAfterConnectLoadsTheDocuments_data()
  {
    QTest::addColumn<bool>("ClusterFirst");
    QTest::newRow("index at once") << false;
    QTest::newRow("cluster node, then index") << true;
  }
  void FirstClickAfterConnectLoadsTheDocuments()
  {
    QFETCH(bool, ClusterFirst);
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, [](TTestCluster& ACluster) { Fill(ACluster, QStringLiteral("a"), 3); });
    if (ClusterFirst)
    {
      ClickNode(Window.get(), ClusterNode(Window.get()));
      QCOMPARE(Sent(Cluster, QStringLiteral("/_cat/shards")).size(), 1);
    }
    Cluster.ClearRequests();
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("customers")));
    QCOMPARE(Sent(Cluster, QStringLiteral("/_search")), QStringList{QStringLiteral("GET /customers/_search")});
    QCOMPARE(ResultIDs(Window.get()).size(), 3);
    QCOMPARE(Hits(Window.get()), QStringLiteral("3 (showing 3)"));
    QCOMPARE(Tree(Window.get())->selectionModel()->selectedIndexes(),
             QModelIndexList{Child(ClusterNode(Window.get()), QStringLiteral("customers"))});
  }

  // Moving with the keys loads each node from its own cluster as well.
  void KeysLoadFromTheNodesOwnCluster()
  {
    TTwoClusters Two;
    QTreeView* LTree = Tree(Two.W());
    ClickNode(Two.W(), ClusterNode(Two.W(), 1));
    Two.ClearRequests();
    QTest::keyClick(LTree, Qt::Key_Right); // opens the second cluster's node
    QTest::keyClick(LTree, Qt::Key_Down);  // its "customers"
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_search")), QStringList{QStringLiteral("GET /customers/_search")});
    QVERIFY(Sent(Two.First, QStringLiteral("/_search")).isEmpty());
    QCOMPARE(ResultIDs(Two.W()), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));

    // Up twice: the second cluster's node, then the first's: each one's own shards.
    QTest::keyClick(LTree, Qt::Key_Up);
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_cat/shards")).size(), 1);
    QTest::keyClick(LTree, Qt::Key_Up);
    QCOMPARE(Sent(Two.First, QStringLiteral("/_cat/shards")).size(), 1);
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_cat/shards")).size(), 1);

    // Into the first cluster: its alias "shop" over its own indices.
    QTest::keyClick(LTree, Qt::Key_Right);
    for (int I = 0; I < 3; ++I) // customers, orders, shop
      QTest::keyClick(LTree, Qt::Key_Down);
    QCOMPARE(LTree->currentIndex(), Two.Node(0, QStringLiteral("shop")));
    QCOMPARE(Sent(Two.First, QStringLiteral("/_search")),
             (QStringList{QStringLiteral("GET /customers/_search"), QStringLiteral("GET /orders/_search"),
                          QStringLiteral("GET /shop/_search")}));
    QCOMPARE(Sent(Two.Second, QStringLiteral("/_search")).size(), 1);
    QCOMPARE(ResultIDs(Two.W()), (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}));
  }

  // After Connect and after Refresh no node is chosen, also once the tree
  // has the focus again, and no cluster is asked for its shards.
  void NothingIsChosenOrLoadedAfterConnectAndRefresh()
  {
    TTwoClusters Two;
    auto NothingChosen = [&Two]()
    {
      QTreeView* LTree = Tree(Two.W());
      return !LTree->currentIndex().isValid() && !LTree->selectionModel()->hasSelection() &&
             ResultIDs(Two.W()).isEmpty() &&
             Sent(Two.First, QStringLiteral("/_cat/shards")).isEmpty() &&
             Sent(Two.Second, QStringLiteral("/_cat/shards")).isEmpty();
    };
    QVERIFY(NothingChosen());
    Tree(Two.W())->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QVERIFY(NothingChosen());

    ClickNode(Two.W(), Two.Node(1, QStringLiteral("orders")));
    QCOMPARE(Tree(Two.W())->currentIndex(), Two.Node(1, QStringLiteral("orders")));
    Trigger(Two.W(), "ppmiRefresh");
    Two.Window->setFocus();
    Tree(Two.W())->setFocus(Qt::PopupFocusReason);
    QApplication::processEvents();
    QVERIFY(NothingChosen());

    // Connect to a cluster already in the tree rebuilds it the same way.
    ClickNode(Two.W(), Two.Node(0, QStringLiteral("customers")));
    Two.Dialogs.ModalAnswers.push_back(AnswerConnect(Two.First.BaseURL()));
    Trigger(Two.W(), "btnConnect");
    Tree(Two.W())->setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
    QVERIFY(NothingChosen());
  }

  // Ctrl+click takes the choice away: the pages empty and the commands that
  // want a node say so.
  void TakingTheSelectionAwayLeavesNothingChosen()
  {
    TTwoClusters Two;
    ClickNode(Two.W(), Two.Node(1, QStringLiteral("customers")));
    QVERIFY(!ResultIDs(Two.W()).isEmpty());
    DeselectNode(Two.W());
    QVERIFY(!Tree(Two.W())->currentIndex().isValid());
    QVERIFY(ResultIDs(Two.W()).isEmpty());
    Trigger(Two.W(), "btnFind");
    Trigger(Two.W(), "btnNodes");
    QCOMPARE(Two.Dialogs.MessageTexts(),
             (QStringList{QStringLiteral("You must select an index."), QStringLiteral("You must select a cluster")}));
    QCOMPARE(Two.Dialogs.UnexpectedModals, 0);
  }

  // A click on a node's check box ticks it and leaves the chosen node (and
  // what its pages show) alone; Space ticks the chosen node's own box.
  void CheckBoxesTickWithoutChoosingTheNode()
  {
    TTwoClusters Two;
    QTreeView* View = Tree(Two.W());
    const QModelIndex Customers = Two.Node(1, QStringLiteral("customers"));
    const QModelIndex Orders = Two.Node(1, QStringLiteral("orders"));
    const QModelIndex Shop = Two.Node(0, QStringLiteral("shop"));
    ClickNode(Two.W(), Customers);
    Two.ClearRequests();

    for (const QModelIndex& Node : {Orders, Shop})
    {
      ClickCheckBox(View, Node);
      QVERIFY(IsChecked(Node));
      QCOMPARE(View->currentIndex(), Customers);
    }
    ClickCheckBox(View, Orders);
    QVERIFY(!IsChecked(Orders));
    QVERIFY(IsChecked(Shop));
    // Nothing was loaded for the ticked nodes.
    QCOMPARE(Two.First.RequestCount() + Two.Second.RequestCount(), 0);
    QVERIFY(!ResultIDs(Two.W()).isEmpty());

    QVERIFY(!IsChecked(Customers));
    QTest::keyClick(View, Qt::Key_Space);
    QVERIFY(IsChecked(Customers));
    QCOMPARE(View->currentIndex(), Customers);
  }

  // Enter pressed at once on any question before a deletion answers No:
  // nothing is deleted. The question's informative text names the cluster
  // and what would be deleted; Escape answers No as well.
  void EnterAtOnceOnAQuestionBeforeADeletionDeletesNothing_data()
  {
    QTest::addColumn<QString>("Command");
    QTest::addColumn<int>("Key");
    QTest::addColumn<QString>("Named");
    QTest::newRow("Delete Indices") << "ppmiDeleteIndex" << int(Qt::Key_Return) << "customers";
    QTest::newRow("Delete Aliases") << "ppmiDeleteAliases" << int(Qt::Key_Return) << "shop";
    QTest::newRow("Delete Selected") << "ppmiDeleteDocuments" << int(Qt::Key_Enter) << "customers/b1";
    QTest::newRow("Delete By Query") << "btnDeleteQuery" << int(Qt::Key_Return)
                                     << "customers/_delete_by_query?wait_for_completion=true\n\nQuery:\n{\n"
                                        "    \"query\": {\n        \"match_all\": {\n        }\n    }\n}";
    QTest::newRow("console DELETE") << "btnConsole" << int(Qt::Key_Return) << "customers";
    QTest::newRow("Delete Indices, Escape") << "ppmiDeleteIndex" << int(Qt::Key_Escape) << "customers";
  }
  void EnterAtOnceOnAQuestionBeforeADeletionDeletesNothing()
  {
    QFETCH(QString, Command);
    QFETCH(int, Key);
    QFETCH(QString, Named);
    TTestCluster First(7);
    First.Start();
    Fill(First, QStringLiteral("a"), 3);
    TTestCluster Second(7);
    Second.Start();
    Fill(Second, QStringLiteral("b"), 2);
    TKeyedDialogs Dialogs(static_cast<Qt::Key>(Key));
    auto Window = StartConnectedTo(Dialogs, First.BaseURL());
    Dialogs.ModalAnswers.push_back(AnswerConnect(Second.BaseURL()));
    Trigger(Window.get(), "btnConnect");

    const QModelIndex Customers = Child(ClusterNode(Window.get(), 1), QStringLiteral("customers"));
    ClickNode(Window.get(), Customers);
    ClickRow(Results(Window.get()), 0);
    SetChecked(Customers);
    SetChecked(Child(ClusterNode(Window.get(), 1), QStringLiteral("shop")));
    if (Command == QLatin1String("btnDeleteQuery"))
      Dialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"query":{"match_all":{}}})")));
    if (Command == QLatin1String("btnConsole"))
      Dialogs.ModalAnswers.push_back(
          [](QDialog* ADialog)
          {
            ADialog->findChild<QLineEdit*>(QStringLiteral("ebURL"))->setText(QStringLiteral("customers"));
            QTest::mouseClick(ADialog->findChild<QPushButton*>(QStringLiteral("btnDelete")), Qt::LeftButton);
          });
    First.ClearRequests();
    Second.ClearRequests();

    Trigger(Window.get(), Command.toLatin1().constData());
    QCOMPARE(Dialogs.Messages.size(), 1);
    QCOMPARE(Dialogs.Answer, int(mrNo));
    QCOMPARE(Dialogs.DefaultButtons, QStringList{QStringLiteral("&No")});
    QCOMPARE(Dialogs.InformativeTexts,
             QStringList{Second.BaseURL() + QStringLiteral("\n    ") + Named});
    QCOMPARE(Changes(First), QStringList());
    QCOMPARE(Changes(Second), QStringList());
    QCOMPARE(Second.State().IndexNames(), (QStringList{QStringLiteral("customers"), QStringLiteral("orders")}));
    QCOMPARE(Second.State().AliasesOf(u"customers").size(), size_t(1));
    QCOMPARE(DocumentIds(Second, QStringLiteral("customers")), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));
  }

  // The informative text names every cluster concerned before it lists at
  // most ten names: a second cluster whose names lie beyond the ten still
  // shows, with its own count. The check boxes are ticked as the user ticks
  // them.
  void TheQuestionNamesEveryClusterBeforeTenNames()
  {
    TTestCluster First(7);
    First.Start();
    for (int I = 0; I < 12; ++I)
      First.State().AddIndex(QStringLiteral("a%1").arg(I, 2, 10, QLatin1Char('0')));
    TTestCluster Second(7);
    Second.Start();
    for (int I = 0; I < 3; ++I)
      Second.State().AddIndex(QStringLiteral("b%1").arg(I));
    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, First.BaseURL());
    Dialogs.ModalAnswers.push_back(AnswerConnect(Second.BaseURL()));
    Trigger(Window.get(), "btnConnect");
    for (int C = 0; C < 2; ++C)
      for (int I = 0; I < ChildCount(ClusterNode(Window.get(), C)); ++I)
        TickNode(Window.get(), ChildAt(ClusterNode(Window.get(), C), I));

    Trigger(Window.get(), "ppmiDeleteIndex");
    QCOMPARE(Dialogs.MessageTexts(),
             QStringList{QStringLiteral("Are sure you wish to delete the selected indexes? This action is irrevocable "
                                        "and cannot be undone.")});
    QStringList Expected{QStringLiteral("2 clusters:"), QStringLiteral("    ") + First.BaseURL() + QStringLiteral(" (12)"),
                         QStringLiteral("    ") + Second.BaseURL() + QStringLiteral(" (3)"), First.BaseURL()};
    for (int I = 0; I < 10; ++I)
      Expected.append(QStringLiteral("    a%1").arg(I, 2, 10, QLatin1Char('0')));
    Expected << QStringLiteral("    ... and 2 more") << Second.BaseURL() << QStringLiteral("    ... and 3 more");
    QCOMPARE(Dialogs.Messages.first().InformativeText, Expected.join(QLatin1Char('\n')));
    QCOMPARE(Changes(First), QStringList());
    QCOMPARE(Changes(Second), QStringList());
  }

  // A connect that fails says why in a dialog besides the log line, and
  // leaves no node behind: not even a cluster node whose index or alias
  // list could not be read.
  void AFailedConnectSaysWhyAndLeavesNoNode_data()
  {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QString>("Reason");
    QTest::newRow("refused") << "refused" << "";
    QTest::newRow("time-out") << "time-out" << "";
    QTest::newRow("401") << "401" << "HTTP/1.1 401 Unauthorized";
    QTest::newRow("TLS") << "tls" << "SSL certificate";
    QTest::newRow("not Elasticsearch") << "other" << "not the root document of an Elasticsearch cluster";
    QTest::newRow("index list") << "indices" << "Could not read the index list of ";
    QTest::newRow("alias list") << "aliases" << "Could not read the alias list of ";
  }
  void AFailedConnectSaysWhyAndLeavesNoNode()
  {
    QFETCH(QString, Kind);
    QFETCH(QString, Reason);
    TTestCluster Good(7);
    Good.Start();
    Fill(Good, QStringLiteral("a"), 1);
    TTestCluster Bad(7, Kind == QLatin1String("tls"));
    Bad.Start();
    Fill(Bad, QStringLiteral("b"), 1);
    QString URL = Bad.BaseURL();
    if (Kind == QLatin1String("refused"))
    {
      Bad.Stop();
    }
    else if (Kind == QLatin1String("time-out"))
    {
      TEndpointClient::SetStallTimeout(1);
      Bad.DelayNext(1, 5000, QStringLiteral("/"));
    }
    else if (Kind == QLatin1String("401"))
      Bad.EnableSecurity(QStringLiteral("elastic"), QStringLiteral("s3cret"));
    else if (Kind == QLatin1String("other"))
      Bad.FailNext(1, 200, QStringLiteral("/"));
    else if (Kind == QLatin1String("indices"))
      Bad.FailNext(1, 500, QStringLiteral("/_cat/indices"));
    else if (Kind == QLatin1String("aliases"))
      Bad.FailNext(1, 500, QStringLiteral("/_cat/aliases"));

    TTestDialogs Dialogs;
    auto Window = StartConnectedTo(Dialogs, Good.BaseURL());
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("orders")));
    Dialogs.ModalAnswers.push_back(AnswerConnect(URL));
    Trigger(Window.get(), "btnConnect");
    TEndpointClient::SetStallTimeout(60);

    QCOMPARE(Dialogs.Messages.size(), 1);
    const TTestDialogs::TMessage& Message = Dialogs.Messages.first();
    QCOMPARE(Message.Type, TMsgDlgType::mtError);
    if (Kind != QLatin1String("indices") && Kind != QLatin1String("aliases"))
      QVERIFY2(Message.Text.startsWith(QStringLiteral("Could not connect to ") + URL + QStringLiteral(": ")),
               qPrintable(Message.Text));
    QVERIFY2(Message.Text.contains(Reason), qPrintable(Message.Text));
    QVERIFY(Message.Text.size() > QStringLiteral("Could not connect to : ").size() + URL.size());
    QCOMPARE(LogLinesWith(Window.get(), QStringLiteral(" ERROR - ")).size(), 1);
    // Only the good cluster stays, whole.
    QCOMPARE(ClusterCount(Window.get()), 1);
    QCOMPARE(ChildCount(ClusterNode(Window.get())), 3);
  }

  // A total the server stopped counting at is shown as a lower bound; "Get
  // All" says when more match than it fetched.
  void LowerBoundsAndIncompletePagesAreToldAsSuch()
  {
    TTestCluster Cluster(7);
    TTestDialogs Dialogs;
    auto Window = StartAndConnect(Dialogs, Cluster, [](TTestCluster& ACluster) { Fill(ACluster, QStringLiteral("a"), 3); });
    ClickNode(Window.get(), Child(ClusterNode(Window.get()), QStringLiteral("customers")));

    Dialogs.ModalAnswers.push_back(AnswerQuery(QStringLiteral(R"({"track_total_hits": 2, "query": {"match_all": {}}})")));
    Trigger(Window.get(), "btnFind");
    QCOMPARE(Hits(Window.get()), QStringLiteral("at least 2"));

    // Documents added since the tree was loaded: the index's count (3) asks for too few.
    Cluster.State().AddDocument(u"customers", TTestDocument{QStringLiteral("a4"), QStringLiteral("_doc"), Source(QStringLiteral("late"))});
    Cluster.State().AddDocument(u"customers", TTestDocument{QStringLiteral("a5"), QStringLiteral("_doc"), Source(QStringLiteral("late"))});
    Trigger(Window.get(), "ppmiAll");
    QCOMPARE(Hits(Window.get()), QStringLiteral("5 (showing 3)"));
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("Only 3 of 5 matching documents were fetched.")});
    QCOMPARE(Dialogs.Messages.first().Type, TMsgDlgType::mtInformation);
    // A page of 10 is no "Get All": it says nothing.
    Trigger(Window.get(), "ppmi100");
    QCOMPARE(Dialogs.Messages.size(), 1);
  }
};

QTEST_MAIN(TSelectionTest)
#include "test_selection.moc"
