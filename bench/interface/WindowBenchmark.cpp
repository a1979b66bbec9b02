// Offscreen windows shaped like the program's main window (600 x 420, about 60 controls):
// building, laying out and drawing one, a full redraw, and a resize with its redraw.
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <StringView.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct WithoutDisplay {
	WithoutDisplay() { unsetenv("DISPLAY"); }
} sWithoutDisplay;

int32 CountViews(BView* view)
{
	int32 count = 1;
	for (int32 i = 0; i < view->CountChildren(); i++)
		count += CountViews(view->ChildAt(i));
	return count;
}

// The main window's layout: a status line, two check boxes, three boxes, a list's worth of rows,
// five settings buttons and a page of function buttons. Returned locked, as constructed.
BWindow* BuildMainWindow(int32* views)
{
	BWindow* window = new BWindow(BRect(211.5, 173.5, 811.5, 593.5), "Tovaris  by Ostrel Marhenk",
		B_TITLED_WINDOW, 0);
	BView* main = new BView(window->Bounds(), "main view", B_FOLLOW_ALL_SIDES,
		B_WILL_DRAW | B_FRAME_EVENTS);
	main->SetViewColor(216, 216, 216);
	window->AddChild(main);

	main->AddChild(new BStringView(BRect(10, 10, 160, 25), "Status", "Searching receiver (IRMAN)"));
	main->AddChild(new BCheckBox(BRect(10, 35, 65, 55), "", "Teach", new BMessage(101)));
	main->AddChild(new BCheckBox(BRect(75, 35, 160, 55), "", "Auto launch", new BMessage(103)));

	BBox* config = new BBox(BRect(10, 65, 160, 227), "", B_FOLLOW_TOP_BOTTOM);
	config->SetLabel("Available applications");
	config->SetFont(be_plain_font);
	config->SetFontSize(12);
	main->AddChild(config);
	const char* names[] = {"BeShare", "MediaPlayer", "NetPositive", "SoundPlay", "Terminal",
		"Tracker", "WebPositive", "Vision"};
	for (int i = 0; i < 8; i++) {
		config->AddChild(new BStringView(BRect(8, 20 + 16 * i, 128, 35 + 16 * i), "", names[i],
			B_FOLLOW_LEFT | B_FOLLOW_TOP));
	}

	BBox* settings = new BBox(BRect(10, 237, 160, 410), "", B_FOLLOW_BOTTOM);
	settings->SetLabel("Your saved settings");
	main->AddChild(settings);
	const char* labels[] = {"Load", "Save", "Save as...", "Delete", "New"};
	BRect frames[] = {BRect(3, 119, 43, 143), BRect(46, 119, 86, 143), BRect(89, 119, 147, 143),
		BRect(3, 146, 73.5, 170), BRect(76.5, 146, 147, 170)};
	for (int i = 0; i < 5; i++) {
		settings->AddChild(new BButton(frames[i], "", labels[i], new BMessage(301 + i),
			B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM));
	}

	BBox* functions = new BBox(BRect(170, 10, 590, 410), "", B_FOLLOW_ALL_SIDES);
	functions->SetLabel("Available functions in the selected application");
	main->AddChild(functions);
	for (int i = 0; i < 39; i++) {
		int row = i % 13;
		int column = i / 13;
		float x = 13 + 138 * column;
		float y = 30 + 24 * row;
		char label[32];
		snprintf(label, sizeof(label), "Function %d", i + 1);
		functions->AddChild(
			new BButton(BRect(x, y, x + 130, y + 20), "", label, new BMessage(500 + i)));
	}
	*views = CountViews(main);
	return window;
}

void BM_BuildLayOutAndDraw(benchmark::State& state)
{
	int32 views = 0;
	for (auto _ : state) {
		BWindow* window = BuildMainWindow(&views);
		window->ResizeTo(700, 500);
		window->UpdateIfNeeded();
		window->Quit();
	}
	state.counters["views"] = views;
}
BENCHMARK(BM_BuildLayOutAndDraw)->Unit(benchmark::kMillisecond);

void BM_FullRedraw(benchmark::State& state)
{
	int32 views = 0;
	BWindow* window = BuildMainWindow(&views);
	window->UpdateIfNeeded();
	BView* main = window->ChildAt(0);
	for (auto _ : state) {
		main->Invalidate();
		window->UpdateIfNeeded();
	}
	state.counters["views"] = views;
	window->Quit();
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_ResizeAndRedraw(benchmark::State& state)
{
	int32 views = 0;
	BWindow* window = BuildMainWindow(&views);
	window->UpdateIfNeeded();
	bool large = false;
	for (auto _ : state) {
		large = !large;
		window->ResizeTo(large ? 800 : 600, large ? 600 : 420);
		window->UpdateIfNeeded();
	}
	window->Quit();
}
BENCHMARK(BM_ResizeAndRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
