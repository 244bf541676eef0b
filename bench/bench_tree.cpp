// The cluster tree of a large cluster, timed as the user waits for it,
// against a server answering from prepared bytes (see WindowBench.h):
//  - BM_ConnectToPaintedTree: the window's first showing connects (root
//    document, index list, alias list) until the tree has painted;
//  - BM_RefreshToPaintedTree: Refresh of that cluster until the tree has
//    painted again;
//  - BM_ExpandToPaintedTree: opening the cluster node of 100,000 indices.
// Beside each: fetching the same answers with the program's client and
// tokenizing the two tables (bare_ms), and the ratio (x_bare).
// Run by hand:  build-release/bench/bench_tree   (QT_QPA_PLATFORM defaults to offscreen)

#include "bench/WindowBench.h"

#include <QAction>
#include <QTest>
#include <QTreeView>

namespace
{
// The answers of a cluster of AIndices indices and AAliases aliases (the
// test cluster's large state: every tenth index yellow, aliases on two
// indices each, 200 nodes), recorded once per size.
TPreparedServer& Answers(int AIndices, int AAliases)
{
  static std::map<std::pair<int, int>, std::unique_ptr<TPreparedServer>> Servers;
  auto& Server = Servers[{AIndices, AAliases}];
  if (!Server)
  {
    Server = std::make_unique<TPreparedServer>();
    TTestCluster Cluster(7);
    Cluster.State().LoadScaleData(TTestScale{AIndices, AIndices * 5 / 2, 200, AAliases});
    Cluster.Start();
    RecordAnswers(Cluster, [](const QString& AURL) { NewWindow(AURL)->show(); }, *Server);
    Server->Start();
  }
  return *Server;
}

QTreeView* Tree(TfmMain& AWindow)
{
  return AWindow.findChild<QTreeView*>(QStringLiteral("MainTreeView"));
}

int IndexAndAliasNodes(TfmMain& AWindow)
{
  const QAbstractItemModel* Model = Tree(AWindow)->model();
  return Model->rowCount() == 1 ? Model->rowCount(Model->index(0, 0)) : -1;
}

// The bare limit of loading the tree: the three answers fetched, the two
// tables tokenized.
double BareLoad(const TPreparedServer& AServer, bool AWithRoot)
{
  const auto Start = TBenchClock::now();
  for (const auto& [Target, Body] : AServer.Bodies())
  {
    if (Target.rfind("/_cat/", 0) == 0)
      benchmark::DoNotOptimize(Tokenize(Fetch(AServer.BaseURL(), Target)));
    else if (AWithRoot && Target == "/")
      benchmark::DoNotOptimize(Fetch(AServer.BaseURL(), Target).size());
  }
  return SecondsSince(Start);
}

void BM_ConnectToPaintedTree(benchmark::State& AState)
{
  const int Indices = static_cast<int>(AState.range(0));
  const int Aliases = static_cast<int>(AState.range(1));
  TPreparedServer& Server = Answers(Indices, Aliases);
  TBeside Beside;
  for (auto _ : AState)
  {
    auto Window = NewWindow(Server.BaseURL());
    const auto Start = TBenchClock::now();
    Window->show(); // connects
    if (!WaitForPaint(PaintedPart(Tree(*Window))))
      AState.SkipWithError("the tree was not painted");
    const double Measured = SecondsSince(Start);
    if (IndexAndAliasNodes(*Window) != Indices + Aliases)
      AState.SkipWithError("the tree is incomplete");
    Window.reset();
    Beside.Add(AState, Measured, BareLoad(Server, true));
  }
  Beside.Finish(AState);
  AState.counters["nodes"] = Indices + Aliases;
}

void BM_RefreshToPaintedTree(benchmark::State& AState)
{
  const int Indices = static_cast<int>(AState.range(0));
  const int Aliases = static_cast<int>(AState.range(1));
  TPreparedServer& Server = Answers(Indices, Aliases);
  auto Window = NewWindow(Server.BaseURL());
  Window->show();
  QTreeView* View = Tree(*Window);
  auto* Refresh = Window->findChild<QAction*>(QStringLiteral("ppmiRefresh"));
  TBeside Beside;
  for (auto _ : AState)
  {
    // Refresh works on the node the user is on: the cluster node.
    const QModelIndex Cluster = View->model()->index(0, 0);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Cluster).center());
    WaitForPaint(PaintedPart(View));
    const auto Start = TBenchClock::now();
    Refresh->trigger(); // replaces every index and alias node of the cluster
    if (!WaitForPaint(PaintedPart(View)))
      AState.SkipWithError("the tree was not painted");
    Beside.Add(AState, SecondsSince(Start), BareLoad(Server, false));
  }
  if (IndexAndAliasNodes(*Window) != Indices + Aliases)
    AState.SkipWithError("the tree is incomplete");
  Beside.Finish(AState);
}

void BM_ExpandToPaintedTree(benchmark::State& AState)
{
  const int Indices = static_cast<int>(AState.range(0));
  const int Aliases = static_cast<int>(AState.range(1));
  TPreparedServer& Server = Answers(Indices, Aliases);
  auto Window = NewWindow(Server.BaseURL());
  Window->show();
  QTreeView* View = Tree(*Window);
  WaitForPaint(PaintedPart(View));
  const QModelIndex Cluster = View->model()->index(0, 0);
  for (auto _ : AState)
  {
    View->collapse(Cluster);
    WaitForPaint(PaintedPart(View));
    const auto Start = TBenchClock::now();
    View->expand(Cluster); // as the arrow or the Right key does
    if (!WaitForPaint(PaintedPart(View)))
      AState.SkipWithError("the tree was not painted");
    AState.SetIterationTime(SecondsSince(Start));
  }
}

// Index and alias counts: the last pair is the size the program must stay
// usable at; the smaller ones show how the time grows.
void Sizes(benchmark::internal::Benchmark* ABenchmark)
{
  ABenchmark->Args({10000, 1000})->Args({30000, 3000})->Args({100000, 10000});
  ABenchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
}
} // namespace

BENCHMARK(BM_ConnectToPaintedTree)->Apply(Sizes);
BENCHMARK(BM_RefreshToPaintedTree)->Apply(Sizes);
BENCHMARK(BM_ExpandToPaintedTree)->Args({100000, 10000})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
  return RunWindowBenchmarks(argc, argv);
}
