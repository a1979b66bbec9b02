// Reading a large configuration: 10 000 functions in 100 tabs, about 1 MB, read with
// GetConfiguration, beside the same file read line by line with RFile alone.
#include <ConfigReader.h>
#include <RFile.h>

#include "LargeConfiguration.h"

#include <benchmark/benchmark.h>

namespace {

using bench_config::LargeConfiguration;

const int kTabs = 100;

const LargeConfiguration& File()
{
	static LargeConfiguration file(kTabs);
	return file;
}

void BM_GetConfiguration(benchmark::State& state)
{
	const LargeConfiguration& file = File();
	int64_t functions = 0;
	for (auto _ : state) {
		ConfigurationNode* configuration = GetConfiguration(file.Path());
		if (configuration == nullptr) {
			state.SkipWithError("the configuration did not load");
			return;
		}
		state.PauseTiming();
		functions = 0;
		for (const TabNode* tab = configuration->members.tabs.First(); tab != nullptr;
			 tab = tab->Next())
			functions += tab->members.functions.HowMany();
		delete configuration;
		state.ResumeTiming();
	}
	state.counters["functions"] = (double)functions;
	state.counters["file_bytes"] = (double)file.Size();
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.Size());
}
BENCHMARK(BM_GetConfiguration)->Unit(benchmark::kMillisecond);

// Loading and then destroying, as the function tab view does when it takes only the tabs.
void BM_GetConfigurationAndDestroy(benchmark::State& state)
{
	const LargeConfiguration& file = File();
	for (auto _ : state)
		delete GetConfiguration(file.Path());
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.Size());
}
BENCHMARK(BM_GetConfigurationAndDestroy)->Unit(benchmark::kMillisecond);

void BM_RFileLines(benchmark::State& state)
{
	const LargeConfiguration& file = File();
	int64_t lines = 0;
	for (auto _ : state) {
		RFile reader;
		if (!reader.InitBuff() || reader.SetTo(file.Path(), B_READ_ONLY) != B_OK) {
			state.SkipWithError("the file did not open");
			return;
		}
		char line[1024];
		lines = 0;
		while (reader.ReadString(line, sizeof(line)))
			lines++;
		benchmark::DoNotOptimize(lines);
	}
	state.counters["lines"] = (double)lines;
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.Size());
}
BENCHMARK(BM_RFileLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
