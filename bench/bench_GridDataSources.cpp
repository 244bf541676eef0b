// Showing large lists in the grids: a search result of 10,000 hits and the
// shards page of 250,000 shards, each from the response text to a painted
// view, plus the footer sum of the shards' store over every row.
#include "bench/WidgetBenchMain.h"
#include "ui/models/GridDataSources.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

QString ShardsText(int ACount)
{
  QString LText;
  LText.reserve(ACount * 80);
  for (int I = 0; I < ACount; ++I)
  {
    const int LIndex = I / 10;
    LText += QStringLiteral("index-%1 %2 %3 STARTED %4 %5.%6mb 10.0.%7.%8 node-%9\n")
               .arg(LIndex)
               .arg(I % 5)
               .arg(I % 2 == 0 ? QLatin1Char('p') : QLatin1Char('r'))
               .arg(1000 + I)
               .arg(I % 900)
               .arg(I % 10)
               .arg(I % 200 / 100)
               .arg(I % 100)
               .arg(I % 200);
  }
  return LText;
}

QString SearchText(int AHits)
{
  QString LText = QStringLiteral("{\"took\":7,\"timed_out\":false,\"hits\":{\"total\":{\"value\":%1,\"relation\":\"eq\"},"
                                 "\"max_score\":1.0,\"hits\":[")
                    .arg(AHits);
  for (int I = 0; I < AHits; ++I)
  {
    if (I > 0)
      LText += QLatin1Char(',');
    LText += QStringLiteral("{\"_index\":\"logs\",\"_id\":\"id-%1\",\"_score\":1.0,\"_source\":{\"user\":\"u%1\","
                            "\"message\":\"message number %1\",\"count\":%1,\"tags\":[\"a\",\"b\"]}}")
               .arg(I);
  }
  LText += QStringLiteral("]}}");
  return LText;
}

std::unique_ptr<QTableView> NewView(bool ASorting)
{
  auto LView = std::make_unique<QTableView>();
  LView->resize(1200, 800);
  if (ASorting)
  {
    auto* LProxy = new QSortFilterProxyModel(LView.get());
    LProxy->setSortRole(TCustomGridDataSource::ValueRole);
    LView->setModel(LProxy);
  }
  return LView;
}

// Parse the "_cat/shards" text, attach a source over the list (the source
// copies it, the caller frees it) and paint the visible rows.
void BM_ShardsPage(benchmark::State& AState)
{
  const int LCount = static_cast<int>(AState.range(0));
  const bool LSorting = AState.range(1) != 0;
  const QString LText = ShardsText(LCount);
  auto LView = NewView(LSorting);
  for (auto _ : AState)
  {
    auto LList = TShardList::GetAll(LText);
    ReplaceDataSource(LView.get(), std::make_unique<TShardsGridDataSource>(LList.get()));
    LList.reset();
    benchmark::DoNotOptimize(LView->grab());
  }
  AState.counters["rows"] = LView->model()->rowCount();
  AState.SetItemsProcessed(AState.iterations() * LCount);
}
BENCHMARK(BM_ShardsPage)->Args({250000, 0})->Args({250000, 1})->Unit(benchmark::kMillisecond);

// Attaching alone: the deep copy of the list and the view's reset.
void BM_ShardsAttach(benchmark::State& AState)
{
  const auto LList = TShardList::GetAll(ShardsText(static_cast<int>(AState.range(0))));
  auto LView = NewView(false);
  for (auto _ : AState)
    ReplaceDataSource(LView.get(), std::make_unique<TShardsGridDataSource>(LList.get()));
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_ShardsAttach)->Arg(250000)->Unit(benchmark::kMillisecond);

// The footer sum of "Store (Bytes)" over every row, read cell by cell.
void BM_ShardsStoreSum(benchmark::State& AState)
{
  const auto LList = TShardList::GetAll(ShardsText(static_cast<int>(AState.range(0))));
  TShardsGridDataSource LSource(LList.get());
  for (auto _ : AState)
  {
    double LSum = 0;
    const int LRows = LSource.rowCount();
    for (int R = 0; R < LRows; ++R)
      LSum += LSource.data(LSource.index(R, TShardsGridDataSource::colShardsStore), TCustomGridDataSource::ValueRole)
                .toDouble();
    benchmark::DoNotOptimize(LSum);
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_ShardsStoreSum)->Arg(250000)->Unit(benchmark::kMillisecond);

// A search response of 10,000 hits from text to the painted results grid,
// then the first hit's document in the document grid.
void BM_ResultsPage(benchmark::State& AState)
{
  const int LHits = static_cast<int>(AState.range(0));
  const QString LText = SearchText(LHits);
  // Set up as the main window sets them up: columns fitted to each new source.
  auto LResultsView = NewView(false);
  SetUpGridColumns(LResultsView.get(), TResultGridDataSource::colResultsID);
  auto LDocumentView = NewView(false);
  SetUpGridColumns(LDocumentView.get(), TDocumentGridDataSource::colDocumentFieldValue);
  for (auto _ : AState)
  {
    auto LList = TElasticSearchResults::GetAll(LText);
    ReplaceDataSource(LResultsView.get(), std::make_unique<TResultGridDataSource>(LList.get()));
    LList.reset();
    const auto* LSource = DataSource<TResultGridDataSource>(LResultsView.get());
    auto LDocument = LSource->List()->SearchResults(0)->GetDocument();
    ReplaceDataSource(LDocumentView.get(), std::make_unique<TDocumentGridDataSource>(LDocument.get()));
    benchmark::DoNotOptimize(LResultsView->grab());
    benchmark::DoNotOptimize(LDocumentView->grab());
  }
  AState.counters["rows"] = LResultsView->model()->rowCount();
  AState.SetItemsProcessed(AState.iterations() * LHits);
}
BENCHMARK(BM_ResultsPage)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
  return RunWidgetBenchmarks(argc, argv);
}
