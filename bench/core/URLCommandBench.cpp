// Parsing commands from a URL and from an argument list (goal: at most 1 µs each).
#include <benchmark/benchmark.h>

#include "URLCommand.hpp"

namespace tarnwick {
namespace {

void BM_URLCommandParseURL(benchmark::State& state) {
  const std::string url = "tarnwick://activate?hours=2&minutes=30";
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    benchmark::DoNotOptimize(URLCommand::parse(url));
  }
}
BENCHMARK(BM_URLCommandParseURL);

void BM_URLCommandParseArguments(benchmark::State& state) {
  const std::vector<std::string> arguments = {"--activate", "--hours=2", "--minutes=30"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(arguments);
    benchmark::DoNotOptimize(URLCommand::parse(arguments));
  }
}
BENCHMARK(BM_URLCommandParseArguments);

// For comparison: an "until" reads the clock and builds the user's calendar.
void BM_URLCommandParseURLUntil(benchmark::State& state) {
  const std::string url = "tarnwick://activate?until=17:30";
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    benchmark::DoNotOptimize(URLCommand::parse(url));
  }
}
BENCHMARK(BM_URLCommandParseURLUntil);

}  // namespace
}  // namespace tarnwick
