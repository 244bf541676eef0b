// The shards page of 250,000 shards as the main window shows it: a tree
// view over the grouping model with the store total in the footer.
//  - BM_ShardsPageFromResponse: from the "_cat/shards" text to the filled,
//    painted page, flat and grouped by "Index Name" (the plain table view
//    without grouping is measured in bench_GridDataSources).
//  - BM_ShardsRegroup: changing the group column of a loaded page.
//  - BM_ShardsPageInWindow: selecting the cluster node of the main window
//    against the test cluster (request, parse, page), end to end.
#include "bench/WidgetBenchMain.h"
#include "Common/FileLogger.h"
#include "Common/Utilities.h"
#include "TestCluster.h"
#include "cluster/Shard.h"
#include "ui/main/CorvantisMain.h"
#include "ui/models/GridDataSources.h"
#include "ui/models/ShardsGrouping.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// 25,000 indices of 5 primaries with one replica each.
QString ShardsText(int ACount)
{
  QString LText;
  LText.reserve(qsizetype(ACount) * 80);
  for (int I = 0; I < ACount; ++I)
    LText += QStringLiteral("index-%1 %2 %3 STARTED %4 %5.%6mb 10.0.%7.%8 node-%9\n")
               .arg(I / 10)
               .arg(I % 5)
               .arg(I % 2 == 0 ? QLatin1Char('p') : QLatin1Char('r'))
               .arg(1000 + I)
               .arg(I % 900)
               .arg(I % 10)
               .arg(I % 200 / 100)
               .arg(I % 100)
               .arg(I % 200);
  return LText;
}

// The page as the main window builds it.
struct TShardsPage
{
  QWidget Page;
  QTreeView* View = nullptr;
  TGroupingProxyModel* Model = nullptr;
  TGridFooter* Footer = nullptr;

  TShardsPage()
  {
    auto* Layout = new QVBoxLayout(&Page);
    View = new QTreeView(&Page);
    View->setUniformRowHeights(true);
    Model = new TGroupingProxyModel(View);
    Model->SetSumColumn(TShardsGridDataSource::colShardsStore);
    View->setModel(Model);
    Footer = new TGridFooter(View, Model, &Page);
    Layout->addWidget(View);
    Layout->addWidget(Footer);
    Page.resize(1200, 800);
  }
};

void BM_ShardsPageFromResponse(benchmark::State& AState)
{
  const int LCount = static_cast<int>(AState.range(0));
  const int LGroupColumn = static_cast<int>(AState.range(1));
  const QString LText = ShardsText(LCount);
  TShardsPage LPage;
  LPage.Model->SetGroupColumn(LGroupColumn);
  for (auto _ : AState)
  {
    auto LList = TShardList::GetAll(LText);
    ReplaceDataSource(LPage.View, std::make_unique<TShardsGridDataSource>(LList.get()));
    LList.reset();
    benchmark::DoNotOptimize(LPage.Page.grab());
  }
  AState.counters["rows"] = LPage.Model->rowCount();
  AState.counters["groups"] = LPage.Model->GroupCount();
  AState.SetItemsProcessed(AState.iterations() * LCount);
}
BENCHMARK(BM_ShardsPageFromResponse)->Args({250000, -1})->Args({250000, 0})->Unit(benchmark::kMillisecond);

void BM_ShardsRegroup(benchmark::State& AState)
{
  const int LCount = static_cast<int>(AState.range(0));
  TShardsPage LPage;
  {
    auto LList = TShardList::GetAll(ShardsText(LCount));
    ReplaceDataSource(LPage.View, std::make_unique<TShardsGridDataSource>(LList.get()));
  }
  int LColumn = 0;
  for (auto _ : AState)
  {
    // Alternates between the index name (25,000 groups) and the node (200).
    LPage.Model->SetGroupColumn(LColumn);
    LColumn = LColumn == 0 ? TShardsGridDataSource::colShardsNode : 0;
    benchmark::DoNotOptimize(LPage.Page.grab());
  }
  AState.SetItemsProcessed(AState.iterations() * LCount);
}
BENCHMARK(BM_ShardsRegroup)->Arg(250000)->Unit(benchmark::kMillisecond);

void BM_ShardsPageInWindow(benchmark::State& AState)
{
  QTemporaryDir LSettings;
  TUtilities::SetSettingsFolder(LSettings.path());
  TTestCluster LCluster(7);
  LCluster.Start();
  {
    TTestClusterState& LState = LCluster.State();
    TTestNode LNode;
    LNode.Name = QStringLiteral("node-2");
    LState.AddNode(LNode);
    const int LIndices = static_cast<int>(AState.range(0)) / 10;
    for (int I = 0; I < LIndices; ++I)
      LState.AddIndex(QStringLiteral("index-%1").arg(I), 5, 1).StoreSizeBytes = 1000000 + I;
  }
  TFileLogger::CloseLog();
  auto LWindow = std::make_unique<TfmMain>();
  LWindow->SetInitialURL(LCluster.BaseURL());
  LWindow->show();
  auto* LTree = LWindow->findChild<QTreeView*>(QStringLiteral("MainTreeView"));
  auto* LView = LWindow->findChild<QTreeView*>(QStringLiteral("tvShards"));
  const QModelIndex LNode = LTree->model()->index(0, 0);
  if (!LNode.isValid())
  {
    AState.SkipWithError("the test cluster could not be connected");
    return;
  }
  for (auto _ : AState)
  {
    LTree->setCurrentIndex(QModelIndex());
    LTree->setCurrentIndex(LNode);
    benchmark::DoNotOptimize(LView->grab());
  }
  AState.counters["rows"] = LView->model()->rowCount();
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
  LWindow.reset();
  TFileLogger::CloseLog();
}
BENCHMARK(BM_ShardsPageInWindow)->Arg(250000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  return RunWidgetBenchmarks(argc, argv);
}
