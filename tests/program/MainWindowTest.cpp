#include <Autostart.h>
#include <MainWindow.h>
#include <TheApp.h>

#include <AppDir.h>
#include <BindingTable.h>
#include <BindingsWindow.h>
#include <ConfigBox.h>
#include <ConfigItem.h>
#include <ConfigListView.h>
#include <ConfigReader.h>
#include <ConnectBox.h>
#include <KeyNames.h>
#include <KvStrings.h>
#include <MainView.h>
#include <MessageCodes.h>
#include <PopupWindow.h>

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <DesktopEntryPrivate.h>
#include <File.h>
#include <FilePanel.h>
#include <StringView.h>
#include <TextView.h>
#include <WindowPrivate.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tovaris_test::ReadFile;
using tovaris_test::ScopedEnv;
using tovaris_test::TempDir;
using tovaris_test::WaitUntil;

namespace {

// The two codes differ in their first byte, which the bindings window test prints in decimal to
// tell the rows apart: 1 for this one, 10 for the other.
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
		fConfigHome = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", fUser.Path().c_str());
		fDataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (fUser.Path() + "/data").c_str());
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
		fDataHome.reset();
		fConfigHome.reset();
	}

	// Copies the text while the window is locked, since its thread may change the status line at
	// any moment. An empty string also comes back when the lock fails.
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

	// Counts the bindings under the lock. The -1 for a failed lock keeps that case apart from an
	// empty table, which gives 0.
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
		FunctionNode* function = new FunctionNode;
		function->SetTitle(title);
		Teach(code, function);
	}

	// The same with a function of the caller's, which the window then owns.
	void Teach(const uchar* code, FunctionNode* function)
	{
		// The count is taken before posting, because the window may handle the message at once. A
		// code that is already bound adds a further binding rather than replacing the old one, so
		// waiting for one more holds for duplicates too.
		int32 before = Bindings();
		BMessage message(kMsgBindKey);
		message.AddData("FingerPrint", B_STRING_TYPE, code, 6, true, 1);
		// Only the address travels in the message, so the function must be on the heap and must
		// not be deleted or reused by the caller afterwards.
		message.AddPointer("FunctionPointer", function);
		ASSERT_EQ(fWindow->PostMessage(&message), B_OK);
		ASSERT_TRUE(WaitUntil([&] { return Bindings() == before + 1; }));
	}

	// Gives an empty string for an empty table, for a first binding without a function and for a
	// failed lock alike, so compare it with a real title.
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
		// A failed lock returns from this helper only: the work is skipped and the calling test
		// goes on. An assertion that fails inside the work leaves just the lambda, so the unlock
		// below still happens.
		ASSERT_TRUE(fWindow->Lock());
		work();
		fWindow->Unlock();
	}

	// Waits until the window has taken in what came before: the messages posted to it, and the
	// changes the test made in its folders, which it reads before the messages of its next round.
	// Three rounds: what one round read or handled may post more.
	bool Settle()
	{
		struct Probe : BHandler {
			void MessageReceived(BMessage*) override { handled++; }
			std::atomic<int32> handled{0};
		};
		auto* probe = new Probe;
		Locked([&] { fWindow->AddHandler(probe); });
		bool settled = true;
		for (int round = 0; round < 3 && settled; round++) {
			int32 before = probe->handled.load();
			settled = fWindow->PostMessage('sett', probe) == B_OK
				&& WaitUntil([&] { return probe->handled.load() > before; });
		}
		Locked([&] {
			fWindow->RemoveHandler(probe);
			delete probe;
		});
		return settled;
	}

	// Opens the bindings window and waits until it is there and `ready` holds of it (under its
	// lock); null when that did not come.
	BindingsWindow* ShowBindings(const std::function<bool(BindingsWindow*)>& ready)
	{
		EXPECT_EQ(fWindow->PostMessage(kMsgShowBindings), B_OK);
		BindingsWindow* bindings = nullptr;
		bool shown = WaitUntil([&] {
			BLooper* looper = nullptr;
			Locked([&] { fWindow->BindingsWindowMessenger().Target(&looper); });
			bindings = dynamic_cast<BindingsWindow*>(looper);
			if (bindings == nullptr || !bindings->Lock())
				return false;
			bool holds = ready(bindings);
			bindings->Unlock();
			return holds;
		});
		return shown ? bindings : nullptr;
	}

	// The alert that `which` names once it is open; null when none opens.
	BAlert* Question(BMessenger (MainWindow::*which)() const)
	{
		BMessenger messenger;
		WaitUntil([&] {
			Locked([&] { messenger = (fWindow->*which)(); });
			return messenger.IsValid();
		});
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		return dynamic_cast<BAlert*>(looper);
	}

	// Presses a button of an alert as a click would, and waits for the alert to go.
	void Press(BAlert* alert, int32 index)
	{
		BMessenger messenger(alert);
		ASSERT_TRUE(alert->Lock());
		alert->ButtonAt(index)->Invoke();
		alert->Unlock();
		ASSERT_TRUE(WaitUntil([&] { return !messenger.IsValid(); }));
	}

	// An empty leaf gives the folder with its trailing slash, which the failed-save test uses to
	// measure how much room is left for a name.
	std::string SettingsPath(const std::string& leaf) const
	{
		return fApp.Path() + "/Settings/" + leaf;
	}

	// Files in the application folder that are not what they seem.
	std::string Link(const std::string& target, const std::string& leaf) const
	{
		std::string path = fApp.File(leaf);
		EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
		return path;
	}

	// Opening a FIFO for reading normally blocks until somebody writes to it, so a loader that
	// does not look at the file type first would hang here instead of failing.
	std::string Fifo(const std::string& leaf) const
	{
		std::string path = fApp.File(leaf);
		EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
		return path;
	}

	// Growing a file with truncate adds a hole that reads as zeros and takes no disk space. The
	// bytes in front stay as given, so with a valid file's bytes only the size is left as a reason
	// to refuse it.
	std::string Sparse(const std::string& leaf, const std::string& bytes, off_t size) const
	{
		std::string path = fApp.Write(leaf, bytes);
		EXPECT_EQ(truncate(path.c_str(), size), 0);
		return path;
	}

	TempDir fApp;
	TempDir fUser;
	std::unique_ptr<ScopedEnv> fConfigHome;
	std::unique_ptr<ScopedEnv> fDataHome;
	PopupWindow* fPopup = nullptr;
	MainWindow* fWindow = nullptr;
	MainView* fView = nullptr;
};

TEST(CenterTest, CentresAndRaisesNegativeCornersToZero)
{
	// In the first case the middle of the outer frame is (511.5, 383.5); half of 600 by 420 taken
	// off gives the corner (211.5, 173.5). In the third, 249.5 - 300 and 149.5 - 210 are negative,
	// so both become 0 and the size is kept although it sticks out. The last shows that the outer
	// frame's origin counts and the inner one's does not: the middle (200, 150) less (50, 25) is
	// (150, 125).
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
		// Exact comparison works because halves have an exact floating-point form.
		EXPECT_EQ(result.left, c.expected.left);
		EXPECT_EQ(result.top, c.expected.top);
		EXPECT_EQ(result.right, c.expected.right);
		EXPECT_EQ(result.bottom, c.expected.bottom);
	}
}

// The autostart entry's Exec line gives back the program's path as one argument, however it is
// spelt, when read by the desktop-entry rules.
TEST(AutostartEntryTest, ExecLine_ReadsBackAsThePathAndMinimized)
{
	struct Case {
		std::string path;
		// Left empty, the exact spelling is not compared and only reading the line back is
		// checked. That suits the path full of quotes, dollar signs and percent signs, where the
		// escaping matters less than the result.
		std::string exec;
	};
	const Case cases[] = {
		{"/opt/tovaris/tovaris", "/opt/tovaris/tovaris --minimized"},
		{"/home/me/my apps/tovaris", "\"/home/me/my apps/tovaris\" --minimized"},
		{"/tmp/it's \"$HOME\" `x` \\ 100%/tovaris", ""},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.path);
		std::string entry = AutostartEntry(test.path);
		// The newline in front makes the key start a line, so a longer key that merely ends in
		// "Exec=" is not taken for it. The value then runs from behind the equals sign to the next
		// newline.
		size_t start = entry.find("\nExec=");
		ASSERT_NE(start, std::string::npos) << entry;
		start += strlen("\nExec=");
		std::string exec = entry.substr(start, entry.find('\n', start) - start);
		if (!test.exec.empty()) {
			EXPECT_EQ(exec, test.exec);
		}
		std::vector<std::string> arguments;
		ASSERT_EQ(BPrivate::split_exec(exec, &arguments), B_OK) << exec;
		// Comparing the whole list also catches a path that was split at its space, which would
		// give three arguments or more.
		EXPECT_EQ(arguments, (std::vector<std::string>{test.path, "--minimized"})) << exec;
	}
}

TEST_F(MainWindowTest, Save_WritesTheTableAndSaysSaved)
{
	Teach(kKeyA, "Play");
	std::string path = SettingsPath("Evening.zeps");
	Locked([&] { fWindow->SaveSettings(path.c_str()); });
	EXPECT_EQ(Status(), "Saved (Teached: 1)");
	// The explicit length is needed because the expected bytes contain zeros, at which a plain C
	// string would end. The last four are the number of bindings, lowest byte first: 01 00 00 00
	// for the one taught above.
	std::string bytes = ReadFile(path);
	ASSERT_GE(bytes.size(), 14u);
	EXPECT_EQ(bytes.substr(0, 14), std::string("\x03\x0cZEPs002\x00\x01\x00\x00\x00", 14));
}

TEST_F(MainWindowTest, FailedSaves_SayCouldNotSaveAndLeaveWhatWasThere)
{
	Teach(kKeyA, "Play");
	// A folder under the target's name cannot be replaced by a file, which makes the save fail at
	// its very end rather than at the start.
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
		// Puts another text in the status line first. Without it the message left by the previous
		// case would satisfy the check below even if this save said nothing.
		Locked([&] { fWindow->SetTeachModeString("TEACH MODE!"); });
		Locked([&] { fWindow->SaveSettings(c.path.c_str()); });
		EXPECT_EQ(Status(), "Could not save (Teached: 1)");
	}
	EXPECT_TRUE(std::filesystem::is_directory(SettingsPath("Taken.zeps")));
	// Exactly one entry means that no partly written or temporary file stayed behind either.
	EXPECT_EQ(tovaris_test::FolderEntries(fApp.Path() + "/Settings"),
		std::set<std::string>{"Taken.zeps"});
}

TEST_F(MainWindowTest, SavePanelAnswer_TooLongForTheBuffer_IsRefusedNotCut)
{
	Teach(kKeyA, "Play");
	// Short enough for the file system, too long for the path buffer once ".zeps" is added.
	std::string folder = fApp.Path() + "/Settings";
	// Folder, slash and name come to 253 characters, and ".zeps" makes that 258, over the 255
	// allowed. With a folder path of 30, for example, the name has 222 characters.
	std::string name(255 - folder.size() - 1 - 2, 'n');
	BMessage answer(kMsgSaveSettingNamed);
	entry_ref directory;
	ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), B_OK);
	answer.AddRef("directory", &directory);
	answer.AddString("name", name.c_str());
	ASSERT_EQ(fWindow->PostMessage(&answer), B_OK);
	EXPECT_TRUE(WaitForStatus("Could not save (Teached: 1)"));
	// A path cut to fit would have left a file under a shortened name, so the folder must still be
	// empty.
	EXPECT_TRUE(tovaris_test::FolderEntries(folder).empty());

	// The same answer with a short name goes through, which shows that the length alone was the
	// reason for the refusal.
	answer.ReplaceString("name", "Evening");
	ASSERT_EQ(fWindow->PostMessage(&answer), B_OK);
	EXPECT_TRUE(WaitForStatus("Saved (Teached: 1)"));
	EXPECT_EQ(tovaris_test::FolderEntries(folder), std::set<std::string>{"Evening.zeps"});
}

TEST_F(MainWindowTest, SavePanelAnswer_WithASlash_SavesNothingAndSaysWhy)
{
	Teach(kKeyA, "Play");
	std::string folder = fApp.Path() + "/Settings";
	// A folder the name could reach: nothing goes there either.
	std::filesystem::create_directories(folder + "/a");
	entry_ref directory;
	ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), B_OK);
	for (const char* name : {"a/b", "../Up", "a/"}) {
		SCOPED_TRACE(name);
		BMessage answer(kMsgSaveSettingNamed);
		answer.AddRef("directory", &directory);
		answer.AddString("name", name);
		testing::internal::CaptureStderr();
		ASSERT_EQ(fWindow->PostMessage(&answer), B_OK);
		std::string text = "Could not save \"" + std::string(name)
			+ "\": a name cannot contain \"/\"";
		EXPECT_TRUE(WaitForStatus(text)) << Status();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
	}
	EXPECT_EQ(tovaris_test::FolderEntries(folder), std::set<std::string>{"a"});
	EXPECT_TRUE(tovaris_test::FolderEntries(folder + "/a").empty());
	EXPECT_FALSE(std::filesystem::exists(fApp.Path() + "/Up.zeps"));
}

TEST_F(MainWindowTest, StartupFileThatCannotBeWrittenAtQuit_IsToldBeforeTheWindowGoes)
{
	Teach(kKeyA, "Play");
	struct Case {
		const char* name;
		std::string path;
		const char* why;
	} cases[] = {
		{"missing folder", fUser.Path() + "/missing/ZEP_Startup.settings",
			"No such file or directory"},
		{"a folder in the way", fUser.Path() + "/taken", "Is a directory"},
	};
	std::filesystem::create_directories(fUser.Path() + "/taken");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		testing::internal::CaptureStderr();
		bool saved = true;
		Locked([&] {
			free(fWindow->startupPath);
			fWindow->startupPath = strdup(c.path.c_str());
			saved = fWindow->SaveDefListBeforeQuit();
		});
		EXPECT_FALSE(saved);
		std::string text = "Could not save the bindings to " + c.path + " (" + c.why + ")";
		EXPECT_EQ(Status(), text);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
	}
	// Where it can be written, it is, and nothing is said.
	std::string good = fUser.Path() + "/ZEP_Startup.settings";
	Locked([&] {
		free(fWindow->startupPath);
		fWindow->startupPath = strdup(good.c_str());
		fWindow->SetTeachModeString("Normal mode");
		EXPECT_TRUE(fWindow->SaveDefListBeforeQuit());
	});
	EXPECT_EQ(Status(), "Normal mode (Teached: 1)");
	EXPECT_GT(ReadFile(good).size(), 15u);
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
		{"a link to /dev/zero", Link("/dev/zero", "Zero.zeps")},
		{"a FIFO", Fifo("Fifo.zeps")},
		{"sparse, beyond 64 MiB", Sparse("Sparse.zeps", bytes, kMaxBindingsFileSize + 1)},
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

	// A stored count of -1 is a table without bindings, not a damaged file.
	std::string negative = fApp.Write("Negative.zeps", bytes.substr(0, 10) + "\xff\xff\xff\xff");
	Locked([&] { fWindow->LoadSettings(negative.c_str()); });
	EXPECT_EQ(Status(), "Loaded (Teached: 0)");
	EXPECT_EQ(Bindings(), 0);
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
	// The minimized state is the last byte of the file, behind the bindings.
	EXPECT_EQ(bytes.back(), '\x01');

	Locked([&] {
		// Both things the file should restore are undone first, so that the checks cannot pass on
		// what was still in memory.
		fWindow->Minimize(false);
		fWindow->bindings.DeleteAll();
		EXPECT_TRUE(fWindow->LoadDefList());
		EXPECT_TRUE(fWindow->IsMinimized());
	});
	EXPECT_EQ(FirstTitle(), "Play");
}

TEST_F(MainWindowTest, StartupFileThatCannotBeRead_StartsEmptyAndSaysSo)
{
	Teach(kKeyA, "Play");
	Locked([&] { EXPECT_TRUE(fWindow->SaveDefList()); });
	std::string startup = fUser.File("ZEP_Startup.settings");
	std::string bytes = ReadFile(startup);
	struct Case {
		const char* name;
		// Each case puts its own kind of file in place when its turn comes, since they all use the
		// one startup path.
		std::function<void()> make;
		std::string reason;
	} cases[] = {
		{"a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", startup.c_str()), 0); },
			"not a regular file"},
		{"a FIFO", [&] { ASSERT_EQ(mkfifo(startup.c_str(), 0600), 0); }, "not a regular file"},
		{"sparse, beyond 64 MiB",
			[&] {
				// Starts with the bytes of a startup file that was saved properly, so nothing but
				// the size can be the reason for the refusal.
				fUser.Write("ZEP_Startup.settings", bytes);
				ASSERT_EQ(truncate(startup.c_str(), kMaxBindingsFileSize + 1), 0);
			},
			"File too large"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Neither symlink nor mkfifo replaces an existing file, and writing the last case without
		// this would go into the FIFO left by the one before.
		unlink(startup.c_str());
		c.make();
		testing::internal::CaptureStderr();
		Locked([&] { EXPECT_FALSE(fWindow->LoadDefList()); });
		std::string said = testing::internal::GetCapturedStderr();
		// Unlike LoadSettings, which keeps the current table on failure, a failed startup load
		// empties it: "Play" was still there when the first case began.
		EXPECT_EQ(Bindings(), 0);
		EXPECT_EQ(said,
			"tovaris: cannot read the startup file " + startup + ": " + c.reason
				+ "; starting without bindings\n");
	}

	// A first start, with no startup file at all, is nothing to mention.
	unlink(startup.c_str());
	testing::internal::CaptureStderr();
	Locked([&] { EXPECT_FALSE(fWindow->LoadDefList()); });
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Limits the size of the files this process writes, as a full disk would, for a scope; SIGXFSZ is
// ignored meanwhile so that a write beyond it fails instead of ending the test.
class FileSizeLimit {
public:
	explicit FileSizeLimit(rlim_t limit)
	{
		getrlimit(RLIMIT_FSIZE, &fSaved);
		// The signal is ignored before the limit is lowered, so there is no moment at which a
		// write could end the process. The destructor goes the other way round, lifting the limit
		// before it restores the handler.
		fSignal = signal(SIGXFSZ, SIG_IGN);
		// Only the soft limit changes. A process without privileges cannot raise its hard limit
		// again, so lowering that one would last for the rest of the test run.
		struct rlimit limited = {limit, fSaved.rlim_max};
		fSet = setrlimit(RLIMIT_FSIZE, &limited) == 0;
	}
	~FileSizeLimit()
	{
		setrlimit(RLIMIT_FSIZE, &fSaved);
		signal(SIGXFSZ, fSignal);
	}
	// A constructor cannot report failure here, so ask this before relying on the limit; without
	// it the saves would succeed and the test would mislead.
	bool IsSet() const { return fSet; }

private:
	struct rlimit fSaved = {};
	sighandler_t fSignal = SIG_DFL;
	bool fSet = false;
};

TEST_F(MainWindowTest, InPlaceSavesWithoutRoom_SayCouldNotSaveAndKeepTheOldBytes)
{
	Teach(kKeyA, "Play");
	std::string setting = SettingsPath("Linked.zeps");
	Locked([&] { fWindow->SaveSettings(setting.c_str()); });
	Locked([&] { EXPECT_TRUE(fWindow->SaveDefList()); });
	std::string startup = fUser.File("ZEP_Startup.settings");
	// Other hard links make both saves write in place.
	ASSERT_EQ(link(setting.c_str(), fApp.File("setting-link").c_str()), 0);
	ASSERT_EQ(link(startup.c_str(), fUser.File("startup-link").c_str()), 0);
	std::string oldSetting = ReadFile(setting);
	std::string oldStartup = ReadFile(startup);
	for (int i = 0; i < 40; i++) {
		// The loop counter makes each of the 40 codes different. With the first binding that gives
		// the 41 in the status text below.
		uchar code[6] = {9, 9, 9, 9, (uchar)i, 1};
		Teach(code, "Many more bytes than before");
	}

	{
		// The old contents fit with 100 bytes to spare, while the 40 new titles of 27 characters
		// alone take 1080. So the old bytes can be put back under the limit, but the new table
		// cannot be written. The block ends the limit before the last save.
		FileSizeLimit limit(oldSetting.size() + 100);
		ASSERT_TRUE(limit.IsSet());
		Locked([&] { fWindow->SaveSettings(setting.c_str()); });
		EXPECT_EQ(Status(), "Could not save (Teached: 41)");
		Locked([&] { EXPECT_FALSE(fWindow->SaveDefList()); });
	}
	EXPECT_EQ(ReadFile(setting), oldSetting);
	// Both names lead to the same file, so reading each one shows that the contents survived and
	// that neither name was pointed elsewhere.
	EXPECT_EQ(ReadFile(fApp.File("setting-link")), oldSetting);
	EXPECT_EQ(ReadFile(startup), oldStartup);
	EXPECT_EQ(ReadFile(fUser.File("startup-link")), oldStartup);

	Locked([&] { EXPECT_TRUE(fWindow->SaveDefList()); });
	// The new bytes show up under the other name, which proves that the save wrote into the shared
	// file instead of putting a new one in its place.
	EXPECT_GT(ReadFile(fUser.File("startup-link")).size(), oldStartup.size() + 100);
}

// Save as onto an existing setting asks first, about the file it writes: the name typed with
// ".zeps" added.
TEST_F(MainWindowTest, SaveAsOntoAnExistingSetting_AsksBeforeReplacing)
{
	Teach(kKeyA, "Play");
	std::string folder = fApp.Path() + "/Settings";
	std::string existing = fApp.Write("Settings/f1.zeps", "old bytes");
	entry_ref directory;
	ASSERT_EQ(get_ref_for_path(folder.c_str(), &directory), B_OK);
	auto saveAs = [&](const char* name) {
		BMessage answer(kMsgSaveSettingNamed);
		answer.AddRef("directory", &directory);
		answer.AddString("name", name);
		ASSERT_EQ(fWindow->PostMessage(&answer), B_OK);
	};
	auto question = [&] { return Question(&MainWindow::ReplaceQuestion); };
	auto press = [&](BAlert* alert, int32 index) { Press(alert, index); };

	saveAs("f1");
	BAlert* alert = question();
	ASSERT_NE(alert, nullptr);
	ASSERT_TRUE(alert->Lock());
	EXPECT_STREQ(alert->TextView()->Text(), "\"f1.zeps\" already exists. Replace it?");
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Cancel");
	EXPECT_STREQ(alert->ButtonAt(1)->Label(), "Replace");
	alert->Unlock();
	press(alert, 0);
	// Cancelled: nothing written, nothing said. The release comes after the answer in the queue.
	ASSERT_EQ(fWindow->PostMessage(kMsgKeyReleased), B_OK);
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_EQ(ReadFile(existing), "old bytes");

	saveAs("f1");
	alert = question();
	ASSERT_NE(alert, nullptr);
	press(alert, 1);
	EXPECT_TRUE(WaitForStatus("Saved (Teached: 1)"));
	EXPECT_EQ(ReadFile(existing).substr(0, 14),
		std::string("\x03\x0cZEPs002\x00\x01\x00\x00\x00", 14));

	// A name that ends in ".zeps" still gets ".zeps" added, and a new file is written unasked.
	Locked([&] { fWindow->SetTeachModeString("TEACH MODE!"); });
	saveAs("f1.zeps");
	EXPECT_TRUE(WaitForStatus("Saved (Teached: 1)"));
	EXPECT_EQ(tovaris_test::FolderEntries(folder),
		(std::set<std::string>{"f1.zeps", "f1.zeps.zeps"}));
	Locked([&] { EXPECT_FALSE(fWindow->ReplaceQuestion().IsValid()); });

	// Once that file exists, the same name asks about it, by its own name.
	saveAs("f1.zeps");
	alert = question();
	ASSERT_NE(alert, nullptr);
	ASSERT_TRUE(alert->Lock());
	EXPECT_STREQ(alert->TextView()->Text(), "\"f1.zeps.zeps\" already exists. Replace it?");
	alert->Unlock();
	press(alert, 0);

	// The panel itself never asks: it knows only the name typed, not the file written.
	Locked([&] {
		fWindow->InitFilePanels();
		EXPECT_FALSE(fWindow->savePanel->AsksBeforeReplacing());
	});
}

// Every binding gets a row with its key, title, configuration and kind, a key bound twice two;
// the rows of a key that comes are selected; Delete removes the selected bindings from the table
// and Enter runs them; a request about a table that has changed since is ignored.
TEST_F(MainWindowTest, BindingsWindow_ShowsTheTable_FollowsKeys_RemovesAndRuns)
{
	std::string marker = fApp.Path() + "/ran";
	std::string configuration = fApp.Write("Configurations/Player.zepc",
		"MessageReceiver = \"application/x-vnd.Test-Player\"\n"
		"Tab Player {\n"
		"\tPlay = SendMessage 'PLAY'\n"
		"\tMark = Execute \"touch '"
			+ marker
			+ "'\"\n"
			  "}\n");
	// Read once the bindings window is open, the new file would send its table again.
	ASSERT_TRUE(Settle());
	ConfigurationNode* loaded = GetConfiguration(configuration.c_str());
	ASSERT_NE(loaded, nullptr);
	FunctionNode* play = loaded->members.tabs.First()->members.functions.First();
	Teach(kKeyA, new FunctionNode(*play));
	Teach(kKeyB, new FunctionNode(*play->Next()));
	Teach(kKeyA, "Hand-made");
	delete loaded;

	BindingsWindow* bindings = ShowBindings(
		[](BindingsWindow* shown) { return shown->CountRows() == 3; });
	ASSERT_NE(bindings, nullptr);
	auto rowsOf = [&] {
		std::vector<std::string> rows;
		if (bindings->Lock()) {
			for (int32 i = 0; i < bindings->CountRows(); i++) {
				const BindingRow* row = bindings->RowAt(i);
				rows.push_back(std::to_string(row->key[0]) + " " + row->title + " | "
					+ row->configuration + " | " + row->kind
					+ (bindings->IsRowSelected(i) ? " *" : ""));
			}
			bindings->Unlock();
		}
		return rows;
	};
	EXPECT_EQ(rowsOf(),
		(std::vector<std::string>{"1 Play | Player | Message", "10 Mark | Player | Command",
			"1 Hand-made |  | "}));

	BMessage key(kMsgKeyPressed);
	key.AddData("FingerPrint", B_STRING_TYPE, kKeyA, 6, true, 1);
	ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	EXPECT_TRUE(WaitUntil([&] {
		return rowsOf()
			== std::vector<std::string>{"1 Play | Player | Message *", "10 Mark | Player | Command",
				"1 Hand-made |  |  *"};
	})) << testing::PrintToString(rowsOf());

	// Delete removes both rows of the key, and the status line counts what is left.
	BMessage press = BPrivate::WindowAccess::KeyMessage("\x7f");
	ASSERT_EQ(bindings->PostMessage(&press), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return Bindings() == 1; }));
	EXPECT_TRUE(WaitUntil([&] { return rowsOf().size() == 1; }));
	EXPECT_EQ(FirstTitle(), "Mark");
	EXPECT_EQ(Status(), "Removed (Teached: 1)");

	// Enter on the selected row runs its function.
	key.ReplaceData("FingerPrint", B_STRING_TYPE, kKeyB, 6);
	ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	ASSERT_TRUE(WaitUntil(
		[&] { return rowsOf() == std::vector<std::string>{"10 Mark | Player | Command *"}; }));
	std::filesystem::remove(marker);
	BMessage enter = BPrivate::WindowAccess::KeyMessage("\n");
	ASSERT_EQ(bindings->PostMessage(&enter), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));

	// A request from before the last change names rows that are not there any more.
	BMessage stale(kMsgRemoveBindings);
	stale.AddInt32("generation", 0);
	stale.AddInt32("index", 0);
	ASSERT_EQ(fWindow->PostMessage(&stale), B_OK);
	Teach(kKeyA, "After");
	EXPECT_EQ(Bindings(), 2);
	EXPECT_EQ(FirstTitle(), "Mark");
	if (bindings->Lock())
		bindings->Quit();
}

// A configuration edited while the program runs: the bindings window marks the binding whose
// function it now defines otherwise, and Update gives the binding the function as it is now,
// kept in the startup file at once.
TEST_F(MainWindowTest, BindingsWindow_MarksFunctionsTheirConfigurationChanged_AndUpdatesThem)
{
	const std::string player = "MessageReceiver = \"application/x-vnd.Test-Player\"\n"
							   "Tab Player {\n"
							   "\tPlay = SendMessage 'PLAY'\n"
							   "\tLouder = SendMessage 'BSET' AddInt32 \"data\" 5\n"
							   "\tMark = Execute \"true\"\n"
							   "}\n";
	std::string configuration = fApp.Write("Configurations/Player.zepc", player);
	ASSERT_TRUE(Settle());
	ConfigurationNode* loaded = GetConfiguration(configuration.c_str());
	ASSERT_NE(loaded, nullptr);
	FunctionNode* play = loaded->members.tabs.First()->members.functions.First();
	Teach(kKeyA, new FunctionNode(*play));
	Teach(kKeyA, new FunctionNode(*play->Next()));
	Teach(kKeyB, new FunctionNode(*play->Next()->Next()));
	delete loaded;

	BindingsWindow* bindings = ShowBindings([](BindingsWindow*) { return true; });
	ASSERT_NE(bindings, nullptr);
	auto rowsOf = [&] {
		std::vector<std::string> rows;
		if (bindings->Lock()) {
			for (int32 i = 0; i < bindings->CountRows(); i++)
				rows.push_back(
					bindings->RowAt(i)->title + " | " + ConfigurationText(*bindings->RowAt(i)));
			bindings->Unlock();
		}
		return rows;
	};
	ASSERT_TRUE(WaitUntil([&] {
		return rowsOf()
			== std::vector<std::string>{"Play | Player", "Louder | Player", "Mark | Player"};
	})) << testing::PrintToString(rowsOf());

	// Another code for Play, another number for Louder; Mark stays as it was. The folder is
	// watched: no one tells the window.
	std::string edited = player;
	edited.replace(edited.find("'PLAY'"), 6, "'PLPS'");
	edited.replace(edited.find("\"data\" 5"), 8, "\"data\" 7");
	std::string next = fApp.Write("next.zepc", edited);
	ASSERT_EQ(rename(next.c_str(), configuration.c_str()), 0);
	EXPECT_TRUE(WaitUntil(
		[&] {
			return rowsOf()
				== std::vector<std::string>{"Play | changed in Player",
					"Louder | changed in Player", "Mark | Player"};
		},
		std::chrono::seconds(10)))
		<< testing::PrintToString(rowsOf());

	// Update is there for a selection that holds a changed binding only.
	auto canUpdate = [&] {
		bool can = false;
		if (bindings->Lock()) {
			can = bindings->CanUpdate();
			bindings->Unlock();
		}
		return can;
	};
	BMessage key(kMsgKeyPressed);
	key.AddData("FingerPrint", B_STRING_TYPE, kKeyB, 6, true, 1);
	ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	ASSERT_TRUE(WaitUntil([&] {
		bool selected = false;
		if (bindings->Lock()) {
			selected = bindings->IsRowSelected(2);
			bindings->Unlock();
		}
		return selected;
	}));
	EXPECT_FALSE(canUpdate());
	key.ReplaceData("FingerPrint", B_STRING_TYPE, kKeyA, 6);
	ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	ASSERT_TRUE(WaitUntil(canUpdate));

	ASSERT_EQ(bindings->PostMessage(kMsgBindingsUpdatePressed), B_OK);
	EXPECT_TRUE(WaitForStatus("Updated (Teached: 3)"));
	EXPECT_TRUE(WaitUntil([&] {
		return rowsOf()
			== std::vector<std::string>{"Play | Player", "Louder | Player", "Mark | Player"};
	})) << testing::PrintToString(rowsOf());
	// In the startup file as in the table: the new code and the new number.
	KvList<ConnectionNode> kept;
	BFile file;
	ASSERT_EQ(OpenBindingsFile((fUser.Path() + "/ZEP_Startup.settings").c_str(), &file), B_OK);
	ASSERT_TRUE(LoadBindingTable(&file, &kept));
	ASSERT_EQ(kept.HowMany(), 3);
	EXPECT_EQ(kept.First()->function->what, (uint32)'PLPS');
	const AddNode* data = kept.First()->Next()->function->dataFields.First();
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->value, 7);
	kept.DeleteAll();
	if (bindings->Lock())
		bindings->Quit();
}

// Counts the rows of its window when a message reaches it.
class RowCounter : public BHandler {
public:
	RowCounter() : BHandler("counter") {}
	void MessageReceived(BMessage*) override
	{
		rowsSeen = static_cast<BindingsWindow*>(Looper())->CountRows();
	}
	std::atomic<int32> rowsSeen{-1};
};

// Reached in the main window, it asks the bindings window to count its rows once it has taken
// in all that the main window had sent it until then.
class RowProbe : public BHandler {
public:
	RowProbe() : BHandler("probe") {}
	void MessageReceived(BMessage*) override
	{
		BLooper* looper = nullptr;
		static_cast<MainWindow*>(Looper())->BindingsWindowMessenger().Target(&looper);
		auto* bindings = dynamic_cast<BindingsWindow*>(looper);
		if (bindings == nullptr || !bindings->Lock())
			return;
		counter = new RowCounter;
		bindings->AddHandler(counter);
		bindings->PostMessage('cnt ', counter);
		bindings->Unlock();
	}
	RowCounter* counter = nullptr;
};

// A table far larger than a piece, over many configurations: it comes in pieces, the main window
// answering between them; each row names its configuration (the first by name that has the
// function); a removal and an addition reach the window as such, and its other rows stay.
TEST_F(MainWindowTest, BindingsWindow_LargeTable_ComesInPieces_AndChangesAreSentAsChanges)
{
	const int32 kConfigurations = 200, kFunctions = 10, kBindings = 5000;
	for (int32 c = 0; c < kConfigurations; c++) {
		char name[32];
		snprintf(name, sizeof(name), "Configurations/C%03d.zepc", (int)c);
		std::string text = "Tab T {\n";
		for (int32 f = 0; f < kFunctions; f++)
			text += "\tF" + std::to_string(c) + "-" + std::to_string(f) + " = Launch\n";
		// One function that every configuration has: the first by name is its home.
		text += "\tShared = Launch\n}\n";
		fApp.Write(name, text);
	}
	// The folder's changes come to the window late under load; read then, they would send the
	// whole table again, in the midst of what is checked below.
	ASSERT_TRUE(Settle());
	auto expectedRow = [&](int32 i) {
		int32 c = i % kConfigurations;
		char configuration[8];
		snprintf(configuration, sizeof(configuration), "C%03d", (int)c);
		bool shared = i % 7 == 0;
		return std::to_string(i % 5) + " "
			+ (shared ? std::string("Shared")
					  : "F" + std::to_string(c) + "-" + std::to_string(i % kFunctions))
			+ " | " + (shared ? std::string("C000") : std::string(configuration)) + " | Launch";
	};
	Locked([&] {
		for (int32 i = 0; i < kBindings; i++) {
			FunctionNode function;
			function.kind = FunctionNode::kLaunch;
			int32 c = i % kConfigurations;
			function.SetTitle(i % 7 == 0
					? "Shared"
					: ("F" + std::to_string(c) + "-" + std::to_string(i % kFunctions)).c_str());
			auto* binding = new ConnectionNode;
			binding->CopyFN(&function);
			binding->fingerPrint[0] = (uchar)(i % 5);
			fWindow->bindings.AddTail(binding);
		}
	});

	BMessenger bindingsWindow;
	auto* probe = new RowProbe;
	Locked([&] {
		fWindow->AddHandler(probe);
		fWindow->PostMessage(kMsgShowBindings);
		fWindow->PostMessage('prob', probe);
	});
	BindingsWindow* bindings = nullptr;
	auto rowCount = [&] {
		int32 rows = -1;
		if (bindings != nullptr && bindings->Lock()) {
			rows = bindings->CountRows();
			bindings->Unlock();
		}
		return rows;
	};
	ASSERT_TRUE(WaitUntil([&] {
		Locked([&] { bindingsWindow = fWindow->BindingsWindowMessenger(); });
		BLooper* looper = nullptr;
		bindingsWindow.Target(&looper);
		bindings = dynamic_cast<BindingsWindow*>(looper);
		return rowCount() == kBindings;
	}));
	RowCounter* counter = nullptr;
	Locked([&] {
		counter = probe->counter;
		fWindow->RemoveHandler(probe);
		delete probe;
	});
	ASSERT_NE(counter, nullptr);
	// The main window answered before it had sent the whole table.
	ASSERT_TRUE(WaitUntil([&] { return counter->rowsSeen >= 0; }));
	EXPECT_LT(counter->rowsSeen, kBindings);
	auto rows = [&] {
		std::vector<std::string> shown;
		if (bindings->Lock()) {
			for (int32 i = 0; i < bindings->CountRows(); i++) {
				const BindingRow* row = bindings->RowAt(i);
				shown.push_back(std::to_string(row->key[0]) + " " + row->title + " | "
					+ row->configuration + " | " + row->kind);
			}
			bindings->Unlock();
		}
		return shown;
	};
	std::vector<std::string> expected;
	for (int32 i = 0; i < kBindings; i++)
		expected.push_back(expectedRow(i));
	ASSERT_EQ(rows(), expected);

	// The key 3 selects its thousand rows; Delete removes them.
	const BindingRow* kept = nullptr;
	ASSERT_TRUE(bindings->Lock());
	kept = bindings->RowAt(0);
	bindings->Unlock();
	BMessage key(kMsgKeyPressed);
	const uchar three[6] = {3, 0, 0, 0, 0, 0};
	key.AddData("FingerPrint", B_STRING_TYPE, three, 6, true, 1);
	ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	ASSERT_TRUE(WaitUntil([&] {
		bool selected = false;
		if (bindings->Lock()) {
			selected = bindings->IsRowSelected(3) && bindings->IsRowSelected(kBindings - 2);
			bindings->Unlock();
		}
		return selected;
	}));
	BMessage press = BPrivate::WindowAccess::KeyMessage("\x7f");
	ASSERT_EQ(bindings->PostMessage(&press), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return Bindings() == kBindings - 1000; }));
	ASSERT_TRUE(WaitUntil([&] { return rowCount() == kBindings - 1000; }));
	expected.clear();
	for (int32 i = 0; i < kBindings; i++) {
		if (i % 5 != 3)
			expected.push_back(expectedRow(i));
	}
	EXPECT_EQ(rows(), expected);
	// The rows that stayed are the ones shown before: the table was not sent again.
	ASSERT_TRUE(bindings->Lock());
	EXPECT_EQ(bindings->RowAt(0), kept);
	bindings->Unlock();

	Teach(kKeyB, "Added");
	ASSERT_TRUE(WaitUntil([&] { return rowCount() == kBindings - 1000 + 1; }));
	ASSERT_TRUE(bindings->Lock());
	EXPECT_EQ(bindings->RowAt(0), kept);
	EXPECT_EQ(bindings->RowAt(bindings->CountRows() - 1)->title, "Added");
	EXPECT_EQ(bindings->CountTableRows(), kBindings - 1000 + 1);
	bindings->RemoveHandler(counter);
	delete counter;
	bindings->Quit();
}

// Each turn of the main window, it notes which of the large configurations have been read by
// then (closed after reading, as inotify tells), and comes again.
class ReadingTicker : public BHandler {
public:
	explicit ReadingTicker(int inotify) : BHandler("ticker"), fInotify(inotify) {}
	void MessageReceived(BMessage*) override
	{
		alignas(inotify_event) char buffer[4096];
		for (ssize_t length; (length = read(fInotify, buffer, sizeof(buffer))) > 0;) {
			for (ssize_t at = 0; at < length;) {
				const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
				if (event->len > 0 && event->name[0] == 'L')
					fSeen.insert(event->name);
				at += sizeof(inotify_event) + event->len;
			}
		}
		readByTurn.push_back(fSeen.size());
		if (!stop)
			Looper()->PostMessage('tick', this);
	}
	// Under the window's lock.
	std::vector<size_t> readByTurn;
	std::atomic<bool> stop{false};

private:
	int fInotify;
	std::set<std::string> fSeen;
};

// A folder of configurations far larger than a turn's reading is read over many turns of the
// main window as the bindings window opens: the window answers between them.
TEST_F(MainWindowTest, BindingsWindow_LargeConfigurations_AreReadOverTurns_TheWindowAnswering)
{
	const size_t kLarge = 6;
	// Comment lines around one function: each file is read whole, and well above a turn's bytes.
	std::string comments;
	for (int line = 0; comments.size() < (3u << 20) / 2; line++)
		comments += "// " + std::string(1000, 'x') + "\n";
	for (size_t i = 0; i < kLarge; i++) {
		std::string name = "L" + std::to_string(i);
		fApp.Write("Configurations/" + name + ".zepc",
			"Tab T {\n\t" + name + " = Launch\n}\n" + comments);
	}
	// The lists take the new files in before the readings are counted.
	ASSERT_TRUE(Settle());
	Teach(kKeyA, "L0");
	int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(inotify, 0);
	ASSERT_GE(
		inotify_add_watch(inotify, (fApp.Path() + "/Configurations").c_str(), IN_CLOSE_NOWRITE), 0);
	auto* ticker = new ReadingTicker(inotify);
	Locked([&] {
		fWindow->AddHandler(ticker);
		fWindow->PostMessage(kMsgShowBindings);
		fWindow->PostMessage('tick', ticker);
	});
	BindingsWindow* bindings = ShowBindings([](BindingsWindow* window) {
		return window->CountRows() == 1 && window->RowAt(0)->configuration == "L0";
	});
	ASSERT_NE(bindings, nullptr);
	ticker->stop = true;
	std::vector<size_t> readByTurn;
	Locked([&] {
		readByTurn = ticker->readByTurn;
		fWindow->RemoveHandler(ticker);
		delete ticker;
	});
	close(inotify);
	ASSERT_FALSE(readByTurn.empty());
	EXPECT_EQ(readByTurn.back(), kLarge);
	// The window answered before the folder was read, and no turn read more than a file or two
	// (one for the catalogue, one perhaps for the configuration list).
	EXPECT_LT(readByTurn.front(), kLarge) << testing::PrintToString(readByTurn);
	for (size_t turn = 1; turn < readByTurn.size(); turn++)
		EXPECT_LE(readByTurn[turn] - readByTurn[turn - 1], 2u)
			<< testing::PrintToString(readByTurn);
	if (bindings->Lock())
		bindings->Quit();
}

// A key the receiver named shows its name after its code, in the status line and the bindings
// window; a key without one shows its code alone.
TEST_F(MainWindowTest, KeyNamedByTheReceiver_ShowsItsNameAfterItsCode)
{
	ForgetKeyNames();
	RememberKeyName(kKeyA, "KEY_VOLUMEUP");
	Teach(kKeyA, "Louder");
	auto press = [&](const uchar* code) {
		BMessage key(kMsgKeyPressed);
		key.AddData("FingerPrint", B_STRING_TYPE, code, 6, true, 1);
		ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	};
	press(kKeyA);
	EXPECT_TRUE(WaitForStatus("Key <01,02,03,04,05,06> (KEY_VOLUMEUP)")) << Status();
	press(kKeyB);
	EXPECT_TRUE(WaitForStatus("Key <0a,0b,0c,0d,0e,0f>")) << Status();

	std::string name;
	BindingsWindow* bindings = ShowBindings([&](BindingsWindow* shown) {
		if (shown->CountRows() == 1)
			name = shown->RowAt(0)->keyName;
		return !name.empty();
	});
	ASSERT_NE(bindings, nullptr);
	EXPECT_EQ(name, "KEY_VOLUMEUP");
	if (bindings->Lock())
		bindings->Quit();
	ForgetKeyNames();
}

TEST(KeyNamesTest, NamesAreKeptPerCode_Bounded_AndForgotten)
{
	ForgetKeyNames();
	uchar code[6] = {1, 2, 3, 4, 5, 6};
	RememberKeyName(code, "KEY_PLAY");
	EXPECT_EQ(KeyNameOf(code), "KEY_PLAY");
	RememberKeyName(code, std::string(200, 'x'));
	EXPECT_EQ(KeyNameOf(code).size(), 64u) << "a name is cut to a sensible length";
	// A peer that names ever new keys: the table starts over rather than grow without end.
	for (int i = 0; i < 5000; i++) {
		// The counter is spread over three bytes to give 5000 different codes. The last, 4999 or
		// 0x1387, becomes 0, 0x13, 0x87, which is how it is rebuilt below.
		uchar other[6] = {9, 9, (uchar)(i >> 16), (uchar)(i >> 8), (uchar)i, 0};
		RememberKeyName(other, "KEY_X");
	}
	uchar last[6] = {9, 9, 0, (uchar)(4999 >> 8), (uchar)4999, 0};
	EXPECT_EQ(KeyNameOf(last), "KEY_X");
	// The first code was remembered before the flood and went when the table started over, while
	// the newest name is still there.
	EXPECT_EQ(KeyNameOf(code), "");
	// Remembering an empty name leaves the code without a name, as if it had never had one.
	RememberKeyName(last, "");
	EXPECT_EQ(KeyNameOf(last), "");
	ForgetKeyNames();
}

// Selecting a configuration sets Auto launch to its DefaultAutoStart, one without the setting
// leaves the box alone, and a binding taught meanwhile keeps what the box said.
TEST_F(MainWindowTest, SelectedConfiguration_SetsAutoLaunchToItsDefault_AndTheBindingKeepsIt)
{
	const char* body = "MessageReceiver = \"application/x-vnd.Test-Player\"\n%s"
					   "Tab Player {\n\tPlay = SendMessage 'PLAY'\n}\n";
	auto write = [&](const char* leaf, const char* setting) {
		char text[256];
		snprintf(text, sizeof(text), body, setting);
		fApp.Write(std::string("Configurations/") + leaf, text);
	};
	write("On.zepc", "DefaultAutoStart = true\n");
	write("Off.zepc", "DefaultAutoStart = false\n");
	write("Silent.zepc", "");
	// Read late, the folder's changes would reload the function pages, which then name a
	// configuration before the view has heard of its selection.
	ASSERT_TRUE(Settle());
	std::map<std::string, int32> index;
	Locked([&] {
		fView->configBox->LookForConfigFiles();
		ConfigListView* list = fView->configBox->listView;
		for (int32 i = 0; i < list->CountItems(); i++) {
			std::string path = static_cast<ConfigItem*>(list->ItemAt(i))->GetFileName();
			index[path.substr(path.rfind('/') + 1)] = i;
		}
	});
	ASSERT_EQ(index.size(), 3u);
	auto box = [&] {
		int32 value = -1;
		Locked([&] { value = fView->autoLaunchCheckBox->Value(); });
		return value;
	};
	auto select = [&](const char* leaf, int32 expected) {
		SCOPED_TRACE(leaf);
		Locked([&] { fWindow->SelectConfig(index.at(leaf)); });
		// The function pages show the selection once the view has heard of it.
		EXPECT_TRUE(WaitUntil([&] {
			bool shown = false;
			Locked([&] {
				shown = std::string(fView->connectBox->currentConfig).find(leaf)
					!= std::string::npos;
			});
			return shown;
		}));
		EXPECT_EQ(box(), expected);
	};
	select("On.zepc", B_CONTROL_ON);
	select("Silent.zepc", B_CONTROL_ON);
	Teach(kKeyA, "Taught with the box ticked");
	select("Off.zepc", B_CONTROL_OFF);
	select("Silent.zepc", B_CONTROL_OFF);
	Teach(kKeyB, "Taught with the box unticked");
	// The user's own choice after the selection wins.
	select("On.zepc", B_CONTROL_ON);
	Locked([&] { fView->autoLaunchCheckBox->SetValue(B_CONTROL_OFF); });
	Teach(kKeyA, "Unticked by hand");
	std::vector<int> stored;
	Locked([&] {
		for (ConnectionNode* binding = fWindow->bindings.First(); binding != nullptr;
			 binding = binding->Next())
			stored.push_back(binding->autoLaunch);
	});
	EXPECT_EQ(stored, (std::vector<int>{1, 0, 0}));
}

// The bindings window says which bindings launch their target, its buttons remove and run the
// selection (disabled without one), and Escape and Ctrl+W close it.
TEST_F(MainWindowTest, BindingsWindow_ShowsAutoLaunch_ButtonsRemoveAndRun_EscapeAndCtrlWClose)
{
	std::string marker = fApp.Path() + "/ran";
	FunctionNode* mark = new FunctionNode;
	mark->SetTitle("Mark");
	mark->kind = FunctionNode::kExecute;
	mark->command = KvStrDup(("touch '" + marker + "'").c_str());
	Locked([&] { fView->autoLaunchCheckBox->SetValue(B_CONTROL_ON); });
	Teach(kKeyA, "Launching");
	Locked([&] { fView->autoLaunchCheckBox->SetValue(B_CONTROL_OFF); });
	Teach(kKeyB, mark);

	BindingsWindow* window = ShowBindings([](BindingsWindow* w) { return w->CountRows() == 2; });
	ASSERT_NE(window, nullptr);
	auto buttons = [&](bool* remove, bool* run) {
		ASSERT_TRUE(window->Lock());
		*remove = window->RemoveButton()->IsEnabled();
		*run = window->RunButton()->IsEnabled();
		window->Unlock();
	};
	bool remove = true, run = true;
	ASSERT_TRUE(window->Lock());
	EXPECT_TRUE(window->RowAt(0)->autoLaunch);
	EXPECT_FALSE(window->RowAt(1)->autoLaunch);
	EXPECT_STREQ(window->RemoveButton()->Label(), "Remove");
	EXPECT_STREQ(window->RunButton()->Label(), "Run");
	window->Unlock();
	buttons(&remove, &run);
	EXPECT_FALSE(remove);
	EXPECT_FALSE(run);

	// A key selects its rows, and the buttons act on them.
	BMessage key(kMsgKeyPressed);
	key.AddData("FingerPrint", B_STRING_TYPE, kKeyB, 6, true, 1);
	ASSERT_EQ(fWindow->PostMessage(&key), B_OK);
	ASSERT_TRUE(WaitUntil([&] {
		buttons(&remove, &run);
		return remove && run;
	}));
	ASSERT_TRUE(window->Lock());
	window->RunButton()->Invoke();
	window->Unlock();
	EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
	ASSERT_TRUE(window->Lock());
	window->RemoveButton()->Invoke();
	window->Unlock();
	EXPECT_TRUE(WaitUntil([&] { return Bindings() == 1; }));
	EXPECT_EQ(FirstTitle(), "Launching");

	struct Case {
		const char* name;
		const char* bytes;
		uint32 modifiers;
	} closers[] = {{"Escape", "\x1b", 0}, {"Ctrl+W", "w", B_CONTROL_KEY}};
	for (const Case& c : closers) {
		SCOPED_TRACE(c.name);
		if (window == nullptr)
			window = ShowBindings([](BindingsWindow* w) { return w->CountRows() == 1; });
		ASSERT_NE(window, nullptr);
		BMessenger messenger(window);
		BMessage press = BPrivate::WindowAccess::KeyMessage(c.bytes, c.modifiers);
		ASSERT_EQ(window->PostMessage(&press), B_OK);
		EXPECT_TRUE(WaitUntil([&] { return !messenger.IsValid(); }));
		window = nullptr;
	}
	// Escape closed only the bindings window.
	EXPECT_EQ(Bindings(), 1);
}

// New with bindings asks first; Cancel keeps them, Clear clears them; an empty table is cleared
// without a question.
TEST_F(MainWindowTest, New_AsksBeforeClearingTheBindings)
{
	Teach(kKeyA, "Play");
	Teach(kKeyB, "Next");
	auto question = [&] { return Question(&MainWindow::ClearQuestion); };
	ASSERT_EQ(fWindow->PostMessage(kMsgNewSetting), B_OK);
	BAlert* alert = question();
	ASSERT_NE(alert, nullptr);
	ASSERT_TRUE(alert->Lock());
	EXPECT_STREQ(alert->TextView()->Text(), "Clear all 2 bindings?");
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Cancel");
	EXPECT_STREQ(alert->ButtonAt(1)->Label(), "Clear");
	alert->Unlock();
	Press(alert, 0);
	// The release comes after the answer in the queue.
	ASSERT_EQ(fWindow->PostMessage(kMsgKeyReleased), B_OK);
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_EQ(Bindings(), 2);

	ASSERT_EQ(fWindow->PostMessage(kMsgNewSetting), B_OK);
	alert = question();
	ASSERT_NE(alert, nullptr);
	Press(alert, 1);
	EXPECT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	EXPECT_EQ(Bindings(), 0);

	Locked([&] { fWindow->SetTeachModeString("TEACH MODE!"); });
	ASSERT_EQ(fWindow->PostMessage(kMsgNewSetting), B_OK);
	EXPECT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	Locked([&] { EXPECT_FALSE(fWindow->ClearQuestion().IsValid()); });
}

// What the search reports shows while no receiver is there, is not shown over a found one, and is
// kept for a loss that is told after it.
TEST_F(MainWindowTest, SearchReports_ShowWhileSearching_AndAfterALossToldLater)
{
	auto report = [&](const char* text) {
		BMessage message(kMsgReceiverSearching);
		message.AddString("status", text);
		ASSERT_EQ(fWindow->PostMessage(&message), B_OK);
	};
	report("No permission for /dev/ttyUSB0 (join \"dialout\")");
	EXPECT_TRUE(WaitForStatus("No permission for /dev/ttyUSB0 (join \"dialout\")"));
	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverFound), B_OK);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	// The search after a loss may report before the loss has come through the popup.
	report("Searching receiver (IRMAN, /dev/lirc0)");
	ASSERT_EQ(fWindow->PostMessage(kMsgKeyReleased), B_OK);
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverLost), B_OK);
	EXPECT_TRUE(WaitForStatus("Searching receiver (IRMAN, /dev/lirc0)"));
}

TEST_F(MainWindowTest, ReceiverLost_SearchesAgainWithTeachOffAndDisabled_UntilFoundAgain)
{
	// Reads both properties under one lock, so they belong to the same moment.
	auto teachState = [&](bool* enabled, int32* value) {
		Locked([&] {
			*enabled = fView->teachCheckBox->IsEnabled();
			*value = fView->teachCheckBox->Value();
		});
	};
	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverFound), B_OK);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	// Setting the value from code does not send the check box's message, so the switch is posted
	// by hand, as a click would have done.
	Locked([&] { fView->teachCheckBox->SetValue(B_CONTROL_ON); });
	ASSERT_EQ(fWindow->PostMessage(kMsgTeachSwitched), B_OK);
	ASSERT_TRUE(WaitForStatus("TEACH MODE! (Teached: 0)"));

	ASSERT_EQ(fWindow->PostMessage(kMsgReceiverLost), B_OK);
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	// Both start out as the opposite of what is expected, so a read that did not happen fails the
	// checks.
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
