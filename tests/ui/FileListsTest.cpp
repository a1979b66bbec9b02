// The configuration and settings boxes: folder scans with the file-name cases, the rows' names
// and colours, selection reports, and the settings buttons' frames, messages and states.
#include "UiTestSupport.h"

#include <ConfigBox.h>
#include <ConfigItem.h>
#include <ConfigListView.h>
#include <MessageCodes.h>
#include <SettingsBox.h>
#include <ViEdButton.h>

#include <WindowPrivate.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

using namespace interface_test;
using namespace ui_test;
using BPrivate::WindowAccess;

namespace {

// Counts the 'SelC' reports it gets, as the main view would.
class PanelView : public BView {
public:
	// The tiny frame sits in the window's corner, clear of the fixture's boxes, which start at x
	// 10.
	PanelView() : BView(BRect(0, 0, 1, 1), "panel", B_FOLLOW_NONE, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kMsgSelectionChanged)
			fReports++;
		else
			BView::MessageReceived(message);
	}
	// Atomic because the window's thread counts in MessageReceived while the test's thread reads
	// without taking the window's lock.
	std::atomic<int32> fReports{0};
};

class FileListsTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The folder is set for the whole program, not for one box, so TearDown has to take it
		// back.
		SetAppDir(fTemp.Path().c_str());
		mkdir(fTemp.File("Configurations").c_str(), 0777);
		mkdir(fTemp.File("Settings").c_str(), 0777);
	}

	void TearDown() override
	{
		// A test that stops at an ASSERT before Show, as LongFolderPath_IsKeptWhole can, has no
		// window to close.
		if (fWindow != nullptr)
			Close(fWindow);
		SetAppDir(nullptr);
	}

	// The main view's two boxes in a window, with a panel view of the test's own.
	void Show()
	{
		fWindow = new RecordingWindow(BRect(100, 100, 700, 520));
		// The panel comes before the boxes because both constructors take a pointer to it. Once
		// added, the views belong to the window and die with it in Close.
		fPanel = new PanelView;
		fWindow->AddChild(fPanel);
		fConfigBox = new ConfigBox(BRect(10, 65, 160, 227), "", fPanel, B_FOLLOW_TOP_BOTTOM,
			B_WILL_DRAW, B_FANCY_BORDER, be_plain_font, 12);
		fSettingsBox = new SettingsBox(BRect(10, 237, 160, 410), "", fPanel, B_FOLLOW_BOTTOM,
			B_WILL_DRAW, B_FANCY_BORDER, be_plain_font, 12);
		fWindow->AddChild(fConfigBox);
		fWindow->AddChild(fSettingsBox);
		// Shown last, so that all three children are in place when the window starts to handle
		// messages.
		fWindow->Show();
	}

	// A multiset, since the order of a folder scan is not fixed and one name may stand in two
	// rows. The names are copied out under the window's lock, so the caller can compare them
	// without it.
	std::multiset<std::string> Shown(ConfigListView* list)
	{
		std::multiset<std::string> names;
		WithLock(fWindow, [&] {
			for (int32 i = 0; i < list->CountItems(); i++)
				names.insert(static_cast<ConfigItem*>(list->ItemAt(i))->ShownName());
		});
		return names;
	}

	// Everything posted so far, and the selection reports it sent, handled.
	bool Settled() { return WaitIdle(fWindow); }

	tovaris_test::TempDir fTemp;
	// The user's own folders are $XDG_DATA_HOME/tovaris/Configurations and Settings.
	tovaris_test::TempDir fData;
	tovaris_test::ScopedEnv fDataHome{"XDG_DATA_HOME", fData.Path().c_str()};
	RecordingWindow* fWindow = nullptr;
	PanelView* fPanel = nullptr;
	ConfigBox* fConfigBox = nullptr;
	SettingsBox* fSettingsBox = nullptr;
};

TEST_F(FileListsTest, Scan_ListsTheExtensionWithoutRegardToCase_AndShowsTheNameWithoutIt)
{
	// Only the last extension counts: "tv.zepc.bak" ends in ".bak" and gets no row. ".zepc" has
	// nothing before its dot, so it is listed and shown whole instead of as an empty name.
	for (const char* leaf :
		{"a.zepc", "Remote.ZEPC", ".zepc", "notes.txt", "nodot", "b.zeps", "tv.zepc.bak"})
		fTemp.Write(std::string("Configurations/") + leaf, "");
	// A folder with the right extension is listed like a file, hence "x" below.
	mkdir(fTemp.File("Configurations/x.zepc").c_str(), 0777);
	// A link is followed: the row holds its target's path.
	symlink("a.zepc", fTemp.File("Configurations/linked.zepc").c_str());
	// This link leads to no file, so it must give no row.
	symlink("missing", fTemp.File("Configurations/dangling.zepc").c_str());
	fTemp.Write("Settings/Evening.zeps", "");
	fTemp.Write("Settings/Morning.ZePs", "");
	fTemp.Write("Settings/Other.zepc", "");
	Show();
	// Five rows: "a" appears twice, once for a.zepc and once for linked.zepc, whose row holds the
	// path of a.zepc.
	EXPECT_EQ(Shown(fConfigBox->listView),
		(std::multiset<std::string>{"a", "Remote", ".zepc", "x", "a"}));
	EXPECT_EQ(Shown(fSettingsBox->listView), (std::multiset<std::string>{"Evening", "Morning"}));
	WithLock(fWindow, [&] {
		auto* first = static_cast<ConfigItem*>(fConfigBox->listView->ItemAt(0));
		// rfind with position 0 matches at the start alone, so this asks whether the row keeps the
		// full path. It holds for whichever file the scan found first.
		EXPECT_EQ(std::string(first->GetFileName()).rfind(fTemp.Path() + "/Configurations/", 0),
			0u);
	});
}

void WriteText(const std::string& path, const std::string& text)
{
	std::ofstream(path) << text;
}

// In list order, as a row shows each and where its file is.
std::vector<std::string> Rows(RecordingWindow* window, ConfigListView* list)
{
	std::vector<std::string> rows;
	WithLock(window, [&] {
		for (int32 i = 0; i < list->CountItems(); i++) {
			auto* item = static_cast<ConfigItem*>(list->ItemAt(i));
			rows.push_back(item->ShownName() + " @ " + item->GetFileName());
		}
	});
	return rows;
}

TEST_F(FileListsTest, UserFolders_AreListedWithTheApplicationFolders_SortedAndHidingTheSameName)
{
	std::string user = fData.Path() + "/tovaris";
	std::filesystem::create_directories(user + "/Configurations");
	std::filesystem::create_directories(user + "/Settings");
	for (const char* leaf :
		{"Track 10.zepc", "track 9.zepc", "Éclair.zepc", "Media.zepc", "zebra.zepc", "Apple.zepc"})
		fTemp.Write(std::string("Configurations/") + leaf, "");
	for (const char* leaf : {"Media.zepc", "eclairs.zepc", "apple.zepc"})
		WriteText(user + "/Configurations/" + leaf, "");
	fTemp.Write("Settings/Evening.zeps", "");
	fTemp.Write("Settings/b2.zeps", "");
	WriteText(user + "/Settings/Evening.zeps", "");
	WriteText(user + "/Settings/B10.zeps", "");
	Show();
	const std::string app = fTemp.Path();
	// Case and accents do not count, numbers go by value; the user's "Media" hides the shipped
	// one, while "apple" is not "Apple": both are listed, the tie settled by their bytes.
	EXPECT_EQ(Rows(fWindow, fConfigBox->listView),
		(std::vector<std::string>{"Apple @ " + app + "/Configurations/Apple.zepc",
			"apple @ " + user + "/Configurations/apple.zepc",
			"Éclair @ " + app + "/Configurations/Éclair.zepc",
			"eclairs @ " + user + "/Configurations/eclairs.zepc",
			"Media @ " + user + "/Configurations/Media.zepc",
			"track 9 @ " + app + "/Configurations/track 9.zepc",
			"Track 10 @ " + app + "/Configurations/Track 10.zepc",
			"zebra @ " + app + "/Configurations/zebra.zepc"}));
	EXPECT_EQ(Rows(fWindow, fSettingsBox->listView),
		(std::vector<std::string>{"b2 @ " + app + "/Settings/b2.zeps",
			"B10 @ " + user + "/Settings/B10.zeps",
			"Evening @ " + user + "/Settings/Evening.zeps"}));
}

TEST(NameOrderTest, FoldsCaseAccentsAndLigatures_ComparesDigitRunsByValue_TiesByBytes)
{
	// The order holds in any locale: the tables are Unicode's, not the C library's.
	tovaris_test::ScopedEnv locale("LC_ALL", "C");
	struct Case {
		const char* a;
		const char* b;
		bool less;
	};
	const Case cases[] = {
		{"Track 9", "Track 10", true},
		{"track 10", "Track 9", false},
		{"007", "8", true},
		{"a007", "a7", true}, // the same value: the bytes settle it
		{"a7", "a007", false},
		{"Straße", "Strassf", true}, // ß folds to "ss"
		{"Ecole", "Éclair", false},
		{"Éclair", "eclairs", true},
		{"ﬁle", "filf", true}, // the ligature reads as its letters
		{"Apple", "apple", true},
		{"apple", "Apple", false},
		{"same", "same", false},
		{"a\xff", "b", true}, // not UTF-8: read with the bad byte replaced, no crash
		{"", "a", true},
		{"a", "", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(NameLess(c.a, c.b), c.less) << '"' << c.a << "\" before \"" << c.b << '"';
}

TEST(NameOrderTest, IsAStrictWeakOrder_DigitsOfEveryScriptAgainstLettersAndSigns)
{
	tovaris_test::ScopedEnv locale("LC_ALL", "C");
	// Digits of other scripts ("\u0663" is an Arabic-Indic 3, "\u0967" a Devanagari 1) beside
	// letters, signs and runs of zeros and of more digits than any integer holds: a sort is
	// only sound when the order has no cycle.
	const std::vector<std::string> names = {"\u0663", "5", "A", "z", "!", ":", "~", "\u00e9",
		"\u0967x", "1x", "x", "0", "00", "", "a\u0663", "a5", "aA", "a:", "99999999999999999999999",
		"100000000000000000000000", "\xff"};
	for (const std::string& a : names) {
		EXPECT_FALSE(NameLess(a, a)) << a;
		for (const std::string& b : names) {
			if (a != b) {
				EXPECT_NE(NameLess(a, b), NameLess(b, a)) << a << " / " << b;
			}
			for (const std::string& c : names) {
				if (NameLess(a, b) && NameLess(b, c)) {
					EXPECT_TRUE(NameLess(a, c)) << a << " < " << b << " < " << c;
				}
			}
		}
	}
	EXPECT_TRUE(NameLess("\u0663", "5"));
	EXPECT_TRUE(NameLess("\u0663", "A")); // a digit reads before a letter, whatever its script
	EXPECT_TRUE(NameLess("!", "\u0663"));
	EXPECT_TRUE(NameLess("99999999999999999999999", "100000000000000000000000"));
}

TEST_F(FileListsTest, Rescan_KeepsTheSelectionOnItsName_AndReportsNothing)
{
	std::string user = fData.Path() + "/tovaris/Configurations";
	std::filesystem::create_directories(user);
	fTemp.Write("Configurations/b.zepc", "");
	fTemp.Write("Configurations/c.zepc", "");
	fTemp.Write("Settings/Evening.zeps", "");
	Show();
	fConfigBox->SelectConfig(1);
	fSettingsBox->SelectSetting(0);
	ASSERT_TRUE(Settled());
	int32 reports = fPanel->fReports.load();

	// A new file before it, and the user's own "c" in place of the shipped one.
	WriteText(user + "/a.zepc", "");
	WriteText(user + "/c.zepc", "");
	fTemp.Write("Settings/Afternoon.zeps", "");
	fConfigBox->Rescan();
	fSettingsBox->Rescan();
	ASSERT_TRUE(Settled());
	EXPECT_EQ(std::string(fConfigBox->GetCurrentConfig()), user + "/c.zepc");
	EXPECT_EQ(std::string(fSettingsBox->GetCurrentSetting()), fTemp.File("Settings/Evening.zeps"));
	WithLock(fWindow, [&] { EXPECT_TRUE(fSettingsBox->loadButton->IsEnabled()); });

	// Gone: nothing is selected, and the buttons say so.
	ASSERT_EQ(unlink((user + "/c.zepc").c_str()), 0);
	ASSERT_EQ(unlink(fTemp.File("Configurations/c.zepc").c_str()), 0);
	ASSERT_EQ(unlink(fTemp.File("Settings/Evening.zeps").c_str()), 0);
	fConfigBox->Rescan();
	fSettingsBox->Rescan();
	ASSERT_TRUE(Settled());
	EXPECT_STREQ(fConfigBox->GetCurrentConfig(), "");
	EXPECT_STREQ(fSettingsBox->GetCurrentSetting(), "");
	WithLock(fWindow, [&] { EXPECT_FALSE(fSettingsBox->loadButton->IsEnabled()); });
	EXPECT_EQ(fPanel->fReports.load(), reports);
	EXPECT_EQ(Shown(fConfigBox->listView), (std::multiset<std::string>{"a", "b"}));
}

TEST_F(FileListsTest, MissingFolders_GiveEmptyLists_AndTheSettingsFolderIsCreated)
{
	// rmdir removes empty folders only, which these still are straight after SetUp.
	rmdir(fTemp.File("Configurations").c_str());
	rmdir(fTemp.File("Settings").c_str());
	Show();
	EXPECT_TRUE(Shown(fConfigBox->listView).empty());
	EXPECT_TRUE(Shown(fSettingsBox->listView).empty());
	struct stat info;
	ASSERT_EQ(stat(fTemp.File("Settings").c_str(), &info), 0);
	EXPECT_TRUE(S_ISDIR(info.st_mode));
	// Unlike Settings, a missing Configurations folder stays missing.
	EXPECT_FALSE(std::filesystem::exists(fTemp.File("Configurations")));
}

TEST_F(FileListsTest, LongFolderPath_IsKeptWhole)
{
	// Past any fixed 256-byte buffer: a path cut there would name another file.
	std::string deep = fTemp.Path();
	// Each turn adds 61 characters, a slash and 60 letters, which keeps every single name short
	// enough for the file system. A start of 20 characters ends at 325 after five turns.
	while (deep.size() < 300)
		deep += "/" + std::string(60, 'd');
	std::filesystem::create_directories(deep + "/Configurations");
	std::string file = deep + "/Configurations/" + std::string(40, 'f') + ".zepc";
	FILE* created = fopen(file.c_str(), "w");
	ASSERT_NE(created, nullptr);
	fclose(created);
	// Replaces the folder from SetUp and must come before Show, which builds the boxes from it.
	SetAppDir(deep.c_str());
	Show();
	WithLock(fWindow, [&] {
		ASSERT_EQ(fConfigBox->listView->CountItems(), 1);
		fConfigBox->listView->Select(0);
		// The expected path has at least 361 characters: 300 for the folder, 16 for
		// "/Configurations/" and 45 for the file name.
		EXPECT_EQ(fConfigBox->GetCurrentConfig(), file);
	});
	EXPECT_TRUE(std::filesystem::is_directory(deep + "/Settings"));
}

TEST_F(FileListsTest, Selection_IsReportedToThePanelView_AndEmptyListsReportNothing)
{
	fTemp.Write("Configurations/a.zepc", "");
	Show();
	ASSERT_TRUE(Settled());
	// Taken once the window is idle, so that reports sent while it opened are not counted as the
	// test's own.
	int32 before = fPanel->fReports.load();
	EXPECT_STREQ(fConfigBox->GetCurrentConfig(), "");
	fConfigBox->SelectConfig(0);
	// The report arrives as a message on the window's thread, so the count is polled instead of
	// read at once.
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return fPanel->fReports.load() == before + 1; }));
	EXPECT_EQ(std::string(fConfigBox->GetCurrentConfig()), fTemp.File("Configurations/a.zepc"));
	// The settings list reports to its own box, not to the panel.
	fSettingsBox->SelectSetting(-1);
	// Row 5 does not exist in a list of one, so no second report may come.
	fConfigBox->SelectConfig(5);
	// Without this wait a wrong report still in the queue would be missed.
	ASSERT_TRUE(Settled());
	EXPECT_EQ(fPanel->fReports.load(), before + 1);
}

TEST(ConfigBoxDetachedTest, EmptyList_SelectsNothing_AndReportsNothing)
{
	tovaris_test::TempDir temp;
	tovaris_test::ScopedEnv dataHome("XDG_DATA_HOME", temp.File("data").c_str());
	SetAppDir(temp.Path().c_str());
	auto* window = new RecordingWindow(BRect(100, 100, 300, 300));
	auto* panel = new PanelView;
	auto* box = new ConfigBox(BRect(0, 0, 150, 162), "", panel, B_FOLLOW_NONE, B_WILL_DRAW,
		B_FANCY_BORDER, be_plain_font, 12);
	window->AddChild(panel);
	window->AddChild(box);
	window->Show();
	box->SelectConfig(0);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(panel->fReports.load(), 0);
	EXPECT_STREQ(box->GetCurrentConfig(), "");
	Close(window);
	SetAppDir(nullptr);
}

TEST_F(FileListsTest, SettingsButtons_HaveTheirFramesFontsAndMessages)
{
	Show();
	struct Case {
		// A pointer to a member, so the table names a button without a box; the loop below applies
		// it to fSettingsBox.
		ViEdButton* SettingsBox::*button;
		const char* label;
		uint32 what;
		BRect frame;
	};
	// The box is 150 wide and 173 high, with margins and gaps of 3. The lower row shares 144 less
	// one gap, 141, between two buttons of 70.5: 3 to 73.5 and 76.5 to 147. The rows are 24 high
	// and end at 170, 3 above the bottom.
	const Case cases[] = {
		{&SettingsBox::loadButton, "Load", kMsgLoadSetting, BRect(3, 119, 43, 143)},
		{&SettingsBox::saveButton, "Save", kMsgSaveSetting, BRect(46, 119, 86, 143)},
		{&SettingsBox::saveAsButton, "Save as...", kMsgSaveSettingAs, BRect(89, 119, 147, 143)},
		{&SettingsBox::deleteButton, "Delete", kMsgDeleteSetting, BRect(3, 146, 73.5, 170)},
		{&SettingsBox::newButton, "New", kMsgNewSetting, BRect(76.5, 146, 147, 170)},
	};
	WithLock(fWindow, [&] {
		// The lists in the boxes' coordinates, through their scroll views.
		for (auto [list, frame] : {std::pair{fSettingsBox->listView, BRect(8, 20, 128, 107)},
				 std::pair{fConfigBox->listView, BRect(8, 20, 128, 153)}}) {
			BView* scrollView = list->Parent();
			// The list's frame is relative to its scroll view, so it is converted once to compare
			// it in the box's coordinates.
			EXPECT_EQ(scrollView->ConvertToParent(list->Frame()), frame);
			EXPECT_NE(list->ScrollBar(B_VERTICAL), nullptr);
			EXPECT_EQ(list->ScrollBar(B_HORIZONTAL), nullptr);
		}
		for (const Case& c : cases) {
			SCOPED_TRACE(c.label);
			ViEdButton* button = fSettingsBox->*c.button;
			EXPECT_STREQ(button->Label(), c.label);
			EXPECT_EQ(button->Message()->what, c.what);
			EXPECT_EQ(button->Frame(), c.frame);
			EXPECT_EQ(button->Target(), fWindow);
			EXPECT_EQ(button->ResizingMode(), (uint32)(B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM));
			EXPECT_EQ(button->labelSize, 9);
		}
	});
	// "New" is enabled: a click reaches the window.
	BPoint middle;
	// The point is inside the button, half way down its height of 24, and Click needs it in window
	// coordinates.
	WithLock(fWindow, [&] { middle = fSettingsBox->newButton->ConvertToWindow(BPoint(30, 12)); });
	Click(fWindow, middle);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(fWindow, kMsgNewSetting), 1);
}

TEST_F(FileListsTest, SettingsButtons_FollowTheSelection_AndSaveAsEnable)
{
	fTemp.Write("Settings/Evening.zeps", "");
	Show();
	// Gives one digit for each button in a fixed order, so a failed comparison shows all five
	// states at once.
	auto states = [&] {
		std::string enabled;
		WithLock(fWindow, [&] {
			for (ViEdButton* b :
				{fSettingsBox->loadButton, fSettingsBox->saveButton, fSettingsBox->saveAsButton,
					fSettingsBox->deleteButton, fSettingsBox->newButton})
				enabled += b->IsEnabled() ? "1" : "0";
		});
		return enabled;
	};
	// Load, Save, Save as..., Delete, New.
	ASSERT_TRUE(Settled());
	EXPECT_EQ(states(), "00101");
	fSettingsBox->SelectSetting(0);
	ASSERT_TRUE(Settled());
	EXPECT_EQ(states(), "10111");
	EXPECT_EQ(std::string(fSettingsBox->GetCurrentSetting()), fTemp.File("Settings/Evening.zeps"));
	// Turns Save on and Save as... and New off, so "10111" becomes "11010". Passing true brings
	// those two back but leaves Save on, giving "11111" and not the state before. Both are read
	// without waiting, as the calls act at once.
	fSettingsBox->SaveAsEnable(false);
	EXPECT_EQ(states(), "11010");
	fSettingsBox->SaveAsEnable(true);
	EXPECT_EQ(states(), "11111");
	// A deleted file and a rescan: nothing selected.
	remove(fTemp.File("Settings/Evening.zeps").c_str());
	// The list keeps its row until this rescan, which also switches Save off again.
	fSettingsBox->UpdateSettingFilesList();
	ASSERT_TRUE(Settled());
	EXPECT_EQ(states(), "00101");
	EXPECT_STREQ(fSettingsBox->GetCurrentSetting(), "");
	EXPECT_TRUE(Shown(fSettingsBox->listView).empty());
}

TEST_F(FileListsTest, DroppedData_HasNoEffect)
{
	fTemp.Write("Configurations/a.zepc", "");
	Show();
	ASSERT_TRUE(Settled());
	int32 reports = fPanel->fReports.load();
	BMessage drop(B_SIMPLE_DATA);
	// Posted straight to each box, as a drop on it would arrive. If a box passed the message up to
	// the window, the last check would find it recorded there.
	fWindow->PostMessage(&drop, fConfigBox);
	fWindow->PostMessage(&drop, fSettingsBox);
	ASSERT_TRUE(Settled());
	EXPECT_EQ(fPanel->fReports.load(), reports);
	EXPECT_EQ(Shown(fConfigBox->listView).size(), 1u);
	EXPECT_EQ(Count(fWindow, B_SIMPLE_DATA), 0);
}

TEST_F(FileListsTest, SelectedRow_IsRed_OthersWhite)
{
	fTemp.Write("Configurations/a.zepc", "");
	fTemp.Write("Configurations/b.zepc", "");
	Show();
	fConfigBox->SelectConfig(1);
	ASSERT_TRUE(Settled());
	BPoint selected;
	BPoint other;
	WithLock(fWindow, [&] {
		ConfigListView* list = fConfigBox->listView;
		// Right of any text: the row's background.
		BRect row1 = list->ItemFrame(1);
		BRect row0 = list->ItemFrame(0);
		// The point is 3 in from the right edge and 2 below the top of the row, converted from the
		// list's coordinates to the window's.
		selected = list->ConvertToWindow(BPoint(row1.right - 3, row1.top + 2));
		other = list->ConvertToWindow(BPoint(row0.right - 3, row0.top + 2));
	});
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		// Black is neither row colour, so a failed read cannot pass for a match.
		rgb_color pixel = make_color(0, 0, 0);
		// The lock is taken anew on each try, which lets the window draw in between.
		WithLock(fWindow, [&] { pixel = WindowAccess::ReadPixel(fWindow, selected); });
		return pixel == make_color(255, 64, 64);
	}));
	WithLock(fWindow,
		[&] { EXPECT_EQ(WindowAccess::ReadPixel(fWindow, other), make_color(255, 255, 255)); });
}

} // namespace
