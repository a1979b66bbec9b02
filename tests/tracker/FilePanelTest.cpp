// The save panel offscreen: what it lists and in which order, moving between folders, the
// answers (save, cancel, close box, the replace question) and input it must refuse or survive.
#include "PanelTestSupport.h"

#include <Alert.h>
#include <ChildProcess.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tracker_test;
using BPrivate::WindowAccess;
using interface_test::Click;
using interface_test::Post;
using interface_test::Type;

namespace {

// Joins gtest's per-test object with PanelFixture, so each test gets its own panel, with
// "Untitled" as save text, and its own target window with no answers yet. fDir is a member and
// PanelFixture a base, so fDir is destroyed first, while the panel still exists.
class FilePanelTest : public testing::Test, public PanelFixture {
protected:
	void MakeFolder(const std::string& leaf) const
	{
		ASSERT_EQ(mkdir(fDir.File(leaf).c_str(), 0755), 0) << leaf;
	}

	// Shows the panel on the test folder and waits until it is up.
	void ShowOn(const std::string& folder)
	{
		fPanel->SetPanelDirectory(folder.c_str());
		fPanel->Show();
		// A failed ASSERT leaves only this helper, not the test that called it; the test then goes
		// on and fails at its own checks.
		ASSERT_TRUE(WaitShowing());
	}

	// The panel reports folders with symbolic links resolved, so expected paths must be resolved
	// too, or they would differ wherever the temporary folder is reached through a link. If
	// realpath() fails the result is empty, which matches no folder. The buffer comes from
	// malloc(), hence free().
	std::string RealDir() const
	{
		char* real = realpath(fDir.Path().c_str(), nullptr);
		std::string path = real != nullptr ? real : "";
		free(real);
		return path;
	}

	// ItemFrame() is in the list's coordinates while clicks are sent in the window's, so the frame
	// is converted first. The point lies 10 pixels in from the left edge, halfway down the row.
	// The index must be that of an existing row.
	BPoint RowMiddle(int32 index) const
	{
		BPoint middle;
		WithLock(Window(), [&] {
			BListView* list = Window()->List();
			BRect frame = list->ConvertToWindow(list->ItemFrame(index));
			middle = BPoint(frame.left + 10, (frame.top + frame.bottom) / 2);
		});
		return middle;
	}

	void DoubleClickRow(int32 index) const
	{
		BPoint where = RowMiddle(index);
		Click(Window(), where);
		// The second press carries its click count of 2 in the message, so the double click does
		// not depend on how fast the test runs.
		Post(Window(), WindowAccess::MouseMessage(B_MOUSE_DOWN, where, B_PRIMARY_MOUSE_BUTTON, 2));
		Post(Window(), WindowAccess::MouseMessage(B_MOUSE_UP, where, 0, 2));
	}

	// Takes the window's getter rather than a view, so that the view is looked up under the
	// window's lock. The lock is released before Middle() takes it again and the click is sent.
	void ClickButton(BButton* (BPrivate::FilePanelWindow::*button)() const) const
	{
		BButton* view = nullptr;
		WithLock(Window(), [&] { view = (Window()->*button)(); });
		Click(Window(), Middle(view));
	}

	tovaris_test::TempDir fDir;
};

TEST_F(FilePanelTest, Listing_FoldersFirst_EachSortedByName)
{
	// "Alpha" and "alpha" differ only in case and must keep a fixed order. The folders show that
	// case is otherwise ignored: by plain byte values "Delta" would come before "alpha-dir".
	for (const char* file : {"beta", "Alpha", "gamma", "alpha"})
		fDir.Write(file, "x");
	for (const char* folder : {"zeta", "Delta", "alpha-dir"})
		MakeFolder(folder);
	// The target is relative, so it resolves next to the link. The link must be listed as "link/"
	// among the folders, which takes following it to see what it points to.
	ASSERT_EQ(symlink("zeta", fDir.File("link").c_str()), 0);
	ShowOn(fDir.Path());
	EXPECT_EQ(Shown(),
		(std::vector<std::string>{"alpha-dir/", "Delta/", "link/", "zeta/", "Alpha", "alpha",
			"beta", "gamma"}));
	EXPECT_EQ(Folder(), RealDir());
	EXPECT_EQ(Note(), "");
}

// Into a folder by a double click or by Enter on the list, and back by the parent button.
TEST_F(FilePanelTest, EnteringAFolder_AndTheParentButton)
{
	MakeFolder("sub");
	fDir.Write("sub/inner", "x");
	fDir.Write("outer", "x");
	// Both ways use the same panel, which is not hidden in between: the second round starts from
	// where the parent button led back to.
	for (bool byKey : {false, true}) {
		SCOPED_TRACE(byKey ? "Enter on the list" : "double click");
		ShowOn(fDir.Path());
		ASSERT_EQ(Shown(), (std::vector<std::string>{"sub/", "outer"}));
		if (byKey) {
			WithLock(Window(), [&] {
				// Showing the panel focuses the name field, where Enter would mean Save. The list
				// needs the focus for Enter to open the selected row.
				Window()->List()->MakeFocus(true);
				Window()->List()->Select(0);
			});
			Type(Window(), "\n");
		} else {
			DoubleClickRow(0);
		}
		ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Folder() == RealDir() + "/sub"; }))
			<< Folder();
		// Read without a further wait, so the rows must already be the new folder's once Folder()
		// reports it.
		EXPECT_EQ(Shown(), std::vector<std::string>{"inner"});
		ClickButton(&BPrivate::FilePanelWindow::ParentButton);
		ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Folder() == RealDir(); })) << Folder();
		EXPECT_EQ(Shown(), (std::vector<std::string>{"sub/", "outer"}));
		// Entering a folder is no answer.
		ASSERT_TRUE(WaitIdle());
		EXPECT_TRUE(Answers().empty());
	}
	fPanel->SetPanelDirectory("/");
	// The root has no parent to go to. The button must be off as soon as SetPanelDirectory()
	// returns, since nothing here waits.
	WithLock(Window(), [&] { EXPECT_FALSE(Window()->ParentButton()->IsEnabled()); });
}

TEST_F(FilePanelTest, Showing_FocusesTheName_WithItsTextSelected)
{
	ShowOn(fDir.Path());
	WithLock(Window(), [&] {
		BTextControl* name = Window()->NameControl();
		EXPECT_EQ(Window()->CurrentFocus(), (BView*)name->TextView());
		int32 start = -1;
		int32 end = -1;
		name->TextView()->GetSelection(&start, &end);
		EXPECT_EQ(start, 0);
		EXPECT_EQ(end, (int32)strlen("Untitled"));
	});
	// One letter is enough: had the selection not been replaced, the field would hold the old text
	// as well as the "E".
	Type(Window(), "E");
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Name() == "E"; })) << Name();
}

// Typing replaces the selected save text; Save, Return or picking a file twice answers.
TEST_F(FilePanelTest, Save_PostsDirectoryAndName_ThenHides)
{
	fDir.Write("Morning", "x");
	MakeFolder("sub");
	enum class Way { Button, Return, PickFileTwice };
	struct Case {
		const char* name;
		Way way;
		const char* expected;
	};
	const Case cases[] = {
		{"the Save button", Way::Button, "Evening"},
		{"Return in the name field", Way::Return, "Evening"},
		{"a file picked twice, then Replace", Way::PickFileTwice, "Morning"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// The target keeps the answers of all cases, so each case counts from what was there
		// before it.
		size_t before = Answers().size();
		ShowOn(fDir.Path());
		switch (test.way) {
			case Way::Button:
				Type(Window(), "Evening");
				ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Name() == "Evening"; }));
				ClickButton(&BPrivate::FilePanelWindow::SaveButton);
				break;
			case Way::Return:
				Type(Window(), "Evening");
				// Sent behind the letters to the same window, so they are in the field by the time
				// Return is handled.
				Type(Window(), "\n");
				break;
			case Way::PickFileTwice: {
				// Row 0 is the folder "sub/", so row 1 is "Morning". "Evening" never appears in
				// the list, because the answers of the earlier cases create no file.
				DoubleClickRow(1);
				BMessenger question;
				ASSERT_TRUE(tovaris_test::WaitUntil([&] {
					WithLock(Window(), [&] { question = Window()->Question(); });
					return question.IsValid();
				}));
				BLooper* alert = nullptr;
				// The alert stays until it is answered, and nothing has answered it yet, so the
				// pointer can be used to post the key.
				question.Target(&alert);
				BMessage key = WindowAccess::KeyMessage("\n");
				alert->PostMessage(&key, alert);
				break;
			}
		}
		ASSERT_TRUE(WaitShowing(false));
		// The panel may be hidden before the target has handled the answer. Only after this wait
		// does a count of exactly one more also rule out a second answer.
		ASSERT_TRUE(WaitIdle());
		ASSERT_EQ(Answers().size(), before + 1);
		EXPECT_EQ(Answers().back(), std::make_pair(RealDir(), std::string(test.expected)));
		// Without this the field would still hold "Evening" from the first case, and the second
		// would pass even if its typing did nothing.
		fPanel->SetSaveText("Untitled");
	}
}

// Cancel, the close box and Escape only hide the panel; it shows again, the same object.
TEST_F(FilePanelTest, CancelCloseBoxAndEscape_HideWithoutAnswer)
{
	// A messenger is valid only as long as its window's looper exists, so it tells a hidden window
	// from one that has quit.
	BMessenger window(Window());
	for (const char* way : {"Cancel", "close box", "Escape"}) {
		SCOPED_TRACE(way);
		ShowOn(fDir.Path());
		if (std::string(way) == "Cancel")
			ClickButton(&BPrivate::FilePanelWindow::CancelButton);
		else if (std::string(way) == "close box")
			Window()->PostMessage(B_QUIT_REQUESTED);
		else
			Type(Window(), "\x1b");
		ASSERT_TRUE(WaitShowing(false));
		ASSERT_TRUE(WaitIdle());
		EXPECT_TRUE(window.IsValid());
	}
	EXPECT_TRUE(Answers().empty());
	// Hiding a panel that is already hidden must leave it hidden.
	fPanel->Hide();
	EXPECT_FALSE(fPanel->IsShowing());
}

TEST_F(FilePanelTest, ExistingName_AsksBeforeReplacing)
{
	fDir.Write("Taken", "old");
	struct Case {
		const char* name;
		// What reaches the question: a click on a button, or a key.
		int32 button;
		// When set, the key is sent and button is not read; the key cases give -1 there.
		const char* key;
		bool replaced;
	};
	const Case cases[] = {
		{"Replace clicked", 1, nullptr, true},
		{"Cancel clicked", 0, nullptr, false},
		{"Return presses Replace", -1, "\n", true},
		{"Escape presses Cancel", -1, "\x1b", false},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		size_t before = Answers().size();
		fPanel->SetSaveText("Taken");
		ShowOn(fDir.Path());
		Type(Window(), "\n");
		BMessenger question;
		ASSERT_TRUE(tovaris_test::WaitUntil([&] {
			WithLock(Window(), [&] { question = Window()->Question(); });
			return question.IsValid();
		}));
		// A second Save while it asks asks nothing more.
		Type(Window(), "\n");
		// The second Return must have been handled before the comparison, or an extra question
		// could come up unnoticed after it. Equal messengers mean it is still the same alert.
		ASSERT_TRUE(WaitIdle());
		WithLock(Window(), [&] { EXPECT_EQ(Window()->Question(), question); });
		EXPECT_TRUE(fPanel->IsShowing());

		BLooper* looper = nullptr;
		question.Target(&looper);
		auto* alert = static_cast<BAlert*>(looper);
		if (test.key != nullptr) {
			BMessage key = WindowAccess::KeyMessage(test.key);
			alert->PostMessage(&key, alert);
		} else {
			BPoint middle;
			WithLock(alert, [&] {
				BButton* button = alert->ButtonAt(test.button);
				// Ties the index to the label, so a changed button order fails here and not as a
				// puzzling wrong answer later.
				EXPECT_STREQ(button->Label(), test.button == 1 ? "Replace" : "Cancel");
				BRect frame = button->ConvertToWindow(button->Bounds());
				middle = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
			});
			Click(alert, middle);
		}
		// The question has to be gone first: the choice then travels from the alert through the
		// panel to the target, and WaitIdle() follows the last two steps.
		ASSERT_TRUE(tovaris_test::WaitUntil([&] { return !question.IsValid(); }));
		ASSERT_TRUE(WaitIdle());
		if (test.replaced) {
			EXPECT_FALSE(fPanel->IsShowing());
			ASSERT_EQ(Answers().size(), before + 1);
			EXPECT_EQ(Answers().back(), std::make_pair(RealDir(), std::string("Taken")));
		} else {
			// Back in the panel, with the name ready to be changed.
			EXPECT_TRUE(fPanel->IsShowing());
			EXPECT_EQ(Answers().size(), before);
			WithLock(Window(), [&] {
				EXPECT_EQ(Window()->CurrentFocus(), (BView*)Window()->NameControl()->TextView());
			});
			// After Cancel the panel is still up; hiding it lets the next case start from a real
			// Show().
			fPanel->Hide();
		}
	}
	// The panel only answers; the file is the program's to write.
	EXPECT_EQ(tovaris_test::ReadFile(fDir.File("Taken")), "old");
}

TEST_F(FilePanelTest, ExistingName_WithoutTheQuestion_IsAnsweredAtOnce)
{
	fDir.Write("Taken", "old");
	EXPECT_TRUE(fPanel->AsksBeforeReplacing());
	fPanel->SetAsksBeforeReplacing(false);
	EXPECT_FALSE(fPanel->AsksBeforeReplacing());
	fPanel->SetSaveText("Taken");
	ShowOn(fDir.Path());
	Type(Window(), "\n");
	ASSERT_TRUE(WaitShowing(false));
	ASSERT_TRUE(WaitIdle());
	WithLock(Window(), [&] { EXPECT_FALSE(Window()->Question().IsValid()); });
	ASSERT_EQ(Answers().size(), 1u);
	EXPECT_EQ(Answers().back(), std::make_pair(RealDir(), std::string("Taken")));
}

TEST_F(FilePanelTest, RefusedNames_AreNotSaved_AndSaySo)
{
	// An empty text is no name, "a/b" would lead into another folder, and "." and ".." are the
	// folder itself and its parent.
	for (const char* name : {"", "a/b", ".", ".."}) {
		SCOPED_TRACE(name);
		fPanel->SetSaveText(name);
		ShowOn(fDir.Path());
		ClickButton(&BPrivate::FilePanelWindow::SaveButton);
		Type(Window(), "\n");
		ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Note() != ""; }));
		ASSERT_TRUE(WaitIdle());
		EXPECT_TRUE(fPanel->IsShowing());
		fPanel->Hide();
	}
	EXPECT_TRUE(Answers().empty());
	// A name typed afterwards is saved, and the note goes.
	fPanel->SetSaveText("fine");
	ShowOn(fDir.Path());
	Type(Window(), "\n");
	ASSERT_TRUE(WaitShowing(false));
	ASSERT_TRUE(WaitIdle());
	EXPECT_EQ(Answers().size(), 1u);
	EXPECT_EQ(Note(), "");
}

// Any bytes a file system allows in a name are listed, one row each, and saved as they are.
TEST_F(FilePanelTest, OddNames_AreListed_AndSavedByteForByte)
{
	// The third name is not valid UTF-8 and the fourth is; the last would lose its first character
	// to any trimming.
	const std::vector<std::string> names = {"line\nbreak", "tab\there", "\xff\xfe latin1 \xe9",
		"caf\xc3\xa9", " leading space"};
	for (const std::string& name : names)
		fDir.Write(name, "x");
	MakeFolder("dir\nwith break");
	ShowOn(fDir.Path());
	std::vector<std::string> shown = Shown();
	// One more for the folder made above: five files and one folder give six rows. A name with a
	// line break must not become two.
	ASSERT_EQ(shown.size(), names.size() + 1);
	EXPECT_EQ(shown[0], "dir\nwith break/");
	for (const std::string& name : names)
		EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end());
	// Every row drawn, and each one line high whatever its bytes.
	WithLock(Window(), [&] {
		WindowAccess::ReadPixel(Window(), BPoint(0, 0));
		BListView* list = Window()->List();
		// Row 0 is the folder with a line break in its name. If a break made rows taller, it would
		// differ from the plain ones.
		for (int32 i = 1; i < list->CountItems(); i++)
			EXPECT_EQ(list->ItemFrame(i).Height(), list->ItemFrame(0).Height()) << i;
	});

	// Looked up by its bytes, because the test does not fix where such a name sorts. Shown() keeps
	// the list's order, so the position is also the row's index.
	int32 index = 0;
	for (; index < (int32)shown.size() && shown[index] != "\xff\xfe latin1 \xe9"; index++) {
	}
	WithLock(Window(), [&] { Window()->List()->Select(index); });
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Name() == "\xff\xfe latin1 \xe9"; }));
	// Set directly, since a typed line break would act as Return and save.
	WithLock(Window(), [&] { Window()->NameControl()->SetText("new\nline \xff"); });
	ClickButton(&BPrivate::FilePanelWindow::SaveButton);
	ASSERT_TRUE(WaitShowing(false));
	ASSERT_TRUE(WaitIdle());
	ASSERT_EQ(Answers().size(), 1u);
	EXPECT_EQ(Answers()[0].second, "new\nline \xff");
}

TEST_F(FilePanelTest, FolderDeletedWhileShown_ShowsEmpty_AndSaysSo)
{
	MakeFolder("doomed");
	fDir.Write("doomed/file", "x");
	ShowOn(fDir.File("doomed"));
	ASSERT_EQ(Shown(), std::vector<std::string>{"file"});
	// rmdir() removes only empty folders, so the file goes first.
	ASSERT_EQ(unlink(fDir.File("doomed/file").c_str()), 0);
	ASSERT_EQ(rmdir(fDir.File("doomed").c_str()), 0);
	// The panel looks at its folder on every pulse.
	WithLock(Window(), [&] { WindowAccess::Pulse(Window()); });
	EXPECT_TRUE(Shown().empty());
	EXPECT_NE(Note().find("does not exist"), std::string::npos) << Note();
	// Nothing can be saved there; the parent is still reachable.
	Type(Window(), "\n");
	// A refusal changes nothing that could be waited for. Once all posted input is handled, a
	// panel still up and no answer are the proof.
	ASSERT_TRUE(WaitIdle());
	EXPECT_TRUE(fPanel->IsShowing());
	EXPECT_TRUE(Answers().empty());
	ClickButton(&BPrivate::FilePanelWindow::ParentButton);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Folder() == RealDir(); }));
	EXPECT_TRUE(Shown().empty());
	EXPECT_EQ(Note(), "");
}

TEST_F(FilePanelTest, FolderCreatedLater_IsListedOnThePulse)
{
	ShowOn(fDir.Path());
	ASSERT_TRUE(Shown().empty());
	fDir.Write("new", "x");
	// Every try sends another pulse, so the new file may turn up on any of them, not just the
	// first.
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		WithLock(Window(), [&] { WindowAccess::Pulse(Window()); });
		return !Shown().empty();
	}));
	EXPECT_EQ(Shown(), std::vector<std::string>{"new"});
}

// A folder without read permission. Root reads every folder, so as root this test runs itself
// again as an unprivileged user (a new program: windows' threads do not survive a fork), in a
// folder that run makes itself.
TEST(FilePanelPermissionTest, UnreadableFolder_ShowsEmpty_AndSaysSo)
{
	// Returns a code because gtest's ASSERT macros need a void function. Each step has its own
	// number, so a failure tells where it stopped: 13 means rows were listed, 14 that the note was
	// not the expected one.
	auto check = []() -> int {
		char pattern[] = "/tmp/tovaris-panel-XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			return 10;
		std::string locked = std::string(pattern) + "/locked";
		// "inside" has to exist before the permissions are taken away, and gives the empty list
		// its meaning: the folder has something to show.
		if (mkdir(locked.c_str(), 0755) != 0 || mkdir((locked + "/inside").c_str(), 0755) != 0
			|| chmod(locked.c_str(), 0) != 0)
			return 11;
		int result = 0;
		{
			PanelFixture fixture;
			fixture.fPanel->SetPanelDirectory(locked.c_str());
			fixture.fPanel->Show();
			if (!fixture.WaitShowing())
				result = 12;
			else if (!fixture.Shown().empty())
				result = 13;
			else if (fixture.Note().find("cannot be read") == std::string::npos)
				result = 14;
		}
		// Permissions come back first, as an ordinary user cannot remove "inside" from a folder
		// with none. Then the folders go from the innermost out.
		chmod(locked.c_str(), 0755);
		rmdir((locked + "/inside").c_str());
		rmdir(locked.c_str());
		rmdir(pattern);
		return result;
	};
	if (geteuid() != 0) {
		EXPECT_EQ(check(), 0);
		return;
	}
	char self[4096] = {};
	// readlink() adds no terminating zero; the cleared buffer and the byte held back supply it.
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
	tovaris_test::ChildOptions options;
	// Any user but root takes the branch above in the new process, so it runs the check itself and
	// starts no further one.
	options.userId = 65534;
	// The filter repeats this test's full name and must change with it; otherwise it selects
	// nothing, and the check of the output fails.
	tovaris_test::ChildRun run = tovaris_test::RunToEnd(
		{self, "--gtest_filter=FilePanelPermissionTest.UnreadableFolder_ShowsEmpty_AndSaysSo"},
		options);
	EXPECT_EQ(run.status, 0) << run.out << run.err;
	// The run as that user ran the check, not nothing.
	EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

TEST(FilePanelLifetimeTest, DeletingThePanel_ClosesItsWindow_ShownOrNot)
{
	for (bool show : {false, true}) {
		SCOPED_TRACE(show);
		auto panel = std::make_unique<BFilePanel>(B_SAVE_PANEL);
		// Taken while the panel lives, since afterwards its window can no longer be asked for. It
		// must be valid even for a panel that was never shown.
		BMessenger window(panel->Window());
		if (show)
			panel->Show();
		ASSERT_TRUE(window.IsValid());
		panel.reset();
		EXPECT_TRUE(tovaris_test::WaitUntil([&] { return !window.IsValid(); }));
	}
}

} // namespace
