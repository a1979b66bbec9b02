// The main view in an offscreen 600 x 420 window: built and drawn once, redrawn whole (at the
// desktop scales 1 and 2: four times the pixels), its tabs rebuilt for 1 000 functions in 20 tabs,
// and the 1 MB configuration selected from the list.
#include "LargeConfiguration.h"

#include <AppDir.h>
#include <CommandRunner.h>
#include <ConfigBox.h>
#include <ConfigItem.h>
#include <ConfigListView.h>
#include <ConnectBox.h>
#include <MainView.h>

#include <DisplayScale.h>
#include <TabView.h>
#include <Window.h>
#include <WindowPrivate.h>

#include <benchmark/benchmark.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using BPrivate::WindowAccess;

namespace {

struct WithoutDisplay {
	WithoutDisplay() { unsetenv("DISPLAY"); }
} sWithoutDisplay;

// A window that is never shown: the benchmark drives it from its own thread under the lock.
BWindow* NewWindow()
{
	return new BWindow(BRect(100, 100, 700, 520), "Tovaris", B_TITLED_WINDOW, 0);
}

void Draw(BWindow* window)
{
	window->UpdateIfNeeded();
}

// An application folder with the given configurations in it, removed at the end.
class BenchFolder {
public:
	BenchFolder()
	{
		const char* base = getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/tovaris-ui-XXXXXX";
		fPath = mkdtemp(pattern.data());
		std::filesystem::create_directories(fPath + "/Configurations");
		SetAppDir(fPath.c_str());
		// No user folders of the one who runs it in the figures.
		setenv("XDG_DATA_HOME", (fPath + "/data").c_str(), 1);
	}
	~BenchFolder()
	{
		SetAppDir(nullptr);
		unsetenv("XDG_DATA_HOME");
		std::filesystem::remove_all(fPath);
	}
	std::string Add(const char* leaf, const std::string& text)
	{
		std::string path = fPath + "/Configurations/" + leaf;
		FILE* file = fopen(path.c_str(), "w");
		fwrite(text.data(), 1, text.size(), file);
		fclose(file);
		return path;
	}

private:
	std::string fPath;
};

// 1 000 functions in 20 tabs of 50.
std::string ThousandFunctions()
{
	std::string text = "MessageReceiver = \"application/x-vnd.Bench-Player\"\n";
	for (int tab = 0; tab < 20; tab++) {
		text += "Tab Page " + std::to_string(tab) + " {\n";
		for (int i = 0; i < 50; i++)
			text += "\tFunction " + std::to_string(tab * 50 + i) + " = SendMessage 'PLAY'\n";
		text += "}\n";
	}
	return text;
}

void BM_BuildAndDrawOnce(benchmark::State& state)
{
	BenchFolder folder;
	folder.Add("Player.zepc", ThousandFunctions());
	for (auto _ : state) {
		BWindow* window = NewWindow();
		window->Lock();
		auto* view = new MainView(window->Bounds());
		window->AddChild(view);
		Draw(window);
		state.PauseTiming();
		window->Quit();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_BuildAndDrawOnce)->Unit(benchmark::kMillisecond);

// The argument is the number of Execute commands (`sleep`) that run meanwhile, started by the
// window as a key does: they run beside it, not on its thread.
void BM_FullRedraw(benchmark::State& state)
{
	BenchFolder folder;
	std::string path = folder.Add("Player.zepc", ThousandFunctions());
	BPrivate::SetDisplayScale(state.range(0) / 100.0f);
	BWindow* window = NewWindow();
	BPrivate::SetDisplayScale(1);
	window->Lock();
	auto* view = new MainView(window->Bounds());
	window->AddChild(view);
	view->connectBox->SetCurrentConfig(path.c_str());
	std::string pids = path + ".pids";
	CommandRunner commands(window, [](const CommandRunner::Ended&) {});
	// Each shell becomes its sleep, so the ids written are those to stop at the end.
	std::string sleeper = "echo $$ >> '" + pids + "'; exec sleep 600";
	for (int64_t i = 0; i < state.range(1); i++)
		commands.Start(sleeper.c_str(), "Sleep", nullptr);
	Draw(window);
	for (auto _ : state) {
		view->Redraw();
		Draw(window);
	}
	std::ifstream started(pids);
	for (pid_t pid; started >> pid;)
		kill(pid, SIGTERM);
	window->Quit();
}
// The arguments: the scale in hundredths, and how many commands run meanwhile.
BENCHMARK(BM_FullRedraw)
	->ArgNames({"scale", "commands"})
	->Args({100, 0})
	->Args({200, 0})
	->Args({100, 10})
	->Unit(benchmark::kMillisecond);

void BM_RebuildTabs1000Functions(benchmark::State& state)
{
	BenchFolder folder;
	std::string path = folder.Add("Player.zepc", ThousandFunctions());
	BWindow* window = NewWindow();
	window->Lock();
	auto* view = new MainView(window->Bounds());
	window->AddChild(view);
	view->connectBox->currentConfig = path.c_str();
	for (auto _ : state) {
		view->connectBox->ModifyTheTabView();
		benchmark::DoNotOptimize(view->connectBox->tabView->CountTabs());
	}
	window->Quit();
}
BENCHMARK(BM_RebuildTabs1000Functions)->Unit(benchmark::kMillisecond);

// Read, rebuild and redraw, as a click on the list's row does.
void BM_SelectLargeConfiguration(benchmark::State& state)
{
	BenchFolder folder;
	folder.Add("Small.zepc", ThousandFunctions());
	std::string large = folder.Add("Large.zepc",
		bench_config::ConfigurationText(bench_config::TabsFor(1024 * 1024)));
	BWindow* window = NewWindow();
	window->Lock();
	auto* view = new MainView(window->Bounds());
	window->AddChild(view);
	ConfigListView* list = view->configBox->listView;
	int32 largeIndex = std::string(static_cast<ConfigItem*>(list->ItemAt(0))->GetFileName())
			== large
		? 0
		: 1;
	Draw(window);
	for (auto _ : state) {
		state.PauseTiming();
		list->Select(1 - largeIndex);
		view->connectBox->SetCurrentConfig(view->configBox->GetCurrentConfig());
		Draw(window);
		state.ResumeTiming();
		list->Select(largeIndex);
		view->connectBox->SetCurrentConfig(view->configBox->GetCurrentConfig());
		Draw(window);
	}
	window->Quit();
}
BENCHMARK(BM_SelectLargeConfiguration)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
