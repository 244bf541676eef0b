#pragma once

// Measures an operation beside its bare limit in the same run: every
// iteration times the operation and the bare limit (simdjson's DOM parse of
// the same bytes, or a bare walk over it), one after the other, so that a
// loaded machine slows both alike. The reported time is the operation's; the counters give
// the bare limit's time and the operation's pace as a share of the bare one.
// Register the benchmark with ->UseManualTime().

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QByteArray>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>

template <class TOperation, class TBare>
void RunBesideBare(benchmark::State& AState, std::int64_t ABytes, TOperation AOperation, TBare ABare)
{
  using TClock = std::chrono::steady_clock;
  double LOperationSeconds = 0;
  double LBareSeconds = 0;
  bool LBareFirst = false;
  for (auto _ : AState)
  {
    // The two take turns at going first, so that neither always finds the
    // processor's caches as the other left them.
    const auto LTime = [](auto& ARun)
    {
      const auto LStart = TClock::now();
      ARun();
      return std::chrono::duration<double>(TClock::now() - LStart).count();
    };
    double LOperation = 0;
    if (LBareFirst)
    {
      LBareSeconds += LTime(ABare);
      LOperation = LTime(AOperation);
    }
    else
    {
      LOperation = LTime(AOperation);
      LBareSeconds += LTime(ABare);
    }
    LBareFirst = !LBareFirst;
    LOperationSeconds += LOperation;
    AState.SetIterationTime(LOperation);
  }
  const double LIterations = double(AState.iterations());
  AState.SetBytesProcessed(std::int64_t(AState.iterations()) * ABytes);
  AState.counters["MB"] = double(ABytes) / 1e6;
  AState.counters["bare_ms"] = LIterations > 0 ? 1000 * LBareSeconds / LIterations : 0;
  AState.counters["pace_%"] = LOperationSeconds > 0 ? 100 * LBareSeconds / LOperationSeconds : 0;
}

// simdjson's DOM parse of ABytes with a parser kept between iterations, as
// a program that parses many documents would keep it.
class TDomParse
{
public:
  explicit TDomParse(const QByteArray& ABytes) : FPadded(ABytes.constData(), std::size_t(ABytes.size())) {}

  simdjson::dom::element operator()()
  {
    simdjson::dom::element LRoot;
    if (FParser.parse(FPadded).get(LRoot))
      throw std::runtime_error("simdjson refused the document");
    benchmark::DoNotOptimize(LRoot);
    return LRoot;
  }

private:
  simdjson::padded_string FPadded;
  simdjson::dom::parser FParser;
};
