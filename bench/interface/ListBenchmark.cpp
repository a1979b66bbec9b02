// A list of 10 000 rows in a scroll view, offscreen: the redraw after selecting the next row,
// after selecting a row far away, and after scrolling by a page. Counters give the rows drawn.
#include <ListItem.h>
#include <ListView.h>
#include <ScrollView.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct WithoutDisplay {
	WithoutDisplay() { unsetenv("DISPLAY"); }
} sWithoutDisplay;

constexpr int32 kRows = 10000;

// Counts the rows drawn, as the program's rows draw: a filled background and the name.
class CountingItem : public BStringItem {
public:
	CountingItem(const char* text, int64* drawn) : BStringItem(text), fDrawn(drawn) {}

	void DrawItem(BView* owner, BRect frame, bool complete) override
	{
		(*fDrawn)++;
		BStringItem::DrawItem(owner, frame, complete);
	}

private:
	int64* fDrawn;
};

struct ListWindow {
	ListWindow()
	{
		window = new BWindow(BRect(100, 100, 400, 500), "List", B_TITLED_WINDOW, 0);
		list = new BListView(BRect(10, 10, 200, 360), "list", B_SINGLE_SELECTION_LIST,
			B_FOLLOW_ALL_SIDES);
		for (int32 i = 0; i < kRows; i++) {
			char name[64];
			snprintf(name, sizeof(name), "Setting file %05d.zeps", (int)i);
			list->AddItem(new CountingItem(name, &drawn));
		}
		window->AddChild(new BScrollView("scroll", list, B_FOLLOW_ALL_SIDES, 0, false, true));
		window->UpdateIfNeeded();
	}

	~ListWindow()
	{
		while (BListItem* item = list->RemoveItem(list->CountItems() - 1))
			delete item;
		window->Quit();
	}

	BWindow* window;
	BListView* list;
	int64 drawn = 0;
};

void Report(benchmark::State& state, const ListWindow& list)
{
	state.counters["rows drawn"] = benchmark::Counter((double)list.drawn,
		benchmark::Counter::kAvgIterations);
}

void BM_SelectNextRow(benchmark::State& state)
{
	ListWindow list;
	list.drawn = 0;
	int32 index = 0;
	for (auto _ : state) {
		index = (index + 1) % 20;
		list.list->Select(index);
		list.list->ScrollToSelection();
		list.window->UpdateIfNeeded();
	}
	Report(state, list);
}
BENCHMARK(BM_SelectNextRow)->Unit(benchmark::kMicrosecond);

void BM_SelectRowFarAway(benchmark::State& state)
{
	ListWindow list;
	list.drawn = 0;
	bool far = false;
	for (auto _ : state) {
		// The first and the last visible row, in turn.
		far = !far;
		list.list->Select(far ? 20 : 0);
		list.window->UpdateIfNeeded();
	}
	Report(state, list);
}
BENCHMARK(BM_SelectRowFarAway)->Unit(benchmark::kMicrosecond);

void BM_ScrollByAPage(benchmark::State& state)
{
	ListWindow list;
	BScrollBar* bar = list.list->ScrollBar(B_VERTICAL);
	float small, large, max;
	bar->GetSteps(&small, &large);
	bar->GetRange(nullptr, &max);
	list.drawn = 0;
	for (auto _ : state) {
		float next = bar->Value() + large;
		bar->SetValue(next > max ? 0 : next);
		list.window->UpdateIfNeeded();
	}
	Report(state, list);
}
BENCHMARK(BM_ScrollByAPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
