// The shards page of a large cluster (100,000 indices, 250,000 shard copies
// on 200 nodes), timed as the user waits for it, against a server answering
// from prepared bytes (see WindowBench.h):
//  - BM_ShardsPageToPainted: a click on the cluster node until the page has
//    painted its rows, flat (-1) and grouped by index name (0) or by node (7);
//  - BM_RegroupToPainted: choosing another group column of a loaded page;
//  - BM_SortToPainted: a click on a column's header of the loaded flat page
//    until the page has painted its rows in the new order (each click turns
//    the order around), and BM_SortModel the model's sort alone.
// Beside each: fetching the same table with the program's client and
// tokenizing it (bare_ms), and the ratio (x_bare).
// Run by hand:  build-release/bench/bench_shards_page

#include "bench/WindowBench.h"
#include "ui/models/GridDataSources.h"
#include "ui/models/ShardsGrouping.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace
{
QTreeView* Tree(TfmMain& AWindow)
{
  return AWindow.findChild<QTreeView*>(QStringLiteral("MainTreeView"));
}

// A click on the cluster node, as the user chooses it.
void ClickCluster(TfmMain& AWindow, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
  QTreeView* View = Tree(AWindow);
  const QModelIndex Cluster = View->model()->index(0, 0);
  QTest::mouseClick(View->viewport(), Qt::LeftButton, AModifiers, View->visualRect(Cluster).center());
}

// The window connected and showing its "Shards" page.
std::unique_ptr<TfmMain> ShardsWindow(const QString& AURL)
{
  auto Window = NewWindow(AURL);
  Window->show();
  auto* Pages = Window->findChild<QTabWidget*>(QStringLiteral("pcIndex"));
  Pages->setCurrentWidget(Window->findChild<QWidget*>(QStringLiteral("tsShards")));
  WaitForPaint(PaintedPart(Tree(*Window)));
  return Window;
}

TPreparedServer& Answers()
{
  static std::unique_ptr<TPreparedServer> Server;
  if (!Server)
  {
    Server = std::make_unique<TPreparedServer>();
    TTestCluster Cluster(7);
    Cluster.State().LoadScaleData(TTestScale());
    Cluster.Start();
    RecordAnswers(
        Cluster, [](const QString& AURL) { ClickCluster(*ShardsWindow(AURL)); }, *Server);
    Server->Start();
  }
  return *Server;
}

QWidget* ShardsView(TfmMain& AWindow)
{
  auto* Flat = AWindow.findChild<QTableView*>(QStringLiteral("tvShards"));
  return Flat->isHidden() ? AWindow.findChild<QWidget*>(QStringLiteral("tvShardsGrouped")) : Flat;
}

void GroupBy(TfmMain& AWindow, int AColumn)
{
  auto* Chooser = AWindow.findChild<QComboBox*>(QStringLiteral("cbShardsGroupBy"));
  Chooser->setCurrentIndex(Chooser->findData(AColumn));
}

int ShardRows(TfmMain& AWindow)
{
  const auto* Source = DataSource<TShardsGridDataSource>(static_cast<QAbstractItemView*>(ShardsView(AWindow)));
  return Source ? Source->GetRecordCount() : -1;
}

double BareShards(const TPreparedServer& AServer)
{
  const auto Start = TBenchClock::now();
  for (const auto& [Target, Body] : AServer.Bodies())
    if (Target.rfind("/_cat/shards", 0) == 0)
      benchmark::DoNotOptimize(Tokenize(Fetch(AServer.BaseURL(), Target)));
  return SecondsSince(Start);
}

void BM_ShardsPageToPainted(benchmark::State& AState)
{
  const int GroupColumn = static_cast<int>(AState.range(0));
  TPreparedServer& Server = Answers();
  auto Window = ShardsWindow(Server.BaseURL());
  GroupBy(*Window, GroupColumn);
  TBeside Beside;
  for (auto _ : AState)
  {
    // Nothing chosen, then the cluster node: the page loads anew.
    if (Tree(*Window)->currentIndex().isValid())
      ClickCluster(*Window, Qt::ControlModifier);
    const auto Start = TBenchClock::now();
    ClickCluster(*Window);
    if (!WaitForPaint(PaintedPart(ShardsView(*Window))))
      AState.SkipWithError("the page was not painted");
    Beside.Add(AState, SecondsSince(Start), BareShards(Server));
  }
  AState.counters["rows"] = ShardRows(*Window);
  Beside.Finish(AState);
}

void BM_RegroupToPainted(benchmark::State& AState)
{
  TPreparedServer& Server = Answers();
  auto Window = ShardsWindow(Server.BaseURL());
  ClickCluster(*Window);
  WaitForPaint(PaintedPart(ShardsView(*Window)));
  int Column = TShardsGridDataSource::colShardsIndexName;
  for (auto _ : AState)
  {
    // Alternates between the index name (100,000 groups) and the node (200).
    const auto Start = TBenchClock::now();
    GroupBy(*Window, Column);
    if (!WaitForPaint(PaintedPart(ShardsView(*Window))))
      AState.SkipWithError("the page was not painted");
    AState.SetIterationTime(SecondsSince(Start));
    Column = Column == TShardsGridDataSource::colShardsIndexName ? TShardsGridDataSource::colShardsNode
                                                                  : TShardsGridDataSource::colShardsIndexName;
  }
}
// The loaded flat page of the large cluster's shards, shared by the sort benchmarks.
TfmMain& LoadedFlatPage()
{
  static std::unique_ptr<TfmMain> Window;
  if (!Window)
  {
    Window = ShardsWindow(Answers().BaseURL());
    ClickCluster(*Window);
    WaitForPaint(PaintedPart(ShardsView(*Window)));
  }
  return *Window;
}

void BM_SortToPainted(benchmark::State& AState)
{
  const int Column = static_cast<int>(AState.range(0));
  TfmMain& Window = LoadedFlatPage();
  auto* View = Window.findChild<QTableView*>(QStringLiteral("tvShards"));
  QHeaderView* Header = View->horizontalHeader();
  for (auto _ : AState)
  {
    const QPoint Caption(Header->sectionViewportPosition(Column) + Header->sectionSize(Column) / 2,
                         Header->height() / 2);
    const auto Start = TBenchClock::now();
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, {}, Caption);
    if (!WaitForPaint(PaintedPart(View)))
      AState.SkipWithError("the page was not painted");
    AState.SetIterationTime(SecondsSince(Start));
  }
  if (Header->sortIndicatorSection() != Column)
    AState.SkipWithError("the click did not sort by the column");
  AState.counters["rows"] = ShardRows(Window);
}

void BM_SortModel(benchmark::State& AState)
{
  const int Column = static_cast<int>(AState.range(0));
  TfmMain& Window = LoadedFlatPage();
  auto* Model = qobject_cast<TGroupingProxyModel*>(Window.findChild<QTableView*>(QStringLiteral("tvShards"))->model());
  Qt::SortOrder Order = Qt::AscendingOrder;
  for (auto _ : AState)
  {
    const auto Start = TBenchClock::now();
    Model->sort(Column, Order);
    AState.SetIterationTime(SecondsSince(Start));
    Order = Order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  }
  AState.counters["rows"] = static_cast<double>(Model->RecordCount());
}

void EveryColumn(benchmark::internal::Benchmark* ABenchmark)
{
  for (int Column = TShardsGridDataSource::colShardsIndexName; Column <= TShardsGridDataSource::colShardsNode; ++Column)
    ABenchmark->Arg(Column);
  ABenchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
}
} // namespace

BENCHMARK(BM_SortModel)->Apply(EveryColumn);
BENCHMARK(BM_SortToPainted)->Apply(EveryColumn);
BENCHMARK(BM_ShardsPageToPainted)
    ->Arg(-1)
    ->Arg(TShardsGridDataSource::colShardsIndexName)
    ->Arg(TShardsGridDataSource::colShardsNode)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_RegroupToPainted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

int main(int argc, char** argv)
{
  return RunWindowBenchmarks(argc, argv);
}
