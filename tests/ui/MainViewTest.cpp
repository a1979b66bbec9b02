// The main view: its children's frames, rules, flags and texts at the smallest size and after
// growing, the operations of the main window, and the About alert with its clipboard answers.
#include "UiTestSupport.h"

#include <ConfigBox.h>
#include <ConnectBox.h>
#include <MessageCodes.h>
#include <SettingsBox.h>

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <CheckBox.h>
#include <Clipboard.h>
#include <InterfaceDefs.h>
#include <StringView.h>
#include <TabView.h>
#include <TextView.h>

#include <DisplayScale.h>
#include <WindowPrivate.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace interface_test;
using namespace ui_test;

namespace {

// The clipboard comes with the application object; one for the whole program.
class ApplicationEnvironment : public testing::Environment {
public:
	// Runs when the test program starts its tests, not during static initialization, so the
	// application object is made after the globals are ready.
	void SetUp() override { fApplication = std::make_unique<BApplication>(kSignature); }
	void TearDown() override { fApplication.reset(); }

	static constexpr const char* kSignature = "application/x-vnd.tovaris-ui-test";
	std::unique_ptr<BApplication> fApplication;
};

// The registration has to happen before the tests are run, hence the initializer of a global. The
// framework owns the environment and deletes it; the pointer here is never to be deleted.
testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(
	new ApplicationEnvironment);

struct ChildCase {
	const char* name;
	// A function and not a pointer to the child, because the table is built before any view
	// exists. Lambdas without captures convert to this type.
	BView* (*child)(MainView*);
	BRect frame;
	uint32 resizingMode;
	uint32 flags;
	// The frame after the window has grown by 100 x 80.
	BRect grown;
};

// The rows stand in the order of the view's children, since the test compares row i with child i.
// The grown frames follow from the rules: following top and bottom stretches the bottom from 227
// to 307, following the bottom shifts the box from 237 to 317, and following all sides moves the
// right edge from 590 to 690 and the bottom from 410 to 490.
const ChildCase kChildren[] = {
	{"configuration box", [](MainView* v) -> BView* { return v->configBox; },
		BRect(10, 65, 160, 227), B_FOLLOW_TOP_BOTTOM,
		B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS, BRect(10, 65, 160, 307)},
	{"settings box", [](MainView* v) -> BView* { return v->settingsBox; }, BRect(10, 237, 160, 410),
		B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS, BRect(10, 317, 160, 490)},
	{"function box", [](MainView* v) -> BView* { return v->connectBox; }, BRect(170, 10, 590, 410),
		B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS,
		BRect(170, 10, 690, 490)},
	{"teach", [](MainView* v) -> BView* { return v->teachCheckBox; }, BRect(10, 35, 65, 55),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, BRect(10, 35, 65, 55)},
	{"auto launch", [](MainView* v) -> BView* { return v->autoLaunchCheckBox; },
		BRect(75, 35, 160, 55), B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE,
		BRect(75, 35, 160, 55)},
	{"status", [](MainView* v) -> BView* { return v->statusView; }, BRect(10, 10, 160, 25),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW, BRect(10, 10, 160, 25)},
};

class MainViewTest : public testing::Test {
protected:
	void SetUp() override { fWindow = MainViewWindow(&fView); }
	void TearDown() override { Close(fWindow); }

	BView* Child(const ChildCase& c) { return c.child(fView); }

	FixtureFolder fFolder;
	MainView* fView = nullptr;
	RecordingWindow* fWindow = nullptr;
};

// The panels take the kit's panel grey, which is the fixed grey of the program's layout.
TEST_F(MainViewTest, Panels_AreThePanelGrey_216)
{
	// The kit's colour is checked by itself first, so a failure shows whether the kit or a panel
	// is off.
	EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), make_color(216, 216, 216));
	WithLock(fWindow, [&] {
		for (BView* panel : {(BView*)fView, (BView*)fView->configBox, (BView*)fView->settingsBox,
				 (BView*)fView->connectBox}) {
			SCOPED_TRACE(panel->Name());
			EXPECT_EQ(panel->ViewColor(), make_color(216, 216, 216));
		}
	});
}

TEST_F(MainViewTest, Children_HaveTheirFramesRulesAndFlags_InOrder_AndFollowAGrowingWindow)
{
	WithLock(fWindow, [&] {
		EXPECT_EQ(fView->Frame(), BRect(0, 0, 600, 420));
		EXPECT_EQ(fView->ResizingMode(), (uint32)B_FOLLOW_ALL_SIDES);
		EXPECT_EQ(fView->ViewColor(), make_color(216, 216, 216));
		// Has to hold before the loop, which takes children by index and would otherwise meet a
		// null child.
		ASSERT_EQ(fView->CountChildren(), 6);
		for (int32 i = 0; i < 6; i++) {
			const ChildCase& c = kChildren[i];
			SCOPED_TRACE(c.name);
			// A child out of place ends the loop, as the failures after it would just repeat the
			// same shift.
			ASSERT_EQ(fView->ChildAt(i), Child(c));
			EXPECT_EQ(Child(c)->Frame(), c.frame);
			EXPECT_EQ(Child(c)->ResizingMode(), c.resizingMode);
			// The Teach box is disabled, so not navigable (the kit clears the flag).
			EXPECT_EQ(Child(c)->Flags(), c.flags);
		}
	});
	// The new size reaches the children through the window's own messages, so the frames are read
	// after the window has become idle.
	fWindow->ResizeBy(100, 80);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_EQ(fView->Frame(), BRect(0, 0, 700, 500));
		for (const ChildCase& c : kChildren) {
			SCOPED_TRACE(c.name);
			EXPECT_EQ(Child(c)->Frame(), c.grown);
		}
	});
}

TEST_F(MainViewTest, AfterStart_TextsAreSet_TeachIsDisabled_AutoLaunchEnabled_BothOff)
{
	WithLock(fWindow, [&] {
		EXPECT_STREQ(fView->configBox->Label(), "Available applications");
		EXPECT_STREQ(fView->settingsBox->Label(), "Your saved settings");
		EXPECT_STREQ(fView->connectBox->Label(), "Available functions in the selected application");
		EXPECT_STREQ(fView->teachCheckBox->Label(), "Teach");
		EXPECT_STREQ(fView->autoLaunchCheckBox->Label(), "Auto launch");
		EXPECT_STREQ(fView->statusView->Text(), "Searching receiver (IRMAN)");
		EXPECT_STREQ(fView->statusView->Name(), "Status");
		EXPECT_FALSE(fView->teachCheckBox->IsEnabled());
		EXPECT_TRUE(fView->autoLaunchCheckBox->IsEnabled());
		EXPECT_EQ(fView->teachCheckBox->Message()->what, (uint32)kMsgTeachSwitched);
		EXPECT_EQ(fView->autoLaunchCheckBox->Message()->what, (uint32)kMsgAutoLaunch);
		// The box reports to the window, not to the view that holds it.
		EXPECT_EQ(fView->autoLaunchCheckBox->Target(), fWindow);
		EXPECT_TRUE(fWindow->HasShortcut('A', B_COMMAND_KEY));
	});
	EXPECT_FALSE(fView->TeachMode());
	EXPECT_FALSE(fView->AutoLaunch());
}

TEST_F(MainViewTest, CheckBoxes_PostToTheWindow_AndReportTheirState)
{
	// The Teach box starts disabled, and a disabled box ignores clicks, so it would post nothing
	// below.
	fView->EnableTechCBox(true);
	for (BCheckBox* box : {fView->teachCheckBox, fView->autoLaunchCheckBox}) {
		BPoint middle;
		// 8 points from the left and halfway down the height of 20: this lies inside both boxes,
		// though one is 55 wide and the other 85.
		WithLock(fWindow, [&] { middle = box->ConvertToWindow(BPoint(8, 10)); });
		Click(fWindow, middle);
	}
	ASSERT_TRUE(WaitIdle(fWindow));
	// A count of exactly one also catches a click that is reported twice.
	EXPECT_EQ(Count(fWindow, kMsgTeachSwitched), 1);
	EXPECT_EQ(Count(fWindow, kMsgAutoLaunch), 1);
	EXPECT_TRUE(fView->TeachMode());
	EXPECT_TRUE(fView->AutoLaunch());

	fView->EnableTechCBox(false);
	fView->EnableALaunchCBox(false);
	fView->SetStatus("No key is pressed");
	WithLock(fWindow, [&] {
		EXPECT_FALSE(fView->teachCheckBox->IsEnabled());
		EXPECT_FALSE(fView->autoLaunchCheckBox->IsEnabled());
		EXPECT_STREQ(fView->statusView->Text(), "No key is pressed");
		// A text too long for the line can be read whole on hover.
		EXPECT_STREQ(fView->statusView->ToolTipText(), "No key is pressed");
	});
}

TEST_F(MainViewTest, SecondAttachment_BuildsNoSecondSetOfChildren)
{
	WithLock(fWindow, [&] {
		BView* configBox = fView->configBox;
		// RemoveChild detaches the view without deleting it, so the same object can be added again
		// and is attached a second time.
		fWindow->RemoveChild(fView);
		fWindow->AddChild(fView);
		EXPECT_EQ(fView->CountChildren(), 6);
		// The same pointer as before: a set of children thrown away and built anew would also
		// count six.
		EXPECT_EQ(fView->configBox, configBox);
	});
}

TEST(MainViewDetachedTest, OperationsBeforeTheChildrenExist_DoNothing)
{
	// The view is never added to a window, so its child pointers stay null and each operation has
	// to cope with that.
	MainView view(BRect(0, 0, 600, 420));
	view.SetStatus("x");
	view.EnableTechCBox(true);
	view.EnableALaunchCBox(true);
	view.EnableSaveAs(true);
	view.UpdateSettingFilesList();
	view.SelectConfig(0);
	EXPECT_FALSE(view.TeachMode());
	EXPECT_FALSE(view.AutoLaunch());
	// An empty string and not null, so callers can use the result without a check.
	EXPECT_STREQ(view.GetCurrentSetting(), "");
	EXPECT_EQ(view.configBox, nullptr);
}

// The alert the view opened last, once it is there.
BAlert* WaitForAlert()
{
	BAlert* alert = nullptr;
	tovaris_test::WaitUntil([&] {
		// Looks through all windows of the application and keeps the last alert found. If none
		// turns up in time the result is null, so callers assert before using it.
		for (int32 i = 0; be_app != nullptr && i < be_app->CountWindows(); i++) {
			if (auto* found = dynamic_cast<BAlert*>(be_app->WindowAt(i)))
				alert = found;
		}
		return alert != nullptr;
	});
	return alert;
}

std::string ClipboardBytes()
{
	// The texts in brackets stand for a clipboard that could not be locked or holds no text, so
	// either case shows in a failed comparison instead of passing for an empty string.
	std::string bytes = "(locked)";
	if (be_clipboard->Lock()) {
		const void* data = nullptr;
		ssize_t size = 0;
		// The data carries its length and need not end in a zero byte, so the string is built from
		// pointer and size. It is copied before the unlock because the bytes belong to the
		// clipboard.
		bytes = be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK
			? std::string(static_cast<const char*>(data), size)
			: "(none)";
		be_clipboard->Unlock();
	}
	return bytes;
}

void PutOnClipboard(const char* text)
{
	ASSERT_TRUE(be_clipboard->Lock());
	// Clearing comes first: AddData would add a second text behind the old one, and the search
	// would still find the old one. Commit then puts the new text on the clipboard.
	be_clipboard->Clear();
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text, (ssize_t)strlen(text));
	be_clipboard->Commit();
	be_clipboard->Unlock();
}

TEST_F(MainViewTest, CommandA_OpensTheAboutAlert_WithTheBoldNameAndThreeButtons)
{
	Type(fWindow, "a", B_COMMAND_KEY);
	BAlert* alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	// Made while the alert is there. An alert deletes itself when it closes, so its pointer cannot
	// be asked afterwards, but the messenger can.
	BMessenger messenger(alert);
	WithLock(alert, [&] {
		EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Tovaris's Webpage to Clipboard");
		EXPECT_STREQ(alert->ButtonAt(1)->Label(), "Ostrel's e-Mail address to Clipboard");
		EXPECT_STREQ(alert->ButtonAt(2)->Label(), "OK");
		BTextView* text = alert->TextView();
		std::string shown = text->Text();
		EXPECT_EQ(shown.rfind("Tovaris\n", 0), 0u) << shown;
		EXPECT_NE(shown.find("\n\nVersion 1.0\ne-Mail: tovaris@example.org\n"
							 "Webpage: https://tovaris.example.org/\n\n"),
			std::string::npos)
			<< shown;
		EXPECT_EQ(shown.substr(shown.size() - 2), "\n\n");
		BFont name;
		BFont rest;
		// "Tovaris" fills offsets 0 to 6 and the line break is at 7, so 6 is the last letter of
		// the name and 8 the first character after its line.
		text->GetFontAndColor(6, &name);
		text->GetFontAndColor(8, &rest);
		EXPECT_EQ(name.Size(), 24);
		EXPECT_TRUE(name.Face() & B_BOLD_FACE);
		EXPECT_NE(rest.Size(), 24);
		EXPECT_FALSE(rest.Face() & B_BOLD_FACE);
	});
	alert->PostMessage(B_QUIT_REQUESTED);
	// Waiting for the end of the alert also keeps a later test from finding this one when it looks
	// for its own.
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return !messenger.IsValid(); }));
}

TEST_F(MainViewTest, AboutAnswers_PutExactlyTheAddressBytesOnTheClipboard)
{
	struct Case {
		int32 which;
		bool withField;
		const char* expected;
	};
	const Case cases[] = {
		{0, true, "https://tovaris.example.org/"},
		{1, true, "tovaris@example.org"},
		// "OK", an unknown answer and a missing field leave the clipboard as it was.
		{2, true, "before"},
		{7, true, "before"},
		{0, false, "before"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.which);
		// Set anew for each case, so "before" at the end means untouched and no case sees the text
		// of the one before.
		PutOnClipboard("before");
		BMessage answer(kMsgCopyAddress);
		// Answer 0 is the web page, so the case without the field makes sure that a failed lookup
		// is not taken for a 0.
		if (c.withField)
			answer.AddInt32("which", c.which);
		// The answer goes straight to the view, with no alert opened, which allows answers that no
		// button gives, such as 7.
		fWindow->PostMessage(&answer, fView);
		ASSERT_TRUE(WaitIdle(fWindow));
		EXPECT_EQ(ClipboardBytes(), c.expected);
	}
}

TEST_F(MainViewTest, PressingTheWebPageButton_CopiesTheAddress)
{
	PutOnClipboard("before");
	fWindow->PostMessage(B_ABOUT_REQUESTED, fView);
	BAlert* alert = WaitForAlert();
	ASSERT_NE(alert, nullptr);
	BPoint middle;
	WithLock(alert, [&] {
		BRect frame = alert->ButtonAt(0)->ConvertToWindow(alert->ButtonAt(0)->Bounds());
		middle = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	});
	BMessenger messenger(alert);
	Click(alert, middle);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return !messenger.IsValid(); }));
	// A wait of its own, because the alert may be gone before the view has handled the answer and
	// filled the clipboard.
	EXPECT_TRUE(tovaris_test::WaitUntil([] { return ClipboardBytes() == kAuthorWebPage; }));
}

// At scale 2 the main view is the one of scale 1 twice as large: every pixel of a point at scale 1
// comes back in the four of that point at scale 2, but where text, drawn sharp at each scale,
// covers them a little differently. A view laid out or drawn elsewhere would fail far more.
TEST(MainViewScaleTest, AtScale2_TheViewIsTheOneOfScale1TwiceAsLarge)
{
	using BPrivate::WindowAccess;
	FixtureFolder folder;
	struct Shown {
		RecordingWindow* window;
		MainView* view;
	};
	// The scale is global but needed just while the window is made, so it is put back to 1 at once
	// and windows made later are not affected. The window keeps its own scale, which is checked
	// below.
	auto show = [&](float scale) {
		BPrivate::SetDisplayScale(scale);
		Shown shown;
		shown.window = MainViewWindow(&shown.view);
		BPrivate::SetDisplayScale(1);
		WithLock(shown.window, [&] { shown.view->SelectConfig(0); });
		EXPECT_TRUE(WaitIdle(shown.window));
		return shown;
	};
	Shown one = show(1);
	Shown two = show(2);
	WithLock(two.window, [&] { EXPECT_EQ(WindowAccess::Scale(two.window), 2); });
	// Adds up the differences of the three colours. 16 in each makes 48 and still counts as alike,
	// 17 in each makes 51 and does not. Alpha is left out.
	auto differs = [](rgb_color a, rgb_color b) {
		return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue)
			> 48;
	};
	int32 points = 0, unlike = 0;
	// Both windows stay locked for the whole comparison, so neither can draw between two pixels.
	one.window->Lock();
	two.window->Lock();
	for (int y = 0; y <= 420; y++) {
		for (int x = 0; x <= 600; x++) {
			rgb_color small = WindowAccess::ReadPixel(one.window, BPoint(x, y));
			int32 differing = 0;
			for (int dy = 0; dy < 2; dy++) {
				for (int dx = 0; dx < 2; dx++)
					differing += differs(small,
						WindowAccess::ReadDevicePixel(two.window, 2 * x + dx, 2 * y + dy));
			}
			points++;
			// A point counts once, whether one or all four of its pixels differ. There are 601 *
			// 421 = 253021 points, so the limit of one in 25 allows fewer than 10120.
			unlike += differing > 0 ? 1 : 0;
		}
	}
	EXPECT_LT(unlike, points / 25) << unlike << " of " << points << " points differ";
	// The edges of the boxes, where no text is but their labels: a box a point off would
	// differ all along them.
	int32 edge = 0, unlikeEdge = 0;
	for (BView* box : {(BView*)one.view->configBox, (BView*)one.view->settingsBox,
			 (BView*)one.view->connectBox}) {
		BRect frame = box->ConvertToWindow(box->Bounds());
		auto check = [&](int x, int y) {
			rgb_color small = WindowAccess::ReadPixel(one.window, BPoint(x, y));
			edge++;
			// Two of the four pixels are enough here, the top left and the bottom right one of the
			// point.
			unlikeEdge += differs(small, WindowAccess::ReadDevicePixel(two.window, 2 * x, 2 * y))
					|| differs(small,
						WindowAccess::ReadDevicePixel(two.window, 2 * x + 1, 2 * y + 1))
				? 1
				: 0;
		};
		for (int x = (int)frame.left; x <= (int)frame.right; x++)
			check(x, (int)frame.bottom), check(x, (int)frame.bottom - 1);
		// Starts 12 points down to keep clear of the label at the top; the top edge itself is not
		// compared for the same reason.
		for (int y = (int)frame.top + 12; y <= (int)frame.bottom; y++)
			check((int)frame.left, y), check((int)frame.right, y), check((int)frame.right - 1, y);
	}
	EXPECT_EQ(unlikeEdge, 0) << unlikeEdge << " of " << edge << " edge points differ";
	// 601 by 421 points at scale 2 make 1202 by 842 pixels, so (1201, 841) is the last one. The
	// pixel diagonally past it reads as empty.
	EXPECT_EQ(WindowAccess::ReadDevicePixel(two.window, 1201, 841).alpha, 255) << "the whole store";
	EXPECT_EQ(WindowAccess::ReadDevicePixel(two.window, 1202, 842).alpha, 0);
	two.window->Unlock();
	one.window->Unlock();
	Close(one.window);
	Close(two.window);
}

TEST(DisplayScaleTest, TheDesktopsSettingsInTheirOrder_RoundedToAQuarter_AtLeastOne)
{
	struct Case {
		// The columns stand in order of rank: the first value that can be used wins, and the dpi
		// divided by 96 counts when none can. With "two", "x" and "-1" all passed over, 192 dpi
		// gives 2.
		const char* tovaris;
		const char* gdk;
		const char* qt;
		double dpi;
		float scale;
	} cases[] = {
		{nullptr, nullptr, nullptr, 0, 1},
		{nullptr, nullptr, nullptr, 96, 1},
		{nullptr, nullptr, nullptr, 192, 2},
		{nullptr, nullptr, nullptr, 144, 1.5},
		{nullptr, nullptr, nullptr, 120, 1.25},
		{nullptr, nullptr, nullptr, 130, 1.25},
		{nullptr, nullptr, nullptr, 72, 1},
		{nullptr, "2", nullptr, 96, 2},
		{nullptr, nullptr, "1.5", 192, 1.5},
		{nullptr, "2", "3", 96, 2},
		{"1", "2", "3", 192, 1},
		{"1.7", nullptr, nullptr, 0, 1.75},
		{"", "", "", 144, 1.5},
		{"two", "x", "-1", 192, 2},
		{"100", nullptr, nullptr, 0, 8},
	};
	// Rounding goes to the nearest quarter: 130 / 96 is about 1.35 and becomes 1.25, while 1.7
	// becomes 1.75. 72 dpi would be 0.75 but is raised to 1, as is a dpi of 0, and 100 is held
	// down to 8.
	for (const Case& c : cases) {
		EXPECT_EQ(BPrivate::ScaleFrom(c.tovaris, c.gdk, c.qt, c.dpi), c.scale)
			<< (c.tovaris ? c.tovaris : "-") << " " << (c.gdk ? c.gdk : "-") << " "
			<< (c.qt ? c.qt : "-") << " " << c.dpi;
	}
}

TEST(DisplayScaleTest, AFramesLengthTakesThePixelsOfThePointsItSpans_AtLeastOne)
{
	// A length of 99 spans 100 points, both ends included. The rows fit rounding the length first,
	// adding one, taking at least one point, and then rounding the scaled result up: 10.4 gives 11
	// but 10.5 gives 12, 2 at 1.25 is 3.75 and gives 4, and -5 at 2 is one point of 2 pixels.
	struct Case {
		float length;
		float scale;
		int pixels;
	} cases[] = {
		{99, 1, 100},
		{99, 1.5, 150},
		{99, 2, 200},
		{0, 1, 1},
		{0, 1.25, 2},
		{-5, 2, 2},
		{10.4f, 1, 11},
		{10.5f, 1, 12},
		{2, 1.25, 4},
	};
	for (const Case& c : cases)
		EXPECT_EQ(BPrivate::FramePixels(c.length, c.scale), c.pixels)
			<< c.length << " at " << c.scale;
}

} // namespace
