// The cluster tree's model: its structure under QAbstractItemModelTester
// while clusters and their children come and go, what each node shows and
// holds, and the check boxes kept as bits per cluster.
#include "cluster/Alias.h"
#include "cluster/ClusterInfo.h"
#include "cluster/ElasticIndex.h"
#include "ui/models/ClusterTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace
{
// Checks the cluster tree's model without any window or server. The helpers build clusters from a
// base URL and parse index and alias tables from text laid out like the server's own listings, so
// the nodes come from the real parsers. The tests add these to the model, then read it back
// through the usual model roles and the free functions that lead from a node to its cluster, index
// or alias. A cluster node has to exist before its indices and aliases can be set.
std::unique_ptr<TClusterInfo> Cluster(const QString& ABaseURL)
{
  auto Info = std::make_unique<TClusterInfo>(nullptr);
  Info->SetBaseURL(ABaseURL);
  return Info;
}

// The index table of a version 7 cluster with indices given out of order,
// with every kind of health; an empty health is a closed index's line.
TIndexTable Indices(const QStringList& ANames, const QStringList& AHealth)
{
  // Builds one line per name, with figures derived from the position. For the third name "c" with
  // health "red" it is "red open c u-c 1 0 1002 0 25kb 25kb". Health and name go into one arg()
  // call, so a percent sign in a name is not taken for a placeholder.
  QByteArray Text;
  for (qsizetype I = 0; I < ANames.size(); ++I)
  {
    // value() gives an empty string past the end of the list, so AHealth may be shorter than
    // ANames or empty.
    const QString Health = AHealth.value(I);
    Text += QStringLiteral("%1 open %2 u-%2 1 0 %3 0 %4kb %4kb\n")
                .arg(Health.isEmpty() ? QString() : Health, ANames[I])
                .arg(1000 + I)
                .arg(12.5 * double(I))
                .toUtf8();
  }
  return TIndexTable::Parse(Text, 7);
}

// The alias table of aliases on the index "beta".
TAliasTable Aliases(const QStringList& ANames)
{
  // Names are padded to 11 characters to stand under the header. leftJustified() does not cut, so
  // a name of 11 characters or more would run into "beta"; keep names to 10 at most.
  QByteArray Text = "alias      index filter routing.index routing.search\n";
  for (const QString& Name : ANames)
    Text += Name.leftJustified(11).toUtf8() + "beta  -      -             -\n";
  return TAliasTable::Parse(Text);
}

// The display texts of the direct children in row order. An invalid parent lists the clusters.
QStringList Texts(const QAbstractItemModel& AModel, const QModelIndex& AParent)
{
  QStringList Result;
  for (int I = 0; I < AModel.rowCount(AParent); ++I)
    Result.append(AModel.index(I, 0, AParent).data().toString());
  return Result;
}
} // namespace

class TClusterTreeModelTest : public QObject
{
  Q_OBJECT

private Q_SLOTS:
  void KeepsItsStructureWhileNodesComeAndGo()
  {
    TClusterTreeModel Model;
    // Attached while the model is still empty, so it follows each insertion and removal below and
    // fails the test when the signals do not match the rows.
    QAbstractItemModelTester Tester(&Model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex First = Model.AddCluster(Cluster(QStringLiteral("http://a:9200")), QStringLiteral("A"));
    const QModelIndex Second = Model.AddCluster(Cluster(QStringLiteral("http://b:9200")), QStringLiteral("B"));
    // Four names but three healths, so "10" is left without one. The names are given unsorted and
    // are expected back as 10, Alpha, alpha, beta, with capitals before small letters and the
    // aliases after the indices.
    Model.SetIndices(First, Indices({QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                     QStringLiteral("10")},
                                    {QStringLiteral("green"), QStringLiteral("yellow"), QStringLiteral("red")}));
    Model.SetAliases(First, Aliases({QStringLiteral("a-alias"), QStringLiteral("b-alias")}));
    Model.SetIndices(Second, Indices({QStringLiteral("only")}, {}));
    QCOMPARE(Texts(Model, QModelIndex()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(Texts(Model, First), (QStringList{QStringLiteral("10"), QStringLiteral("Alpha"), QStringLiteral("alpha"),
                                               QStringLiteral("beta"), QStringLiteral("a-alias"),
                                               QStringLiteral("b-alias")}));

    // Replacing a cluster's children leaves the other cluster and itself in place.
    Model.ClearChildren(First);
    QCOMPARE(Model.rowCount(First), 0);
    Model.SetIndices(First, Indices({QStringLiteral("gamma")}, {QStringLiteral("red")}));
    Model.SetAliases(First, Aliases({QStringLiteral("c-alias")}));
    // Setting aliases a second time replaces the first set: "c-alias" must be gone while the index
    // "gamma" stays.
    Model.SetAliases(First, Aliases({QStringLiteral("d-alias")}));
    QCOMPARE(Texts(Model, First), (QStringList{QStringLiteral("gamma"), QStringLiteral("d-alias")}));
    QCOMPARE(Texts(Model, Second), QStringList{QStringLiteral("only")});
    Model.RemoveCluster(First);
    QCOMPARE(Texts(Model, QModelIndex()), QStringList{QStringLiteral("B")});
    // After the removal "B" has moved from row 1 to row 0, and the plain indexes taken earlier do
    // not follow such a move. The node is therefore fetched again, and its child must still lead
    // to the right cluster.
    QCOMPARE(ClusterOf(Model.index(0, 0, Model.ClusterNode(0)))->BaseURL(), QStringLiteral("http://b:9200"));
  }

  void NodesShowAndHoldTheirData()
  {
    TClusterTreeModel Model;
    const QModelIndex Node = Model.AddCluster(Cluster(QStringLiteral("http://a:9200")), QStringLiteral("A Version: 7"));
    // "Yellow" with a capital and the empty health both get the ordinary index picture 1, because
    // just the exact texts "yellow" and "red" have pictures of their own.
    Model.SetIndices(Node, Indices({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                                    QStringLiteral("e")},
                                   {QStringLiteral("green"), QStringLiteral("yellow"), QStringLiteral("red"),
                                    QStringLiteral("Yellow"), QString()}));
    Model.SetAliases(Node, Aliases({QStringLiteral("all")}));

    // Pictures: 0 cluster, 1 index, 2 yellow, 3 red (exactly), 4 alias.
    QList<int> Images;
    for (int I = 0; I < Model.rowCount(Node); ++I)
      Images.append(Model.index(I, 0, Node).data(TClusterTreeModel::ImageIndexRole).toInt());
    QCOMPARE(Images, (QList<int>{1, 2, 3, 1, 1, 4}));
    QCOMPARE(Node.data(TClusterTreeModel::ImageIndexRole).toInt(), 0);
    QCOMPARE(Node.data(Qt::ToolTipRole).toString(), QStringLiteral("A Version: 7"));

    // The five indices take rows 0 to 4, so the alias is row 5. Row 2 is "c".
    const QModelIndex C = Model.index(2, 0, Node);
    const QModelIndex All = Model.index(5, 0, Node);
    QCOMPARE(NodeTypeOf(Node), TClusterTreeModel::ntCluster);
    QCOMPARE(NodeTypeOf(C), TClusterTreeModel::ntIndex);
    QCOMPARE(NodeTypeOf(All), TClusterTreeModel::ntAlias);
    QCOMPARE(NodeTypeOf(QModelIndex()), TClusterTreeModel::ntNone);
    const std::optional<TElasticIndex> Index = IndexOf(C);
    QVERIFY(Index);
    QCOMPARE(Index->IndexName(), QStringLiteral("c"));
    QCOMPARE(Index->Health(), QStringLiteral("red"));
    QCOMPARE(Index->UUID(), QStringLiteral("u-c"));
    // 1000 plus the position 2, as the helper wrote it.
    QCOMPARE(Index->DocCount(), qint64(1002));
    QCOMPARE(Index->StoreSize(), 25.6); // 25kb of 1024 bytes, in kilobytes of 1000
    // Asking a node of another kind for an index gives an empty optional, so callers have to test
    // the result before using it.
    QVERIFY(!IndexOf(All));
    QVERIFY(!IndexOf(Node));
    QCOMPARE(AliasOf(All)->AliasName(), QStringLiteral("all"));
    QVERIFY(!AliasOf(C));
    QCOMPARE(ClusterNodeOf(All), Node);
    QCOMPARE(ClusterNodeOf(Node), Node);
    QVERIFY(ClusterInfoOf(Node));
    // ClusterInfoOf() answers for the cluster node itself, while ClusterOf() also climbs from a
    // child to its cluster.
    QVERIFY(!ClusterInfoOf(C));
    QCOMPARE(ClusterOf(C), ClusterInfoOf(Node));

    // Base URLs are told apart exactly.
    QCOMPARE(Model.FindCluster(QStringLiteral("http://a:9200")), Node);
    QVERIFY(!Model.FindCluster(QStringLiteral("http://a:9200/")).isValid());
    QVERIFY(!Model.FindCluster(QStringLiteral("HTTP://a:9200")).isValid());
  }

  void CheckBoxesAreKeptPerNodeAndStartClear()
  {
    TClusterTreeModel Model;
    const QModelIndex A = Model.AddCluster(Cluster(QStringLiteral("http://a:9200")), QStringLiteral("A"));
    const QModelIndex B = Model.AddCluster(Cluster(QStringLiteral("http://b:9200")), QStringLiteral("B"));
    Model.SetIndices(A, Indices({QStringLiteral("x"), QStringLiteral("y")}, {}));
    Model.SetAliases(A, Aliases({QStringLiteral("z")}));
    Model.SetIndices(B, Indices({QStringLiteral("x")}, {}));
    // Created after the tree is filled, so the count below holds nothing but the check box
    // changes.
    QSignalSpy Changed(&Model, &QAbstractItemModel::dataChanged);

    // Checks the nodes out of tree order on purpose: row 2 of A, row 0 of B, then row 1 of A.
    for (const QModelIndex& Node : {Model.index(2, 0, A), Model.index(0, 0, B), Model.index(1, 0, A)})
      QVERIFY(Model.setData(Node, Qt::Checked, Qt::CheckStateRole));
    // One dataChanged signal for each box that was checked, so a view repaints it.
    QCOMPARE(Changed.size(), 3);
    QCOMPARE(Model.index(1, 0, A).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(Model.index(0, 0, A).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    QVERIFY(Model.flags(A) & Qt::ItemIsUserCheckable);
    // In the tree's order, whatever order they were checked in.
    QCOMPARE(Model.CheckedNodes(), (QModelIndexList{Model.index(1, 0, A), Model.index(2, 0, A), Model.index(0, 0, B)}));
    // The filter by node type leaves out the checked alias and keeps the tree order across
    // clusters.
    QCOMPARE(Model.CheckedNodes(TClusterTreeModel::ntIndex),
             (QModelIndexList{Model.index(1, 0, A), Model.index(0, 0, B)}));
    QCOMPARE(Model.CheckedNodes(TClusterTreeModel::ntAlias), QModelIndexList{Model.index(2, 0, A)});

    // Rebuilt nodes start unchecked.
    Model.ClearChildren(A);
    // The same names return in the same rows, yet "y" must not be checked again: the marks go with
    // the old nodes, and those of cluster B are not touched.
    Model.SetIndices(A, Indices({QStringLiteral("x"), QStringLiteral("y")}, {}));
    QCOMPARE(Model.CheckedNodes(), QModelIndexList{Model.index(0, 0, B)});
    // The display text cannot be set through the model, so the call is refused.
    QVERIFY(!Model.setData(Model.index(0, 0, A), QStringLiteral("x"), Qt::DisplayRole));
  }
};

QTEST_MAIN(TClusterTreeModelTest)
#include "test_clustertreemodel.moc"
