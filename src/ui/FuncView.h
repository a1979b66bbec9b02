// One tab page of the function box: a button for each function of its tab record, in columns of
// 13, created as the page is first shown (a large tab in pieces). A pressed button reaches the
// window as 800 with a copy of the function.
#pragma once

#include <View.h>

#include <string>

class BTabView;
class FunctionNode;
class TabNode;

// What a function button does, for its tooltip: "Sends 'PLAY' to <signature>", "Runs: <command>",
// "Launches <signature>"; "" for a record of no known kind.
std::string FunctionToolTip(const FunctionNode& function);

class FuncView : public BView {
public:
	// Takes `tab` over; `tabView`, whose size sets the page's, is not owned.
	FuncView(BRect frame, const char* name, TabNode* tab, BTabView* tabView, uint32 resizingMode,
		uint32 flags);
	// Destroys the tab record with its functions.
	~FuncView() override;

	void MessageReceived(BMessage* message) override;
	// Starts creating the buttons the first time, a piece at a time; every time (the page is
	// attached whenever its tab is selected), sizes the page to the tab view.
	void AttachedToWindow() override;
	void WindowActivated(bool active) override;
	// Key presses on a page have no effect.
	void KeyDown(const char* bytes, int32 numBytes) override;

	// A page's frame in `tabView`: its bounds inset by 5 points, less the height of the tabs.
	static BRect PageFrame(const BTabView* tabView);

	BTabView* tabView;
	TabNode* tab;
	bool buttonsBuilt = false;

private:
	// Creates the next piece of buttons, and asks for the next piece while some are missing.
	void _BuildSomeButtons();

	// The first function still without a button, or null when all have one.
	FunctionNode* fNextFunction = nullptr;
	int32 fButtonsMade = 0;
};
