// The function box: tabs rebuilt from a configuration file, pages of buttons in columns of 13,
// 800 with a copy of the pressed function, and the old pages destroyed with their records.
#include "UiTestSupport.h"

#include <ConfigBox.h>
#include <ConfigListView.h>
#include <ConnectBox.h>
#include <FuncView.h>
#include <MessageCodes.h>
#include <ViEdButton.h>

#include <FunctionNode.h>
#include <KvStrings.h>
#include <TabNode.h>

#include <Button.h>
#include <StringView.h>
#include <TabView.h>
#include <ViewHandle.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace interface_test;
using namespace ui_test;

namespace {

// Loads configuration files into the function box of a live main view and reads back the tabs,
// pages and buttons that come of it. A path goes in through the box itself or through the
// configuration list; a pressed button comes out as a message that the recording window keeps.
// WithLock holds the window's lock around the work on views and recorded messages, and the waits
// run outside it so that the window can handle its queue. The tests follow a page from its first
// buttons, made in pieces for large tabs, to its destruction when another file is shown.
class FunctionTabsTest : public testing::Test {
protected:
	void SetUp() override { fWindow = MainViewWindow(&fView); }

	void TearDown() override
	{
		// The copies in 800 belong to the receiver: here, the test.
		WithLock(fWindow, [&] {
			// The recorded messages carry bare pointers, so clearing the list would not free the
			// copies. They are deleted first, while the messages can still be searched.
			for (BMessage& message : fWindow->fMessages) {
				void* pointer = nullptr;
				if (message.what == kMsgFunctionPressed
					&& message.FindPointer("FunctionPointer", &pointer) == B_OK)
					delete static_cast<FunctionNode*>(pointer);
			}
			fWindow->fMessages.clear();
		});
		Close(fWindow);
	}

	// The path is kept in the fixture before its characters are handed over, so the pointer stays
	// valid after the caller's temporary string is gone, until the next call assigns the member.
	void Show(const std::string& path)
	{
		fPath = path;
		WithLock(fWindow, [&] { fView->connectBox->SetCurrentConfig(fPath.c_str()); });
	}

	BTabView* Tabs() { return fView->connectBox->tabView; }

	// The cast is unchecked and meant for pages of functions. The page of a file that could not be
	// read holds two text lines and is fetched as a plain BView.
	FuncView* Page(int32 index) { return static_cast<FuncView*>(Tabs()->ViewForTab(index)); }

	FixtureFolder fFolder;
	std::string fPath;
	MainView* fView = nullptr;
	RecordingWindow* fWindow = nullptr;
};

TEST_F(FunctionTabsTest, ThreeTabBlocks_GiveThreeTabsInFileOrder_AsWideAsTheWidest)
{
	Show(fFolder.Configuration("Player.zepc"));
	WithLock(fWindow, [&] {
		// A failed ASSERT leaves just the lambda, which is enough here: it skips the lookups by
		// index below, and the lock is still given back.
		ASSERT_EQ(Tabs()->CountTabs(), 3);
		EXPECT_STREQ(Tabs()->Name(), "FuncsTab");
		// The function box is 420 by 400, so this leaves 8 points at the left and right (420 -
		// 412), 20 above and 9 below (400 - 391).
		EXPECT_EQ(Tabs()->Frame(), BRect(8, 20, 412, 391));
		EXPECT_STREQ(Tabs()->TabAt(0)->Label(), "Playback");
		EXPECT_STREQ(Tabs()->TabAt(1)->Label(), "Presets and favourites");
		EXPECT_STREQ(Tabs()->TabAt(2)->Label(), "Empty");
		EXPECT_EQ(Tabs()->TabWidth(), B_WIDTH_FROM_WIDEST);
		// The two labels differ in length, so equal frames show that the width mode has its effect
		// and is not just stored.
		EXPECT_EQ(Tabs()->TabFrame(0).Width(), Tabs()->TabFrame(1).Width());
		EXPECT_EQ(Tabs()->Selection(), 0);
		// The page fills the tab view less the margins and the tabs: 394 points wide.
		EXPECT_EQ(Page(0)->Bounds().Width(), 394);
		EXPECT_EQ(Page(0)->CountChildren(), 3);
	});
}

TEST_F(FunctionTabsTest, FourteenFunctions_FillAColumnOf13_AndStartTheNext)
{
	Show(fFolder.Configuration("Player.zepc"));
	WithLock(fWindow, [&] {
		// Buttons are made when a page is attached, so the tab has to be selected before its
		// buttons are counted.
		Tabs()->Select(1);
		FuncView* page = Page(1);
		ASSERT_EQ(page->CountChildren(), 14);
		auto* first = static_cast<ViEdButton*>(page->ChildAt(0));
		EXPECT_EQ(first->Frame(), BRect(8, 8, 138, 28));
		EXPECT_STREQ(first->Label(), "Preset 1");
		EXPECT_EQ(first->Message()->what, (uint32)kMsgFunctionButtonFirst);
		EXPECT_EQ(first->Target(), page);
		EXPECT_EQ(first->labelSize, 12);
		// A button is 130 by 20, at x = 8 + 138 * column and y = 8 + 24 * row. Index 12 is the
		// last row of column 0: y = 8 + 24 * 12 = 296. Index 13 wraps to row 0 of column 1: x = 8
		// + 138 = 146.
		EXPECT_EQ(page->ChildAt(12)->Frame(), BRect(8, 296, 138, 316));
		EXPECT_EQ(page->ChildAt(13)->Frame(), BRect(146, 8, 276, 28));
		EXPECT_EQ(static_cast<BButton*>(page->ChildAt(13))->Message()->what, 513u);
		Tabs()->Select(2);
		EXPECT_EQ(Page(2)->CountChildren(), 0);
		// Selected again: the buttons are those of the first attachment.
		Tabs()->Select(1);
		EXPECT_EQ(Page(1)->CountChildren(), 14);
	});
}

// Counts the buttons of a page when a message reaches it, to see what the window did before.
class PageProbe : public BHandler {
public:
	explicit PageProbe(BView* page) : BHandler("probe"), fPage(page) {}
	void MessageReceived(BMessage*) override { buttonsSeen = fPage->CountChildren(); }
	// -1 until the message arrives, so that a probe never reached is told apart from a page seen
	// with no buttons.
	int32 buttonsSeen = -1;

private:
	BView* fPage;
};

TEST_F(FunctionTabsTest, LargeTabs_GetTheirButtonsInPieces_BetweenOtherMessages_AlsoWhenLeftMidway)
{
	const int32 kFunctions = 3000;
	std::ofstream large(fFolder.Configuration("Large.zepc"));
	for (const char* tab : {"First", "Second"}) {
		large << "Tab " << tab << " {\n";
		for (int32 i = 0; i < kFunctions; i++)
			large << "\t" << tab << " " << i << " = SendMessage 'PLAY'\n";
		large << "}\n";
	}
	large.close();
	fPath = fFolder.Configuration("Large.zepc");
	PageProbe* probe = nullptr;
	// All this happens under one hold of the lock, which is why Show is not used: the window
	// cannot go on filling the page before the probe's message is in its queue.
	WithLock(fWindow, [&] {
		fView->connectBox->SetCurrentConfig(fPath.c_str());
		probe = new PageProbe(Page(0));
		// The probe has to belong to the window before a message can be posted to it; a looper
		// refuses a handler that is not its own.
		fWindow->AddHandler(probe);
		fWindow->PostMessage('prob', probe);
	});
	// Takes the lock anew for each look, so the window can add further pieces between two polls.
	auto complete = [&](int32 index) {
		int32 count = 0;
		WithLock(fWindow, [&] { count = Page(index)->CountChildren(); });
		return count == kFunctions;
	};
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return complete(0); }));
	WithLock(fWindow, [&] {
		// The message came between two pieces.
		EXPECT_GT(probe->buttonsSeen, 0);
		EXPECT_LT(probe->buttonsSeen, kFunctions);
		auto* last = static_cast<ViEdButton*>(Page(0)->ChildAt(kFunctions - 1));
		// Index 2999 gives column 230 and row 9, since 13 * 230 = 2990. The last button thus
		// starts at x = 8 + 138 * 230 = 31748 and y = 8 + 24 * 9 = 224.
		int32 column = (kFunctions - 1) / 13, row = (kFunctions - 1) % 13;
		EXPECT_EQ(last->Frame(),
			BRect(8 + 138 * column, 8 + 24 * row, 138 + 138 * column, 28 + 24 * row));
		EXPECT_STREQ(last->Label(), "First 2999");
		// The second tab, left before its buttons are all made and shown again, gets the rest.
		Tabs()->Select(1);
		// Both selections are made under the same lock, so the window handles no message between
		// them and the second page is left unfinished for certain.
		Tabs()->Select(0);
		EXPECT_LT(Page(1)->CountChildren(), kFunctions);
		// The window must let go of the handler before it is deleted; after the removal it belongs
		// to the test again.
		fWindow->RemoveHandler(probe);
		delete probe;
	});
	WithLock(fWindow, [&] { Tabs()->Select(1); });
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return complete(1); }));
}

TEST_F(FunctionTabsTest, UnreadableOrFaultyFiles_GiveOnePageNamedAfterTheFile_AndTellTheWindow)
{
	struct Case {
		std::string path;
		// "" for no page at all.
		const char* name;
		// Compared as a prefix, because what follows, such as the line number, depends on the
		// file.
		const char* errorStart;
	};
	const Case cases[] = {
		{"", "", ""},
		{fFolder.Configuration("Missing.zepc"), "Missing.zepc", "The file cannot be opened"},
		{fFolder.Configuration("Broken.zepc"), "Broken.zepc", "Error at line "},
		{fFolder.Configuration("Huge.zepc"), "Huge.zepc", "File too large"},
	};
	// Sparse: 200 GB that cost no disk and are never read.
	std::ofstream(fFolder.Configuration("Huge.zepc")) << "Tab A {\n\tX = Launch\n}\n";
	// The cast comes before the shift, as 200 << 30 does not fit an int. The stream above is a
	// temporary, so its text is written and the file closed before it is stretched.
	ASSERT_EQ(truncate(fFolder.Configuration("Huge.zepc").c_str(), (off_t)200 << 30), 0);
	for (const Case& each : cases) {
		SCOPED_TRACE(each.path);
		// Every case starts from a file that can be read, so that there is an old page whose
		// destruction can be checked.
		Show(fFolder.Configuration("Player.zepc"));
		// A handle and not a pointer: it can still be asked after the page is deleted, when it
		// turns false.
		BPrivate::ViewHandle oldPage;
		WithLock(fWindow, [&] { oldPage = BPrivate::ViewHandle(Page(0)); });
		ASSERT_TRUE(oldPage.IsSet());
		WithLock(fWindow, [&] { fWindow->fMessages.clear(); });
		Show(each.path);
		ASSERT_TRUE(WaitIdle(fWindow));
		WithLock(fWindow, [&] {
			EXPECT_EQ(fView->connectBox->CountChildren(), 1);
			std::vector<std::string> told;
			for (BMessage& message : fWindow->fMessages) {
				const char* name = nullptr;
				if (message.what == kMsgConfigNotRead && message.FindString("name", &name) == B_OK)
					told.push_back(name);
			}
			// The return leaves the lambda alone, so the check that the old page is gone still
			// runs for the empty path.
			if (each.name[0] == '\0') {
				EXPECT_EQ(Tabs()->CountTabs(), 0);
				EXPECT_EQ(Tabs()->Selection(), -1);
				EXPECT_TRUE(told.empty());
				return;
			}
			ASSERT_EQ(Tabs()->CountTabs(), 1);
			EXPECT_STREQ(Tabs()->TabAt(0)->Label(), each.name);
			BView* page = Tabs()->ViewForTab(0);
			ASSERT_EQ(page->CountChildren(), 2);
			EXPECT_EQ(std::string(static_cast<BStringView*>(page->ChildAt(0))->Text()),
				"Could not read \"" + std::string(each.name) + "\"");
			std::string error = static_cast<BStringView*>(page->ChildAt(1))->Text();
			EXPECT_EQ(error.rfind(each.errorStart, 0), 0u) << error;
			// Comparing the whole list also fails when the window is told twice.
			EXPECT_EQ(told, std::vector<std::string>{each.name});
		});
		WithLock(fWindow, [&] { EXPECT_FALSE(oldPage); });
	}
}

TEST_F(FunctionTabsTest, ThirdButton_Posts800WithACopy_ThatOutlivesARebuild)
{
	Show(fFolder.Configuration("Player.zepc"));
	BPoint middle;
	// (65, 10) is the centre of a button of 130 by 20. It is turned into window coordinates
	// because the click is aimed at the window.
	WithLock(fWindow, [&] { middle = Page(0)->ChildAt(2)->ConvertToWindow(BPoint(65, 10)); });
	Click(fWindow, middle);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Count(fWindow, kMsgFunctionPressed) == 1; }));
	FunctionNode* copy = nullptr;
	const FunctionNode* original = nullptr;
	WithLock(fWindow, [&] {
		void* pointer = nullptr;
		for (BMessage& message : fWindow->fMessages) {
			if (message.what == kMsgFunctionPressed)
				message.FindPointer("FunctionPointer", &pointer);
		}
		copy = static_cast<FunctionNode*>(pointer);
		// The third record of the tab belongs to the third button. The pointer is good for the
		// comparison below but must not be read after Show(""), which destroys the page with its
		// records.
		original = Page(0)->tab->members.functions.First()->Next()->Next();
	});
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, original);
	Show("");
	EXPECT_STREQ(copy->title, "Louder");
	EXPECT_EQ(copy->what, (uint32)'BSET');
	EXPECT_EQ(copy->repeat, 1);
	EXPECT_EQ(copy->specifiers.HowMany(), 1);
	EXPECT_EQ(copy->dataFields.HowMany(), 1);
}

TEST_F(FunctionTabsTest, CodesWithoutAFunction_AndKeysOnAPage_PostNothing)
{
	Show(fFolder.Configuration("Player.zepc"));
	FuncView* page = nullptr;
	WithLock(fWindow, [&] {
		page = Page(0);
		page->MakeFocus(true);
	});
	// The page has three functions, with indexes 0 to 2, so the first code plus 3 is one past its
	// last button. The cast gives the list a single type, without which the loop would not
	// compile.
	for (uint32 what : {kMsgFunctionButtonFirst + 3, (int)kMsgFunctionButtonLast, 700})
		fWindow->PostMessage(what, page);
	Type(fWindow, " ");
	Type(fWindow, "\n");
	Type(fWindow, "\t");
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(fWindow, kMsgFunctionPressed), 0);
	// Tab would normally move the focus on, so this also shows that the page kept it.
	WithLock(fWindow, [&] { EXPECT_EQ(fWindow->CurrentFocus(), page); });
}

TEST_F(FunctionTabsTest, SelectingAConfiguration_ShowsItsTabs_AndNoSelectionEmptiesThem)
{
	int32 player = -1;
	WithLock(fWindow, [&] {
		ConfigListView* list = fView->configBox->listView;
		for (int32 i = 0; i < list->CountItems(); i++) {
			fView->configBox->listView->Select(i);
			// The place of the file in the list is not assumed: each row is selected in turn and
			// its path looked at.
			if (std::string(fView->configBox->GetCurrentConfig()).ends_with("Player.zepc"))
				player = i;
		}
		// Without this, the wanted row could still be selected from the search, and selecting it
		// below would be no change.
		list->DeselectAll();
	});
	ASSERT_GE(player, 0);
	fView->SelectConfig(player);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		int32 tabs = -1;
		WithLock(fWindow, [&] { tabs = Tabs()->CountTabs(); });
		return tabs == 3;
	}));
	WithLock(fWindow, [&] { fView->configBox->listView->DeselectAll(); });
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		int32 tabs = -1;
		WithLock(fWindow, [&] { tabs = Tabs()->CountTabs(); });
		return tabs == 0;
	}));
	EXPECT_STREQ(fView->connectBox->currentConfig, "");
}

TEST(FunctionToolTipTest, SaysWhatEachKindOfFunctionDoes)
{
	struct Case {
		// The kind decides which other fields count: a message uses the code and signature, a
		// command just its text, a launch just the signature. Kind 0 gives an empty text even with
		// a signature set.
		int16 kind;
		uint32 what;
		const char* signature;
		const char* command;
		const char* expected;
	};
	const Case cases[] = {
		{FunctionNode::kSendMessage, 'PLAY', "application/x-vnd.Demo-Player", nullptr,
			"Sends 'PLAY' to application/x-vnd.Demo-Player"},
		// A code that is no four characters is given as its number.
		{FunctionNode::kSendMessage, 7, "application/x-vnd.Demo-Player", nullptr,
			"Sends 7 to application/x-vnd.Demo-Player"},
		{FunctionNode::kExecute, 0, nullptr, "playerctl next", "Runs: playerctl next"},
		{FunctionNode::kLaunch, 0, "text/html", nullptr, "Launches text/html"},
		{0, 0, "text/html", nullptr, ""},
	};
	for (const Case& each : cases) {
		SCOPED_TRACE(each.expected);
		FunctionNode function;
		function.kind = each.kind;
		function.what = each.what;
		// The node gets duplicates, not the table's literals, and a null stays null.
		function.signature = each.signature != nullptr ? KvStrDup(each.signature) : nullptr;
		function.command = each.command != nullptr ? KvStrDup(each.command) : nullptr;
		EXPECT_EQ(FunctionToolTip(function), each.expected);
	}
}

TEST_F(FunctionTabsTest, FunctionButtons_CarryTheirToolTips)
{
	Show(fFolder.Configuration("Player.zepc"));
	WithLock(fWindow, [&] {
		ASSERT_GE(Page(0)->CountChildren(), 1);
		EXPECT_STREQ(Page(0)->ChildAt(0)->ToolTipText(),
			"Sends 'PLAY' to application/x-vnd.Demo-Player");
	});
}

} // namespace
