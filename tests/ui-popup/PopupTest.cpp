#include <PopupWindow.h>

#include <MessageCodes.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <WindowPrivate.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

using tovaris_test::WaitUntil;

namespace {

const std::string kKeyA("\x01\x02\x03\x04\x05\x06", 6);
const std::string kKeyB("\x0a\x0b\x0c\xfd\xfe\xff", 6);

struct Received {
	uint32 what = 0;
	std::string fingerPrint;
	// The title of the function a teach result carried; the recorder owns and frees it.
	std::string function;
};

// Stands in for the main window: records what the popup posts, and frees the function of a
// teach result, as the main window does.
class MainWindowStandIn : public BLooper {
public:
	MainWindowStandIn() : BLooper("main window") {}

	void MessageReceived(BMessage* message) override
	{
		Received received;
		received.what = message->what;
		const void* data = nullptr;
		ssize_t size = 0;
		if (message->FindData("FingerPrint", B_STRING_TYPE, &data, &size) == B_OK)
			received.fingerPrint.assign(static_cast<const char*>(data), size);
		void* pointer = nullptr;
		if (message->FindPointer("FunctionPointer", &pointer) == B_OK) {
			FunctionNode* function = static_cast<FunctionNode*>(pointer);
			received.function = function->title;
			delete function;
		}
		std::lock_guard<std::mutex> lock(fLock);
		fReceived.push_back(received);
	}

	std::vector<Received> Of(uint32 what)
	{
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<Received> result;
		for (const Received& received : fReceived) {
			if (received.what == what)
				result.push_back(received);
		}
		return result;
	}

	std::vector<uint32> Whats()
	{
		std::lock_guard<std::mutex> lock(fLock);
		std::vector<uint32> result;
		for (const Received& received : fReceived)
			result.push_back(received.what);
		return result;
	}

private:
	std::mutex fLock;
	std::vector<Received> fReceived;
};

class PopupTest : public testing::Test {
protected:
	void SetUp() override
	{
		fMain = new MainWindowStandIn;
		fMain->Run();
		fPopup = new PopupWindow(BRect(100, 100, 499, 199), B_MODAL_WINDOW_LOOK,
			B_MODAL_APP_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE);
		fPopup->StartHidden();
		fPopup->SetHandler(fMain, fMain);
	}

	void TearDown() override
	{
		if (fPopup->Lock())
			fPopup->Quit();
		if (fMain->Lock())
			fMain->Quit();
	}

	void PostKey(const std::string& code)
	{
		BMessage message(kMsgKeyPressed);
		message.AddData("FingerPrint", B_STRING_TYPE, code.data(), code.size(), true, 1);
		ASSERT_EQ(fPopup->PostMessage(&message), B_OK);
	}

	// A receiver event as the receiver link delivers it.
	void PostEvent(uint32 what, const std::string& code = std::string())
	{
		BMessage message(what);
		if (!code.empty())
			message.AddData("FingerPrint", B_STRING_TYPE, code.data(), code.size(), true, 1);
		ASSERT_EQ(fPopup->PostEvent(&message), B_OK);
	}

	// Shows the popup for a function, as the main window does in teach mode.
	void Arm(const char* title = "Volume up")
	{
		FunctionNode function;
		function.SetTitle(title);
		ASSERT_TRUE(fPopup->Lock());
		if (fPopup->IsHidden()) {
			fPopup->SetFunction(&function);
			fPopup->Show();
		}
		fPopup->Unlock();
	}

	// A release for the popup to relay, counted so that Sync() knows which relayed one is its own.
	void PostRelease()
	{
		ASSERT_EQ(fPopup->PostMessage(kMsgKeyReleased), B_OK);
		fReleasesPosted++;
	}

	// Three rounds through the popup's queue: what it handled before, and what that posted to it
	// in turn (a key its automatic "Okay", the "Okay" its quit request), is done; the first
	// release may be queued before the last key is handled. Each round waits for every release
	// posted so far to be relayed, so that one posted earlier is not taken for its own.
	void Sync()
	{
		for (int round = 0; round < 3; round++) {
			PostRelease();
			ASSERT_TRUE(
				WaitUntil([&] { return fMain->Of(kMsgKeyReleased).size() >= fReleasesPosted; }));
		}
	}

	std::string Text()
	{
		EXPECT_TRUE(fPopup->Lock());
		std::string text = fPopup->view->text->Text();
		fPopup->Unlock();
		return text;
	}

	bool OkayEnabled() { return fPopup->view->okButton->IsEnabled(); }
	// The line beside the buttons that tells what a captured key is bound to.
	std::string BoundText()
	{
		EXPECT_TRUE(fPopup->Lock());
		std::string text = fPopup->view->boundText->Text();
		fPopup->Unlock();
		return text;
	}
	static std::array<uchar, 6> KeyBytes(const std::string& code)
	{
		std::array<uchar, 6> bytes;
		memcpy(bytes.data(), code.data(), bytes.size());
		return bytes;
	}

	void SetAutoOk(bool on)
	{
		ASSERT_TRUE(fPopup->Lock());
		fPopup->view->autoOkCheckBox->SetValue(on ? 1 : 0);
		fPopup->Unlock();
	}

	MainWindowStandIn* fMain = nullptr;
	PopupWindow* fPopup = nullptr;
	size_t fReleasesPosted = 0;
};

TEST_F(PopupTest, HiddenPopup_RelaysEveryReceiverEventInOrder)
{
	EXPECT_TRUE(fPopup->IsHidden());
	ASSERT_EQ(fPopup->PostMessage(kMsgReceiverFound), B_OK);
	PostKey(kKeyA);
	ASSERT_EQ(fPopup->PostMessage(kMsgKeyReleased), B_OK);
	ASSERT_EQ(fPopup->PostMessage(kMsgReceiverLost), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fMain->Whats().size() == 4; }));
	EXPECT_EQ(fMain->Whats(),
		(std::vector<uint32>{kMsgReceiverFound, kMsgKeyPressed, kMsgKeyReleased,
			kMsgReceiverLost}));
	EXPECT_EQ(fMain->Of(kMsgKeyPressed)[0].fingerPrint, kKeyA);
	// Hidden, the popup only counts: nothing is taught, nothing shown.
	EXPECT_TRUE(fMain->Of(kMsgBindKey).empty());
	EXPECT_TRUE(fPopup->IsHidden());
}

TEST_F(PopupTest, NoTarget_NothingIsRelayedOrSent)
{
	fPopup->SetHandler(nullptr, nullptr);
	Arm();
	for (int i = 0; i < 3; i++)
		PostKey(kKeyA);
	ASSERT_TRUE(WaitUntil([&] { return fPopup->IsHidden(); }));
	fPopup->SetHandler(fMain, fMain);
	Sync();
	// Only the sync's own releases.
	EXPECT_EQ(fMain->Whats(), std::vector<uint32>(fReleasesPosted, kMsgKeyReleased));
}

TEST_F(PopupTest, Texts_FollowTheReceiverAndTheKey)
{
	EXPECT_STREQ(fPopup->Title(), "Press a key on the remote control...");
	EXPECT_STREQ(fPopup->view->Name(), "Press your a key on your remote control");
	EXPECT_EQ(fPopup->view->autoOkCheckBox->Label(),
		std::string("Auto Okay when key is pressed (3 equal messages needed)"));
	EXPECT_STREQ(fPopup->view->okButton->Label(), "Okay");
	EXPECT_STREQ(fPopup->view->cancelButton->Label(), "Cancel");
	EXPECT_EQ(Text(), "No ir receiver is found yet... Is it pluged in properly?");
	ASSERT_EQ(fPopup->PostMessage(kMsgReceiverFound), B_OK);
	Sync();
	EXPECT_EQ(Text(), "Currently no key has been pressed on your remote control");

	SetAutoOk(false);
	Arm();
	EXPECT_FALSE(OkayEnabled());
	PostKey(kKeyB);
	Sync();
	EXPECT_EQ(Text(), "Key pressed! Fingerprint: <0a,0b,0c,fd,fe,ff>");
	EXPECT_TRUE(OkayEnabled());
}

TEST_F(PopupTest, Layout_IsTheFixedOneInThePopupsFrame)
{
	ASSERT_TRUE(fPopup->Lock());
	PopupView* view = fPopup->view;
	EXPECT_EQ(view->Frame(), BRect(0, 0, 399, 99));
	EXPECT_EQ(view->ViewColor(), make_color(200, 200, 200));
	EXPECT_EQ(view->okButton->Frame(), BRect(316, 66, 391, 91));
	EXPECT_EQ(view->cancelButton->Frame(), BRect(241, 66, 308, 91));
	EXPECT_EQ(view->autoOkCheckBox->Frame(), BRect(8, 38, 358, 58));
	EXPECT_EQ(view->text->Frame(), BRect(8, 8, 391, 28));
	EXPECT_EQ(view->okButton->ResizingMode(), (uint32)(B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM));
	EXPECT_EQ(view->autoOkCheckBox->Value(), 1);
	fPopup->Unlock();
}

TEST_F(PopupTest, ThirdEqualCode_SendsOneResultAndHides)
{
	Arm("Volume up");
	// Held locked, the popup takes all four codes before the automatic "Okay": the fourth posts
	// one more.
	ASSERT_TRUE(fPopup->Lock());
	for (int i = 0; i < 4; i++)
		PostKey(kKeyA);
	fPopup->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return fMain->Of(kMsgKeyPressed).size() == 4; }));
	Sync();
	std::vector<Received> results = fMain->Of(kMsgBindKey);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0].fingerPrint, kKeyA);
	EXPECT_EQ(results[0].function, "Volume up");
	EXPECT_TRUE(fPopup->IsHidden());
	EXPECT_EQ(fPopup->function, nullptr);

	// Hidden once, however many quit requests came: one Show() brings it back, with the prompt.
	Arm("Mute");
	EXPECT_FALSE(fPopup->IsHidden());
	EXPECT_FALSE(OkayEnabled());
}

// Codes as letters; whether a result was sent after them.
struct Capture {
	const char* name;
	const char* codes;
	bool autoOk;
	size_t results;
};

void PrintTo(const Capture& capture, std::ostream* stream)
{
	*stream << capture.codes;
}

class CaptureTest : public PopupTest, public testing::WithParamInterface<Capture> {};

TEST_P(CaptureTest, CountsEqualCodesInARow)
{
	SetAutoOk(GetParam().autoOk);
	Arm();
	for (const char* code = GetParam().codes; *code != '\0'; code++) {
		if (*code == '-')
			PostRelease();
		else
			PostKey(*code == 'A' ? kKeyA : kKeyB);
	}
	Sync();
	EXPECT_EQ(fMain->Of(kMsgBindKey).size(), GetParam().results);
	EXPECT_EQ(fPopup->IsHidden(), GetParam().results > 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, CaptureTest,
	testing::Values(Capture{"ThreeEqual", "AAA", true, 1}, Capture{"TwoEqual", "AA", true, 0},
		// A different code starts the count again.
		Capture{"OtherCodeResets", "AABA", true, 0}, Capture{"ThreeOfTheLast", "AABBB", true, 1},
		// Releases do not: three presses count like a held key.
		Capture{"ReleasesDoNotReset", "A-A-A", true, 1}, Capture{"AutoOkayOff", "AAAAA", false, 0}),
	[](const testing::TestParamInfo<Capture>& info) { return std::string(info.param.name); });

TEST_F(PopupTest, Okay_SendsTheCapturedKeyOnceAndHides)
{
	SetAutoOk(false);
	Arm("Play");
	PostKey(kKeyA);
	PostKey(kKeyB);
	Sync();
	fPopup->view->okButton->Invoke();
	// A second "Okay" after the result finds nothing to send.
	ASSERT_EQ(fPopup->PostMessage(kMsgTeachOkay), B_OK);
	Sync();
	std::vector<Received> results = fMain->Of(kMsgBindKey);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0].fingerPrint, kKeyB);
	EXPECT_EQ(results[0].function, "Play");
	EXPECT_TRUE(fPopup->IsHidden());
}

TEST_F(PopupTest, OkayWithoutACapturedKey_SendsNothing)
{
	SetAutoOk(false);
	// A key before the popup is opened does not count; nor does one without a fingerprint.
	PostKey(kKeyA);
	Sync();
	Arm();
	EXPECT_FALSE(OkayEnabled());
	ASSERT_EQ(fPopup->PostMessage(kMsgKeyPressed), B_OK);
	ASSERT_EQ(fPopup->PostMessage(kMsgTeachOkay), B_OK);
	Sync();
	EXPECT_TRUE(fMain->Of(kMsgBindKey).empty());
	EXPECT_TRUE(fPopup->IsHidden());
}

// "Cancel", the close box and Escape end alike: no result, the function freed, the popup hidden.
struct Dismissal {
	const char* name;
	BMessage message;
};

void PrintTo(const Dismissal& dismissal, std::ostream* out)
{
	*out << dismissal.name;
}

class DismissTest : public PopupTest, public testing::WithParamInterface<Dismissal> {};

TEST_P(DismissTest, HidesWithoutAResult)
{
	SetAutoOk(false);
	Arm();
	PostKey(kKeyA);
	Sync();
	// Escape counts whichever control has the focus.
	ASSERT_TRUE(fPopup->Lock());
	fPopup->view->okButton->MakeFocus(true);
	fPopup->Unlock();
	BMessage message(GetParam().message);
	ASSERT_EQ(fPopup->PostMessage(&message), B_OK);
	Sync();
	EXPECT_TRUE(fPopup->IsHidden());
	EXPECT_EQ(fPopup->function, nullptr);
	EXPECT_TRUE(fMain->Of(kMsgBindKey).empty());
	// The window itself stays for the next opening, which starts with the prompt.
	Arm();
	EXPECT_FALSE(fPopup->IsHidden());
	EXPECT_EQ(Text(), "No ir receiver is found yet... Is it pluged in properly?");
	EXPECT_FALSE(OkayEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ways, DismissTest,
	testing::Values(Dismissal{"Cancel", BMessage(kMsgTeachCancel)},
		Dismissal{"CloseBox", BMessage(B_QUIT_REQUESTED)},
		Dismissal{"Escape", BPrivate::WindowAccess::KeyMessage("\x1b")}),
	[](const testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

// Escape with a modifier is some other key; it leaves the popup open.
TEST_F(PopupTest, EscapeWithCtrl_KeepsThePopupOpen)
{
	SetAutoOk(false);
	Arm();
	BMessage key = BPrivate::WindowAccess::KeyMessage("\x1b", B_CONTROL_KEY);
	ASSERT_EQ(fPopup->PostMessage(&key), B_OK);
	Sync();
	EXPECT_FALSE(fPopup->IsHidden());
	EXPECT_NE(fPopup->function, nullptr);
}

TEST_F(PopupTest, SetFunction_RestartsTheCapture)
{
	SetAutoOk(false);
	Arm("First");
	PostKey(kKeyA);
	PostKey(kKeyA);
	Sync();
	FunctionNode second;
	second.SetTitle("Second");
	fPopup->SetFunction(&second);
	EXPECT_FALSE(OkayEnabled());
	SetAutoOk(true);
	// Two codes more are not the third and fourth of a row.
	PostKey(kKeyA);
	PostKey(kKeyA);
	Sync();
	EXPECT_TRUE(fMain->Of(kMsgBindKey).empty());
	PostKey(kKeyA);
	Sync();
	std::vector<Received> results = fMain->Of(kMsgBindKey);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0].function, "Second");
}

// A key that is bound already says to what, beside the buttons, and is still taken; a key bound
// to nothing, and a new arming, show nothing there.
TEST_F(PopupTest, KeyBoundAlready_SaysToWhat_AndIsStillTaught)
{
	SetAutoOk(false);
	ASSERT_TRUE(fPopup->Lock());
	fPopup->SetBoundKeys(
		{{KeyBytes(kKeyA), "Play"}, {KeyBytes(kKeyB), "Next"}, {KeyBytes(kKeyA), "Louder"}});
	fPopup->Unlock();
	Arm();
	struct Case {
		std::string code;
		const char* shown;
	} cases[] = {{kKeyA, "Already bound to: Play, Louder"}, {kKeyB, "Already bound to: Next"},
		{std::string("\x01\x01\x01\x01\x01\x01", 6), ""}};
	for (const Case& c : cases) {
		PostKey(c.code);
		Sync();
		EXPECT_EQ(BoundText(), c.shown);
		EXPECT_TRUE(OkayEnabled());
	}
	PostKey(kKeyA);
	Sync();
	ASSERT_EQ(fPopup->PostMessage(kMsgTeachOkay), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fMain->Of(kMsgBindKey).size() == 1; }));
	EXPECT_EQ(fMain->Of(kMsgBindKey)[0].fingerPrint, kKeyA);
	// Okay hides the popup by a quit request of its own, which may come after the result.
	ASSERT_TRUE(WaitUntil([&] { return fPopup->IsHidden(); }));
	Arm();
	EXPECT_EQ(BoundText(), "");
}

// A key bound already to the very function being taught waits for Okay, whatever Auto Okay says:
// a second equal binding undoes the first when it toggles. A key bound to another function is
// still taken on its third code.
TEST_F(PopupTest, KeyBoundToTheSameFunction_IsNotTakenByAutoOkay_ButByOkay)
{
	SetAutoOk(true);
	ASSERT_TRUE(fPopup->Lock());
	fPopup->SetBoundKeys({{KeyBytes(kKeyA), "Play", true}, {KeyBytes(kKeyB), "Next", false}});
	fPopup->Unlock();
	Arm("Play");
	for (int i = 0; i < 4; i++)
		PostKey(kKeyA);
	Sync();
	EXPECT_TRUE(fMain->Of(kMsgBindKey).empty());
	EXPECT_FALSE(fPopup->IsHidden());
	EXPECT_EQ(BoundText(), "Already bound to: Play (press Okay to bind it again)");
	ASSERT_TRUE(fPopup->Lock());
	// The line beside the buttons is short: the whole text is its tooltip.
	EXPECT_STREQ(fPopup->view->boundText->ToolTipText(),
		"Already bound to: Play (press Okay to bind it again)");
	fPopup->Unlock();
	ASSERT_EQ(fPopup->PostMessage(kMsgTeachOkay), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fMain->Of(kMsgBindKey).size() == 1; }));
	EXPECT_EQ(fMain->Of(kMsgBindKey)[0].fingerPrint, kKeyA);

	ASSERT_TRUE(WaitUntil([&] { return fPopup->IsHidden(); }));
	Arm("Play");
	for (int i = 0; i < 3; i++)
		PostKey(kKeyB);
	ASSERT_TRUE(WaitUntil([&] { return fMain->Of(kMsgBindKey).size() == 2; }));
	EXPECT_EQ(fMain->Of(kMsgBindKey)[1].fingerPrint, kKeyB);
}

// Events from the receiver link: held locked, the popup's thread can pass nothing on, so what
// reaches the main window meanwhile went past it.
TEST_F(PopupTest, ReceiverEvents_PassTheSleepingPopupInOrderAndStillTeach)
{
	ASSERT_TRUE(fPopup->Lock());
	PostEvent(kMsgKeyPressed, kKeyA);
	PostEvent(kMsgKeyReleased);
	bool passed = WaitUntil([&] { return fMain->Whats().size() == 2; });
	// A found receiver changes the popup's text: it goes through the popup, and what follows it
	// waits behind it rather than overtake it.
	PostEvent(kMsgReceiverFound);
	PostEvent(kMsgKeyPressed, kKeyB);
	PostEvent(kMsgKeyReleased);
	fPopup->Unlock();
	ASSERT_TRUE(passed);
	ASSERT_TRUE(WaitUntil([&] { return fMain->Whats().size() == 5; }));
	EXPECT_EQ(fMain->Whats(),
		(std::vector<uint32>{kMsgKeyPressed, kMsgKeyReleased, kMsgReceiverFound, kMsgKeyPressed,
			kMsgKeyReleased}));
	EXPECT_EQ(fMain->Of(kMsgKeyPressed)[1].fingerPrint, kKeyB);
	EXPECT_EQ(Text(), "Currently no key has been pressed on your remote control");

	// Teaching, every key goes through the popup, which captures it.
	Arm("Mute");
	for (int i = 0; i < 3; i++)
		PostEvent(kMsgKeyPressed, kKeyA);
	ASSERT_TRUE(WaitUntil([&] { return fMain->Of(kMsgBindKey).size() == 1; }));
	EXPECT_EQ(fMain->Of(kMsgBindKey)[0].fingerPrint, kKeyA);
	EXPECT_EQ(fMain->Of(kMsgBindKey)[0].function, "Mute");
	ASSERT_TRUE(WaitUntil([&] { return fPopup->IsHidden(); }));

	// Taught, it sleeps again.
	ASSERT_TRUE(fPopup->Lock());
	PostEvent(kMsgKeyPressed, kKeyB);
	passed = WaitUntil([&] { return fMain->Of(kMsgKeyPressed).size() == 6; });
	fPopup->Unlock();
	EXPECT_TRUE(passed);
}

} // namespace
