/*
 * Shows sets of tabs whose pages hold function buttons, and swaps the whole tab view for the next
 * set on request. _Rebuild makes a page for each entry of the current set, and a page fills itself
 * once it is attached. The buttons send their messages to the box, not the window, and
 * MessageReceived writes the result into the window's status view.
 */
#include "TabsBox.h"

#include <Button.h>
#include <StringView.h>
#include <TabView.h>
#include <Window.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum {
	kFunction = 'func',
	kNextSet = 'nset',
};

struct TabSet {
	const char* title;
	int32 functions;
};

// Two configurations to switch between: a tab with a second column, short ones, an empty one.
const std::vector<std::vector<TabSet>> kSets = {
	{{"Player", 15}, {"Mixer", 5}, {"Empty", 0}},
	{{"Terminal", 3}, {"Web browser", 13}},
};

// A page makes its buttons at its first attachment and takes the tab view's size at each.
class FunctionPage : public BView {
public:
	FunctionPage(BRect frame, const char* title, int32 functions, BTabView* tabView,
		BHandler* target)
		: BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
		  fTitle(title),
		  fFunctions(functions),
		  fTabView(tabView),
		  fTarget(target)
	{
		SetViewColor(216, 216, 216);
	}

	void AttachedToWindow() override
	{
		// A page can be attached again when its tab is selected again; the flag keeps it from
		// getting a second row of buttons.
		if (!fBuilt) {
			fBuilt = true;
			for (int32 i = 0; i < fFunctions; i++) {
				// Thirteen buttons fill a column: number 12 lands at 8, 296 and number 13 starts
				// the next column at 146, 8. "Player" with 15 thus has two there.
				float x = 8 + 138 * (i / 13);
				float y = 8 + 24 * (i % 13);
				char label[64];
				snprintf(label, sizeof(label), "%s %d", fTitle.c_str(), (int)i + 1);
				BMessage* message = new BMessage(kFunction);
				message->AddString("label", label);
				BButton* button = new BButton(BRect(x, y, x + 130, y + 20), "", label, message);
				AddChild(button);
				button->SetTarget(fTarget);
			}
		}
		// The same area as _Rebuild computes, taken anew because the tab view may have been
		// resized meanwhile.
		BRect bounds = fTabView->Bounds().InsetByCopy(5, 5);
		bounds.bottom -= fTabView->TabHeight();
		ResizeTo((int)bounds.Width(), (int)bounds.Height());
	}

private:
	std::string fTitle;
	int32 fFunctions;
	BTabView* fTabView;
	BHandler* fTarget;
	bool fBuilt = false;
};

} // namespace

TabsBox::TabsBox(BRect frame) : BBox(frame, "tabs box", B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM)
{
	SetLabel("Tabs (click a tab, press a function)");
	AddChild(new BButton(BRect(8, Bounds().bottom - 30, 188, Bounds().bottom - 8), "next",
		"Next configuration", new BMessage(kNextSet), B_FOLLOW_LEFT | B_FOLLOW_BOTTOM));
}

// Targets are set here and not in the constructor, because a handler can be reached by messages
// only once it belongs to a looper.
void TabsBox::AttachedToWindow()
{
	BBox::AttachedToWindow();
	if (BView* next = FindView("next"))
		static_cast<BButton*>(next)->SetTarget(this);
	_Rebuild();
}

// The program's rebuild: the old tab view goes with its tabs and pages, a new one comes.
void TabsBox::_Rebuild()
{
	// Pages keep a pointer to their tab view, so they must not outlive it. The "next" button is
	// the box's own child and survives.
	if (fTabView != nullptr) {
		fTabView->RemoveSelf();
		delete fTabView;
	}
	BRect bounds = Bounds();
	fTabView = new BTabView(BRect(8, 20, bounds.right - 8, bounds.bottom - 38), "tab view",
		B_WIDTH_AS_USUAL, B_FOLLOW_ALL_SIDES);
	fTabView->SetViewColor(216, 216, 216);
	AddChild(fTabView);
	BRect page = fTabView->Bounds().InsetByCopy(5, 5);
	page.bottom -= fTabView->TabHeight();
	for (const TabSet& set : kSets[fSet]) {
		BTab* tab = new BTab();
		fTabView->AddTab(new FunctionPage(page, set.title, set.functions, fTabView, this), tab);
		tab->SetLabel(set.title);
	}
	fTabView->SetTabWidth(B_WIDTH_FROM_WIDEST);
	fTabView->Select(0);
}

void TabsBox::MessageReceived(BMessage* message)
{
	BStringView* status = Window() != nullptr
		? dynamic_cast<BStringView*>(Window()->FindView("status"))
		: nullptr;
	char text[128];
	switch (message->what) {
		case kFunction:
			if (status != nullptr) {
				snprintf(text, sizeof(text), "\"%s\" pressed", message->GetString("label", ""));
				status->SetText(text);
			}
			break;
		case kNextSet:
			// Wraps round: with two sets, 0 goes to 1 and 1 back to 0.
			fSet = (fSet + 1) % (int32)kSets.size();
			_Rebuild();
			if (status != nullptr)
				status->SetText("The tab view was rebuilt");
			break;
		default:
			BBox::MessageReceived(message);
	}
}
