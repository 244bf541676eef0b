// Connecting the main window to a large cluster: the time from the window's
// first showing (root document, index list, alias list) until its tree holds
// every index and alias node, and the time of a Refresh of that cluster.
// Run by hand:  build/bench/bench_tree   (QT_QPA_PLATFORM defaults to offscreen)

#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "ui/main/CorvantisMain.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace
{
// A started test cluster of major version 7 with AIndices indices (every
// tenth yellow) and AAliases aliases, each on two indices.
std::unique_ptr<TTestCluster> LargeCluster(int AIndices, int AAliases)
{
  auto Cluster = std::make_unique<TTestCluster>(7);
  {
    TTestClusterState& State = Cluster->State();
    auto Guard = State.Lock();
    for (int I = 0; I < AIndices; ++I)
    {
      TTestIndex Index;
      Index.Name = QStringLiteral("index-%1").arg(I, 6, 10, QLatin1Char('0'));
      Index.UUID = QStringLiteral("u%1").arg(I, 21, 10, QLatin1Char('0'));
      Index.CreationDate = 1700000000000;
      if (I % 10 == 0)
        Index.Health = QStringLiteral("yellow");
      State.Indices.push_back(std::move(Index));
    }
    State.Aliases.reserve(static_cast<size_t>(AAliases) * 2);
    for (int A = 0; A < AAliases; ++A)
      for (int K = 0; K < 2; ++K)
      {
        TTestAlias Alias;
        Alias.Alias = QStringLiteral("alias-%1").arg(A, 5, 10, QLatin1Char('0'));
        Alias.Index = State.Indices[static_cast<size_t>((A * 7 + K) % AIndices)].Name;
        State.Aliases.push_back(std::move(Alias));
      }
  }
  Cluster->Start();
  return Cluster;
}

int TreeNodes(TfmMain& AWindow)
{
  const QTreeWidget* Tree = AWindow.findChild<QTreeWidget*>(QStringLiteral("MainTreeView"));
  return Tree->topLevelItemCount() == 1 ? Tree->topLevelItem(0)->childCount() : -1;
}

void BM_ConnectAndFillTree(benchmark::State& AState)
{
  const int Indices = static_cast<int>(AState.range(0));
  const int Aliases = static_cast<int>(AState.range(1));
  auto Cluster = LargeCluster(Indices, Aliases);
  for (auto _ : AState)
  {
    AState.PauseTiming();
    auto Window = std::make_unique<TfmMain>();
    Window->SetInitialURL(Cluster->BaseURL());
    AState.ResumeTiming();

    Window->show(); // connects: root document, index list, alias list, tree

    AState.PauseTiming();
    if (TreeNodes(*Window) != Indices + Aliases)
      AState.SkipWithError("the tree is incomplete");
    Window.reset();
    AState.ResumeTiming();
  }
  AState.SetComplexityN(Indices + Aliases);
  AState.counters["nodes"] = Indices + Aliases;
}

void BM_RefreshTree(benchmark::State& AState)
{
  const int Indices = static_cast<int>(AState.range(0));
  const int Aliases = static_cast<int>(AState.range(1));
  auto Cluster = LargeCluster(Indices, Aliases);
  TfmMain Window;
  Window.SetInitialURL(Cluster->BaseURL());
  Window.show();
  auto* Tree = Window.findChild<QTreeWidget*>(QStringLiteral("MainTreeView"));
  auto* Refresh = Window.findChild<QAction*>(QStringLiteral("ppmiRefresh"));
  for (auto _ : AState)
  {
    Tree->setCurrentItem(Tree->topLevelItem(0));
    Refresh->trigger(); // drops every node of the cluster and builds them anew
  }
  if (TreeNodes(Window) != Indices + Aliases)
    AState.SkipWithError("the tree is incomplete");
  AState.SetComplexityN(Indices + Aliases);
}

// Index and alias counts: the last pair is the size the program must stay
// usable at; the smaller ones show how the time grows.
void Sizes(benchmark::internal::Benchmark* ABenchmark)
{
  ABenchmark->Args({10000, 1000})->Args({30000, 3000})->Args({100000, 10000});
  ABenchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Complexity();
}
} // namespace

BENCHMARK(BM_ConnectAndFillTree)->Apply(Sizes);
BENCHMARK(BM_RefreshTree)->Apply(Sizes);

int main(int argc, char** argv)
{
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  QTemporaryDir Settings; // the window saves its size; keep that out of the user's settings
  TUtilities::SetSettingsFolder(Settings.path());
  // The first window makes its log page the logger's receiver; later
  // windows find it withdrawn and their lines are dropped. No log file.
  TFileLogger::SetDefaultLogFolder(Settings.path());

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
