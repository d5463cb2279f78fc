// Parsing commands from a URL and from an argument list (goal: at most 1 µs each without "until").
#include <benchmark/benchmark.h>

#include <boost/url/parse.hpp>

#include "core/awake/URLCommand.hpp"

namespace tarnwick {
namespace {

void BM_URLCommandParseURL(benchmark::State& state, std::string url) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    benchmark::DoNotOptimize(URLCommand::parse(url));
  }
}
BENCHMARK_CAPTURE(BM_URLCommandParseURL, duration, "tarnwick://activate?hours=2&minutes=30");
// For comparison: an "until" also reads the clock and builds the user's calendar.
BENCHMARK_CAPTURE(BM_URLCommandParseURL, until, "tarnwick://activate?until=17:30");

// For comparison: Boost.URL's parse alone, on which the reading of a URL rests.
void BM_BoostParseURI(benchmark::State& state) {
  std::string url = "tarnwick://activate?hours=2&minutes=30";
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    benchmark::DoNotOptimize(boost::urls::parse_uri(url));
  }
}
BENCHMARK(BM_BoostParseURI);

void BM_URLCommandParseArguments(benchmark::State& state) {
  const std::vector<std::string> arguments = {"--activate", "--hours=2", "--minutes=30"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(arguments);
    benchmark::DoNotOptimize(URLCommand::parse(arguments));
  }
}
BENCHMARK(BM_URLCommandParseArguments);

}  // namespace
}  // namespace tarnwick
