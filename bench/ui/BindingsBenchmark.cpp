// The bindings window over a large table, offscreen: 10 000 configurations of 10 functions and
// 100 000 bindings. How long the main window takes at most to answer a message posted to it while
// the bindings window opens and fills, and while 1 000 rows are deleted; and what the rows cost
// in memory beside the table's own size.
#include <AppDir.h>
#include <BindingsWindow.h>
#include <KvStrings.h>
#include <MainView.h>
#include <MainWindow.h>
#include <MessageCodes.h>
#include <PopupWindow.h>

#include <Handler.h>
#include <WindowPrivate.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

const int32 kConfigurations = 10000;
const int32 kFunctionsEach = 10;
const int32 kBindings = 100000;
// Each key is bound this many times: the rows one key selects, and Delete removes.
const int32 kBindingsPerKey = 1000;

struct WithoutDisplay {
	WithoutDisplay() { unsetenv("DISPLAY"); }
} sWithoutDisplay;

class Echo : public BHandler {
public:
	Echo() : BHandler("echo") {}
	void MessageReceived(BMessage*) override { answered++; }
	std::atomic<int> answered{0};
};

long ResidentKb()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	}
	return -1;
}

std::string FunctionTitle(int32 configuration, int32 function)
{
	return "Function " + std::to_string(configuration) + "." + std::to_string(function);
}

// The longest time `window` took to answer a message posted to `echo` until `done` held, in ms.
double LongestAnswer(BWindow* window, Echo* echo, const std::function<bool()>& done)
{
	double longest = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
	while (!done() && std::chrono::steady_clock::now() < until) {
		int before = echo->answered;
		auto posted = std::chrono::steady_clock::now();
		if (window->PostMessage('ping', echo) != B_OK)
			continue;
		while (echo->answered == before)
			std::this_thread::yield();
		longest = std::max(longest,
			std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted)
				.count());
	}
	return longest;
}

void BM_BindingsWindowOverALargeTable(benchmark::State& state)
{
	char pattern[] = "/tmp/tovaris-bindings-XXXXXX";
	std::string folder = mkdtemp(pattern);
	std::filesystem::create_directories(folder + "/Configurations");
	std::filesystem::create_directories(folder + "/Settings");
	std::filesystem::create_directories(folder + "/user");
	for (int32 c = 0; c < kConfigurations; c++) {
		char name[64];
		snprintf(name, sizeof(name), "/Configurations/C%05d.zepc", (int)c);
		std::ofstream file(folder + name);
		file << "MessageReceiver = \"application/x-vnd.Bench-" << c << "\"\nTab T {\n";
		for (int32 f = 0; f < kFunctionsEach; f++)
			file << "\t" << FunctionTitle(c, f) << " = SendMessage 'PLAY'\n";
		file << "}\n";
	}
	SetAppDir(folder.c_str());
	setenv("XDG_CONFIG_HOME", (folder + "/user").c_str(), 1);

	for (auto _ : state) {
		auto* popup = new PopupWindow(BRect(0, 0, 400, 100), B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE);
		popup->StartHidden();
		auto* window = new MainWindow(BRect(0, 0, 600, 420), "Tovaris", popup, B_TITLED_WINDOW, 0,
			B_CURRENT_WORKSPACE);
		auto* view = new MainView(window->Bounds());
		window->AddChild(view);
		window->SetMainViewAndLoadDefaults(view);
		auto* echo = new Echo;
		window->Lock();
		window->AddHandler(echo);
		long empty = ResidentKb();
		size_t rowBytes = 0;
		for (int32 i = 0; i < kBindings; i++) {
			FunctionNode function;
			function.kind = FunctionNode::kSendMessage;
			function.what = 'PLAY';
			int32 c = i % kConfigurations;
			std::string title = FunctionTitle(c, (i / kConfigurations) % kFunctionsEach);
			function.SetTitle(title.c_str());
			function.signature = KvStrDup(("application/x-vnd.Bench-" + std::to_string(c)).c_str());
			auto* binding = new ConnectionNode;
			binding->CopyFN(&function);
			binding->fingerPrint[0] = (uchar)(i % (kBindings / kBindingsPerKey));
			window->bindings.AddTail(binding);
			// What a row holds: its key, its texts and the configuration's name.
			rowBytes += sizeof(BindingRow) + title.size() + 6 + 7;
		}
		window->Unlock();
		window->Show();
		long before = ResidentKb();

		BindingsWindow* bindings = nullptr;
		auto rows = [&] {
			if (bindings == nullptr) {
				// Never waits for the main window: that would hide how long it is busy.
				BLooper* looper = nullptr;
				if (window->LockWithTimeout(0) != B_OK)
					return -1;
				window->BindingsWindowMessenger().Target(&looper);
				window->Unlock();
				bindings = dynamic_cast<BindingsWindow*>(looper);
			}
			int32 count = -1;
			if (bindings != nullptr && bindings->Lock()) {
				count = bindings->CountRows();
				bindings->Unlock();
			}
			return count;
		};
		auto start = std::chrono::steady_clock::now();
		window->PostMessage(kMsgShowBindings);
		double opening = LongestAnswer(window, echo, [&] { return rows() == kBindings; });
		double opened = std::chrono::duration<double, std::milli>(
			std::chrono::steady_clock::now() - start)
							.count();
		long after = ResidentKb();

		BMessage key(kMsgKeyPressed);
		uchar code[6] = {7, 0, 0, 0, 0, 0};
		key.AddData("FingerPrint", B_STRING_TYPE, code, 6, true, 1);
		window->PostMessage(&key);
		LongestAnswer(window, echo, [&] {
			bool selected = false;
			if (bindings->Lock()) {
				selected = bindings->IsRowSelected(7);
				bindings->Unlock();
			}
			return selected;
		});
		BMessage press = BPrivate::WindowAccess::KeyMessage("\x7f");
		start = std::chrono::steady_clock::now();
		bindings->PostMessage(&press);
		double deleting = LongestAnswer(window, echo,
			[&] { return rows() == kBindings - kBindingsPerKey; });
		double deleted = std::chrono::duration<double, std::milli>(
			std::chrono::steady_clock::now() - start)
							 .count();

		state.counters["open_longest_answer_ms"] = opening;
		state.counters["open_all_rows_ms"] = opened;
		state.counters["delete_longest_answer_ms"] = deleting;
		state.counters["delete_all_ms"] = deleted;
		state.counters["rows_MB"] = rowBytes / 1e6;
		state.counters["table_MB"] = (before - empty) / 1e3;
		state.counters["window_growth_MB"] = (after - before) / 1e3;

		if (bindings->Lock())
			bindings->Quit();
		window->Lock();
		window->RemoveHandler(echo);
		delete echo;
		window->Quit();
		if (popup->Lock())
			popup->Quit();
	}
	SetAppDir(nullptr);
	std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BindingsWindowOverALargeTable)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
