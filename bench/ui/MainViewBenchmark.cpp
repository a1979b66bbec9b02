// The main view in an offscreen 600 x 420 window: built and drawn once, redrawn whole (at the
// desktop scales 1 and 2: four times the pixels), its tabs rebuilt for 1 000 functions in 20 tabs,
// the 1 MB configuration selected from the list, a tab of 200 000 functions made while the
// window keeps answering, and a command refused for want of descriptors.
#include "LargeConfiguration.h"

#include <AppDir.h>
#include <CommandRunner.h>
#include <ConfigBox.h>
#include <ConfigItem.h>
#include <ConfigListView.h>
#include <ConnectBox.h>
#include <MainView.h>

#include <DisplayScale.h>
#include <Handler.h>
#include <TabView.h>
#include <Window.h>
#include <WindowPrivate.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// A command asked for with no descriptor left: how long the refusal holds the caller (the window,
// in the program), where it once waited for the command to end.
void BM_CommandRefusedWithoutDescriptors(benchmark::State& state)
{
	BWindow* window = NewWindow();
	window->Lock();
	CommandRunner commands(window, [](const CommandRunner::Ended&) {});
	struct rlimit saved;
	getrlimit(RLIMIT_NOFILE, &saved);
	struct rlimit low = {256, saved.rlim_max};
	setrlimit(RLIMIT_NOFILE, &low);
	std::vector<int> filler;
	for (int fd; (fd = dup(STDIN_FILENO)) >= 0;)
		filler.push_back(fd);
	int refused = 0;
	for (auto _ : state)
		refused += commands.Start("sleep 20", "Slow", nullptr) == B_NO_MORE_FDS;
	for (int fd : filler)
		close(fd);
	setrlimit(RLIMIT_NOFILE, &saved);
	state.counters["refused"] = refused;
	window->Quit();
}
BENCHMARK(BM_CommandRefusedWithoutDescriptors)->Unit(benchmark::kMicrosecond);

// Counts what reaches it, so that the benchmark sees when the window has answered.
class Echo : public BHandler {
public:
	Echo() : BHandler("echo") {}
	void MessageReceived(BMessage*) override { answered++; }
	std::atomic<int> answered{0};
};

// One tab of 200 000 functions (5 MB) selected in a running window: how long the window takes at
// most to answer a message posted to it while the tab's buttons are being made, and how long it
// takes to make them all.
void BM_LargeTabSelected_LongestAnswerWhileItsButtonsAreMade(benchmark::State& state)
{
	const int functions = 200000;
	std::string text = "MessageReceiver = \"application/x-vnd.Bench-Player\"\nTab Page {\n";
	for (int i = 0; i < functions; i++)
		text += "\tFunction " + std::to_string(i) + " = SendMessage 'PLAY'\n";
	text += "}\n";
	BenchFolder folder;
	std::string path = folder.Add("Large.zepc", text);
	std::string small = folder.Add("Small.zepc", ThousandFunctions());
	double longest = 0, whole = 0, selected = 0, left = 0;
	for (auto _ : state) {
		BWindow* window = NewWindow();
		auto* echo = new Echo;
		window->Lock();
		window->AddHandler(echo);
		auto* view = new MainView(window->Bounds());
		window->AddChild(view);
		window->Show();
		window->Unlock();
		auto start = std::chrono::steady_clock::now();
		window->Lock();
		view->connectBox->SetCurrentConfig(path.c_str());
		window->Unlock();
		selected = std::chrono::duration<double, std::milli>(
			std::chrono::steady_clock::now() - start)
					   .count();
		for (;;) {
			int before = echo->answered;
			auto posted = std::chrono::steady_clock::now();
			window->PostMessage('ping', echo);
			while (echo->answered == before)
				std::this_thread::yield();
			longest = std::max(longest,
				std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted)
					.count());
			window->Lock();
			BView* page = view->connectBox->tabView->ViewForTab(0);
			bool done = page != nullptr && page->CountChildren() == functions;
			window->Unlock();
			if (done)
				break;
		}
		whole = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
					.count();
		auto leaving = std::chrono::steady_clock::now();
		window->Lock();
		view->connectBox->SetCurrentConfig(small.c_str());
		left = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - leaving)
				   .count();
		window->Quit();
	}
	state.counters["select_ms"] = selected;
	state.counters["select_another_ms"] = left;
	state.counters["longest_answer_ms"] = longest;
	state.counters["all_buttons_ms"] = whole;
}
BENCHMARK(BM_LargeTabSelected_LongestAnswerWhileItsButtonsAreMade)
	->Iterations(1)
	->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
