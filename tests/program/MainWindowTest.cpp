#include <MainWindow.h>
#include <TheApp.h>

#include <AppDir.h>
#include <BindingTable.h>
#include <MainView.h>
#include <MessageCodes.h>
#include <PopupWindow.h>

#include <CheckBox.h>
#include <File.h>
#include <StringView.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using tovaris_test::ReadFile;
using tovaris_test::TempDir;
using tovaris_test::WaitUntil;

namespace {

const uchar kKeyA[6] = {1, 2, 3, 4, 5, 6};
const uchar kKeyB[6] = {0xa, 0xb, 0xc, 0xd, 0xe, 0xf};

// A main window with its view and a hidden popup, over an application folder and a user
// settings folder of its own.
class MainWindowTest : public testing::Test {
protected:
	void SetUp() override
	{
		std::filesystem::create_directories(fApp.Path() + "/Settings");
		std::filesystem::create_directories(fApp.Path() + "/Configurations");
		SetAppDir(fApp.Path().c_str());
		setenv("XDG_CONFIG_HOME", fUser.Path().c_str(), 1);
		fPopup = new PopupWindow(BRect(0, 0, 400, 100), B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
			B_NOT_RESIZABLE, B_CURRENT_WORKSPACE);
		fPopup->StartHidden();
		fWindow = new MainWindow(BRect(0, 0, 600, 420), "Tovaris", fPopup, B_TITLED_WINDOW, 0,
			B_CURRENT_WORKSPACE);
		fView = new MainView(fWindow->Bounds());
		fWindow->AddChild(fView);
		fWindow->SetMainViewAndLoadDefaults(fView);
		fWindow->Show();
	}

	void TearDown() override
	{
		// Not through QuitRequested: that would ask an application that is not there to quit.
		if (fWindow->Lock())
			fWindow->Quit();
		if (fPopup->Lock())
			fPopup->Quit();
		SetAppDir(nullptr);
		unsetenv("XDG_CONFIG_HOME");
	}

	std::string Status()
	{
		std::string text;
		if (fWindow->Lock()) {
			text = fView->statusView->Text();
			fWindow->Unlock();
		}
		return text;
	}

	bool WaitForStatus(const std::string& text)
	{
		return WaitUntil([&] { return Status() == text; });
	}

	int32 Bindings()
	{
		int32 count = -1;
		if (fWindow->Lock()) {
			count = fWindow->bindings.HowMany();
			fWindow->Unlock();
		}
		return count;
	}

	// Binds `code` to a function titled `title` as the popup's teach result does.
	void Teach(const uchar* code, const char* title)
	{
		int32 before = Bindings();
		FunctionNode* function = new FunctionNode;
		function->SetTitle(title);
		BMessage message(kMsgBindKey);
		message.AddData("FingerPrint", B_STRING_TYPE, code, 6, true, 1);
		message.AddPointer("FunctionPointer", function);
		ASSERT_EQ(fWindow->PostMessage(&message), B_OK);
		ASSERT_TRUE(WaitUntil([&] { return Bindings() == before + 1; }));
	}

	std::string FirstTitle()
	{
		std::string title;
		if (fWindow->Lock()) {
			ConnectionNode* first = fWindow->bindings.First();
			if (first != nullptr && first->function != nullptr)
				title = first->function->title;
			fWindow->Unlock();
		}
		return title;
	}

	// Runs `work` on the window's thread's terms: with the window locked, as its handlers do.
	void Locked(const std::function<void()>& work)
	{
		ASSERT_TRUE(fWindow->Lock());
		work();
		fWindow->Unlock();
	}

	std::string SettingsPath(const std::string& leaf) const
	{
		return fApp.Path() + "/Settings/" + leaf;
	}

	TempDir fApp;
	TempDir fUser;
	PopupWindow* fPopup = nullptr;
	MainWindow* fWindow = nullptr;
	MainView* fView = nullptr;
};

TEST(CenterTest, CentresAndRaisesNegativeCornersToZero)
{
	struct Case {
		BRect outer, inner, expected;
	} cases[] = {
		{BRect(0, 0, 1023, 767), BRect(0, 0, 600, 420), BRect(211.5, 173.5, 811.5, 593.5)},
		{BRect(0, 0, 1023, 767), BRect(0, 0, 400, 100), BRect(311.5, 333.5, 711.5, 433.5)},
		{BRect(0, 0, 499, 299), BRect(0, 0, 600, 420), BRect(0, 0, 600, 420)},
		{BRect(100, 50, 300, 250), BRect(7, 7, 107, 57), BRect(150, 125, 250, 175)},
	};
	for (const Case& c : cases) {
		BRect result = Center(c.outer, c.inner);
		EXPECT_EQ(result.left, c.expected.left);
		EXPECT_EQ(result.top, c.expected.top);
		EXPECT_EQ(result.right, c.expected.right);
		EXPECT_EQ(result.bottom, c.expected.bottom);
	}
}

TEST_F(MainWindowTest, Save_WritesTheTableAndSaysSaved)
{
	Teach(kKeyA, "Play");
	std::string path = SettingsPath("Evening.zeps");
	Locked([&] { fWindow->SaveSettings(path.c_str()); });
	EXPECT_EQ(Status(), "Saved (Teached: 1)");
	std::string bytes = ReadFile(path);
	ASSERT_GE(bytes.size(), 14u);
	EXPECT_EQ(bytes.substr(0, 14), std::string("\x03\x0cZEPs002\x00\x01\x00\x00\x00", 14));
}

TEST_F(MainWindowTest, FailedSaves_SayCouldNotSaveAndLeaveWhatWasThere)
{
	Teach(kKeyA, "Play");
	std::filesystem::create_directories(SettingsPath("Taken.zeps"));
	struct Case {
		const char* name;
		std::string path;
	} cases[] = {
		{"missing folder", fApp.Path() + "/Missing/Evening.zeps"},
		{"a folder in the way", SettingsPath("Taken.zeps")},
		{"longer than 255", SettingsPath(std::string(300 - SettingsPath("").size(), 'x'))},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Locked([&] { fWindow->SetTeachModeString("TEACH MODE!"); });
		Locked([&] { fWindow->SaveSettings(c.path.c_str()); });
		EXPECT_EQ(Status(), "Could not save (Teached: 1)");
	}
	EXPECT_TRUE(std::filesystem::is_directory(SettingsPath("Taken.zeps")));
	EXPECT_EQ(tovaris_test::FolderEntries(fApp.Path() + "/Settings"),
		std::set<std::string>{"Taken.zeps"});
}

TEST_F(MainWindowTest, SavePanelAnswer_TooLongForTheBuffer_IsRefusedNotCut)
{
	Teach(kKeyA, "Play");
	// Short enough for the file system, too long for the path buffer once ".zeps" is added.
	std::string folder = fApp.Path() + "/Settings";
	std::string name(255 - folder.size() - 1 - 2, 'n');
	BMessage answer(kMsgSaveSettingNamed);
	entry_ref directory;
	ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), B_OK);
	answer.AddRef("directory", &directory);
	answer.AddString("name", name.c_str());
	ASSERT_EQ(fWindow->PostMessage(&answer), B_OK);
	EXPECT_TRUE(WaitForStatus("Could not save (Teached: 1)"));
	EXPECT_TRUE(tovaris_test::FolderEntries(folder).empty());

	answer.ReplaceString("name", "Evening");
	ASSERT_EQ(fWindow->PostMessage(&answer), B_OK);
	EXPECT_TRUE(WaitForStatus("Saved (Teached: 1)"));
	EXPECT_EQ(tovaris_test::FolderEntries(folder), std::set<std::string>{"Evening.zeps"});
}

TEST_F(MainWindowTest, Load_ReplacesTheTableOnlyWhenTheWholeFileReads)
{
	Teach(kKeyA, "Saved one");
	Teach(kKeyB, "Saved two");
	std::string good = SettingsPath("Good.zeps");
	Locked([&] { fWindow->SaveSettings(good.c_str()); });
	ASSERT_EQ(Status(), "Saved (Teached: 2)");
	std::string bytes = ReadFile(good);
	Locked([&] { fWindow->bindings.DeleteAll(); });
	Teach(kKeyA, "Current");

	std::string wrongMagic = bytes;
	wrongMagic[9] = 'x';
	struct Case {
		const char* name;
		std::string path;
	} cases[] = {
		{"missing", SettingsPath("Missing.zeps")},
		{"wrong magic", fApp.Write("Magic.zeps", wrongMagic)},
		{"cut inside the second binding",
			fApp.Write("Cut.zeps", bytes.substr(0, bytes.size() - 3))},
		{"cut after the count", fApp.Write("Count.zeps", bytes.substr(0, 14))},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Locked([&] { fWindow->LoadSettings(c.path.c_str()); });
		EXPECT_EQ(Status(), "Could not load (Teached: 1)");
		EXPECT_EQ(FirstTitle(), "Current");
	}

	Locked([&] { fWindow->LoadSettings(good.c_str()); });
	EXPECT_EQ(Status(), "Loaded (Teached: 2)");
	EXPECT_EQ(FirstTitle(), "Saved one");
}

TEST_F(MainWindowTest, StartupFile_KeepsTheBindingsAndTheMinimizedState)
{
	Teach(kKeyA, "Play");
	Locked([&] {
		fWindow->Minimize(true);
		EXPECT_TRUE(fWindow->SaveDefList());
	});
	std::string bytes = ReadFile(fUser.File("ZEP_Startup.settings"));
	ASSERT_FALSE(bytes.empty());
	EXPECT_EQ(bytes.back(), '\x01');

	Locked([&] {
		fWindow->Minimize(false);
		fWindow->bindings.DeleteAll();
		EXPECT_TRUE(fWindow->LoadDefList());
		EXPECT_TRUE(fWindow->IsMinimized());
	});
	EXPECT_EQ(FirstTitle(), "Play");
}

TEST_F(MainWindowTest, ReceiverLost_SearchesAgainWithTeachOffAndDisabled_UntilFoundAgain)
{
	auto teachState = [&](bool* enabled, int32* value) {
		Locked([&] {
			*enabled = fView->teachCheckBox->IsEnabled();
			*value = fView->teachCheckBox->Value();
		});
	};
	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverFound), B_OK);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Locked([&] { fView->teachCheckBox->SetValue(B_CONTROL_ON); });
	ASSERT_EQ(fWindow->PostMessage(kMsgTeachSwitched), B_OK);
	ASSERT_TRUE(WaitForStatus("TEACH MODE! (Teached: 0)"));

	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverLost), B_OK);
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	bool enabled = true;
	int32 value = -1;
	teachState(&enabled, &value);
	EXPECT_FALSE(enabled);
	EXPECT_EQ(value, B_CONTROL_OFF);
	// Leaving teach mode this way writes the startup file, as unticking the box does.
	EXPECT_TRUE(std::filesystem::exists(fUser.File("ZEP_Startup.settings")));

	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverFound), B_OK);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	teachState(&enabled, &value);
	EXPECT_TRUE(enabled);
}

} // namespace
