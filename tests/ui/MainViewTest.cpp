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
#include <StringView.h>
#include <TabView.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace interface_test;
using namespace ui_test;

namespace {

// The clipboard comes with the application object; one for the whole program.
class ApplicationEnvironment : public testing::Environment {
public:
	void SetUp() override { fApplication = std::make_unique<BApplication>(kSignature); }
	void TearDown() override { fApplication.reset(); }

	static constexpr const char* kSignature = "application/x-vnd.tovaris-ui-test";
	std::unique_ptr<BApplication> fApplication;
};

testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(
	new ApplicationEnvironment);

struct ChildCase {
	const char* name;
	BView* (*child)(MainView*);
	BRect frame;
	uint32 resizingMode;
	uint32 flags;
	// The frame after the window has grown by 100 x 80.
	BRect grown;
};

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

TEST_F(MainViewTest, Children_HaveTheirFramesRulesAndFlags_InOrder_AndFollowAGrowingWindow)
{
	WithLock(fWindow, [&] {
		EXPECT_EQ(fView->Frame(), BRect(0, 0, 600, 420));
		EXPECT_EQ(fView->ResizingMode(), (uint32)B_FOLLOW_ALL_SIDES);
		EXPECT_EQ(fView->ViewColor(), make_color(216, 216, 216));
		ASSERT_EQ(fView->CountChildren(), 6);
		for (int32 i = 0; i < 6; i++) {
			const ChildCase& c = kChildren[i];
			SCOPED_TRACE(c.name);
			ASSERT_EQ(fView->ChildAt(i), Child(c));
			EXPECT_EQ(Child(c)->Frame(), c.frame);
			EXPECT_EQ(Child(c)->ResizingMode(), c.resizingMode);
			// The Teach box is disabled, so not navigable (the kit clears the flag).
			EXPECT_EQ(Child(c)->Flags(), c.flags);
		}
	});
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
		EXPECT_EQ(fView->autoLaunchCheckBox->Target(), fWindow);
		EXPECT_TRUE(fWindow->HasShortcut('A', B_COMMAND_KEY));
	});
	EXPECT_FALSE(fView->TeachMode());
	EXPECT_FALSE(fView->AutoLaunch());
}

TEST_F(MainViewTest, CheckBoxes_PostToTheWindow_AndReportTheirState)
{
	fView->EnableTechCBox(true);
	for (BCheckBox* box : {fView->teachCheckBox, fView->autoLaunchCheckBox}) {
		BPoint middle;
		WithLock(fWindow, [&] { middle = box->ConvertToWindow(BPoint(8, 10)); });
		Click(fWindow, middle);
	}
	ASSERT_TRUE(WaitIdle(fWindow));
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
		fWindow->RemoveChild(fView);
		fWindow->AddChild(fView);
		EXPECT_EQ(fView->CountChildren(), 6);
		EXPECT_EQ(fView->configBox, configBox);
	});
}

TEST(MainViewDetachedTest, OperationsBeforeTheChildrenExist_DoNothing)
{
	MainView view(BRect(0, 0, 600, 420));
	view.SetStatus("x");
	view.EnableTechCBox(true);
	view.EnableALaunchCBox(true);
	view.EnableSaveAs(true);
	view.UpdateSettingFilesList();
	view.SelectConfig(0);
	EXPECT_FALSE(view.TeachMode());
	EXPECT_FALSE(view.AutoLaunch());
	EXPECT_STREQ(view.GetCurrentSetting(), "");
	EXPECT_EQ(view.configBox, nullptr);
}

// The alert the view opened last, once it is there.
BAlert* WaitForAlert()
{
	BAlert* alert = nullptr;
	tovaris_test::WaitUntil([&] {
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
	std::string bytes = "(locked)";
	if (be_clipboard->Lock()) {
		const void* data = nullptr;
		ssize_t size = 0;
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
		text->GetFontAndColor(6, &name);
		text->GetFontAndColor(8, &rest);
		EXPECT_EQ(name.Size(), 24);
		EXPECT_TRUE(name.Face() & B_BOLD_FACE);
		EXPECT_NE(rest.Size(), 24);
		EXPECT_FALSE(rest.Face() & B_BOLD_FACE);
	});
	alert->PostMessage(B_QUIT_REQUESTED);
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
		PutOnClipboard("before");
		BMessage answer(kMsgCopyAddress);
		if (c.withField)
			answer.AddInt32("which", c.which);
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
	EXPECT_TRUE(tovaris_test::WaitUntil([] { return ClipboardBytes() == kAuthorWebPage; }));
}

} // namespace
