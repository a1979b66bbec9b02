#include "FuncView.h"

#include <FunctionNode.h>

#include "ViEdButton.h"

#include <MessageCodes.h>
#include <TabNode.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <TabView.h>
#include <Window.h>

#include <cmath>

namespace {

const int32 kButtonsPerColumn = 13;
// A piece takes a few milliseconds.
const int32 kButtonsPerPiece = 250;
const uint32 kMsgBuildButtons = 'FBld';

} // namespace

FuncView::FuncView(BRect frame, const char* name, TabNode* tab, BTabView* tabView,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  tabView(tabView),
	  tab(tab)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

FuncView::~FuncView()
{
	delete tab;
}

BRect FuncView::PageFrame(const BTabView* tabView)
{
	// For bounds 400 wide the page runs from 5 to 395.
	BRect frame = tabView->Bounds();
	frame.InsetBy(5, 5);
	frame.bottom -= tabView->TabHeight();
	return frame;
}

std::string FunctionToolTip(const FunctionNode& function)
{
	auto text = [](const char* string) { return std::string(string != nullptr ? string : ""); };
	switch (function.kind) {
		case FunctionNode::kSendMessage: {
			// A four-character code as the configuration writes it; any other value as a number.
			char code[5] = {(char)(function.what >> 24), (char)(function.what >> 16),
				(char)(function.what >> 8), (char)function.what, '\0'};
			bool printable = true;
			for (int i = 0; i < 4; i++)
				printable = printable && code[i] >= 0x20 && code[i] < 0x7f;
			std::string what = printable ? "'" + std::string(code) + "'"
										 : std::to_string(function.what);
			return "Sends " + what + " to " + text(function.signature);
		}
		case FunctionNode::kExecute:
			return "Runs: " + text(function.command);
		case FunctionNode::kLaunch:
			return "Launches " + text(function.signature);
		default:
			return std::string();
	}
}

void FuncView::AttachedToWindow()
{
	if (!buttonsBuilt) {
		buttonsBuilt = true;
		fNextFunction = tab->members.functions.First();
	}
	// A page taken off the window meanwhile lost the message that would have gone on.
	_BuildSomeButtons();
	BRect page = PageFrame(tabView);
	ResizeTo(std::trunc(page.Width()), std::trunc(page.Height()));
}

void FuncView::_BuildSomeButtons()
{
	for (int32 made = 0; fNextFunction != nullptr && made < kButtonsPerPiece;
		 fNextFunction = fNextFunction->Next(), made++) {
		int32 i = fButtonsMade++;
		int32 row = i % kButtonsPerColumn;
		int32 column = i / kButtonsPerColumn;
		float x = 8 + 138 * column;
		float y = 8 + 24 * row;
		auto* button = new ViEdButton(BRect(x, y, x + 130, y + 20), "", fNextFunction->title,
			new BMessage(kMsgFunctionButtonFirst + i), B_FOLLOW_LEFT | B_FOLLOW_TOP,
			B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, be_plain_font, 12);
		button->SetTarget(this);
		button->SetToolTip(FunctionToolTip(*fNextFunction).c_str());
		AddChild(button);
	}
	// The rest of a large tab comes in pieces, each its own message, so that the keys and
	// clicks that come meanwhile are not kept waiting for the whole page.
	if (fNextFunction != nullptr && Window() != nullptr)
		Window()->PostMessage(kMsgBuildButtons, this);
}

void FuncView::MessageReceived(BMessage* message)
{
	if (message->what == B_SIMPLE_DATA)
		return;
	if (message->what == kMsgBuildButtons) {
		_BuildSomeButtons();
		return;
	}
	if (message->what < kMsgFunctionButtonFirst || message->what > kMsgFunctionButtonLast) {
		BView::MessageReceived(message);
		return;
	}
	FunctionNode* function = tab->members.functions.First();
	for (uint32 n = message->what - kMsgFunctionButtonFirst; n > 0 && function != nullptr; n--)
		function = function->Next();
	BWindow* window = Window();
	if (function == nullptr || window == nullptr)
		return;
	auto* copy = new FunctionNode(*function);
	BMessage pressed(kMsgFunctionPressed);
	pressed.AddPointer("FunctionPointer", copy);
	// A post that fails leaves the copy with nobody to delete it but us.
	if (window->PostMessage(&pressed, window) != B_OK)
		delete copy;
}

void FuncView::WindowActivated(bool active)
{
	if (active)
		MakeFocus(true);
}

void FuncView::KeyDown(const char* /*bytes*/, int32 /*numBytes*/)
{
}
