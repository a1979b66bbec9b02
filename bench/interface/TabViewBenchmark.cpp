// A tab view like the function box's: 20 pages of 13 buttons each in an offscreen window.
// Switching tabs is the selection (the old page detached, the new one attached) and the redraw
// it asks for.
#include <Box.h>
#include <Button.h>
#include <TabView.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct WithoutDisplay {
	WithoutDisplay() { unsetenv("DISPLAY"); }
} sWithoutDisplay;

constexpr int32 kPages = 20;
constexpr int32 kButtons = 13;

// The tab view in `box`, built the way the function box does it.
BTabView* AddTabView(BView* box)
{
	BTabView* tabView = new BTabView(BRect(8, 20, 412, 391), "FuncsTab", B_WIDTH_AS_USUAL,
		B_FOLLOW_ALL_SIDES);
	tabView->SetViewColor(216, 216, 216);
	box->AddChild(tabView);
	BRect frame = tabView->Bounds().InsetByCopy(5, 5);
	frame.bottom -= tabView->TabHeight();
	for (int32 page = 0; page < kPages; page++) {
		BView* view = new BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		view->SetViewColor(216, 216, 216);
		for (int32 i = 0; i < kButtons; i++) {
			float y = 8 + 24 * i;
			char label[32];
			snprintf(label, sizeof(label), "Function %d.%d", (int)page + 1, (int)i + 1);
			view->AddChild(new BButton(BRect(8, y, 138, y + 20), "", label, new BMessage(500 + i)));
		}
		BTab* tab = new BTab();
		tabView->AddTab(view, tab);
		char title[32];
		snprintf(title, sizeof(title), "Tab %d", (int)page + 1);
		tab->SetLabel(title);
	}
	tabView->SetTabWidth(B_WIDTH_FROM_WIDEST);
	tabView->Select(0);
	return tabView;
}

// Returned locked, as constructed, and drawn.
BTabView* BuildTabView(BWindow** window)
{
	*window = new BWindow(BRect(211.5, 173.5, 811.5, 593.5), "Tabs", B_TITLED_WINDOW, 0);
	BBox* box = new BBox(BRect(170, 10, 590, 410), "", B_FOLLOW_ALL_SIDES);
	box->SetLabel("Available functions in the selected application");
	(*window)->AddChild(box);
	BTabView* tabView = AddTabView(box);
	(*window)->UpdateIfNeeded();
	return tabView;
}

// Switching tabs with the redraw (argument 1), or the selection alone: detaching one page of 13
// buttons and attaching another (argument 0).
void BM_SwitchTab(benchmark::State& state)
{
	bool redraw = state.range(0) != 0;
	BWindow* window;
	BTabView* tabView = BuildTabView(&window);
	int32 next = 0;
	for (auto _ : state) {
		next = (next + 7) % kPages;
		tabView->Select(next);
		if (redraw)
			window->UpdateIfNeeded();
	}
	window->UpdateIfNeeded();
	window->Quit();
}
BENCHMARK(BM_SwitchTab)->ArgName("redraw")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The function box's rebuild of the whole tab view: the old one removed and deleted, a new one
// built and drawn.
void BM_RebuildTabView(benchmark::State& state)
{
	BWindow* window;
	BTabView* tabView = BuildTabView(&window);
	BView* box = tabView->Parent();
	for (auto _ : state) {
		tabView->RemoveSelf();
		delete tabView;
		tabView = AddTabView(box);
		window->UpdateIfNeeded();
	}
	window->Quit();
}
BENCHMARK(BM_RebuildTabView)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
