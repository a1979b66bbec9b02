// The save panel as a real X11 window under an Xvfb server of the test's own, used as a person
// would: a click in the name field, a name typed with xdotool, a click on Save.
#include "PanelTestSupport.h"
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tracker_test;
using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

int Xdotool(const std::string& arguments)
{
	return RunCommand("xdotool " + arguments, XvfbEnvironment::sServer.Display(), nullptr);
}

std::string At(BPoint where)
{
	return std::to_string((int)where.x) + " " + std::to_string((int)where.y);
}

class FilePanelX11Test : public testing::Test, public PanelFixture {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(XvfbEnvironment::sServer.IsRunning())
			<< "Xvfb could not be started: " << XvfbEnvironment::sServer.Error();
		ASSERT_FALSE(WindowAccess::IsOffscreen());
	}

	BPoint OnScreen(BView* view, BPoint offset) const
	{
		BPoint where;
		WithLock(Window(), [&] { where = view->ConvertToScreen(view->Bounds().LeftTop()); });
		return where + offset;
	}

	tovaris_test::TempDir fDir;
};

TEST_F(FilePanelX11Test, NameTypedAndSavePressed_TheTargetGetsTheAnswer)
{
	fPanel->SetPanelDirectory(fDir.Path().c_str());
	fPanel->Show();
	ASSERT_TRUE(WaitShowing());
	ASSERT_TRUE(tovaris_test::WaitUntil(
		[&] {
			unsigned long id = 0;
			WithLock(Window(), [&] { id = WindowAccess::NativeWindow(Window()); });
			std::string output;
			return id != 0
				&& RunCommand("xwininfo -id " + std::to_string(id),
					   XvfbEnvironment::sServer.Display(), &output)
				== 0
				&& output.find("IsViewable") != std::string::npos;
		},
		std::chrono::seconds(10)));

	// The click puts the caret into "Untitled"; the keys select it all to be typed over.
	BTextControl* name = nullptr;
	BButton* save = nullptr;
	WithLock(Window(), [&] {
		name = Window()->NameControl();
		save = Window()->SaveButton();
	});
	BPoint field = OnScreen(name->TextView(), BPoint(5, 5));
	ASSERT_EQ(Xdotool("mousemove --sync " + At(field) + " click 1"), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		bool focused = false;
		WithLock(Window(), [&] { focused = Window()->CurrentFocus() == name->TextView(); });
		return focused;
	}));
	ASSERT_EQ(Xdotool("key --delay 20 End shift+Home"), 0);
	ASSERT_EQ(Xdotool("type --delay 20 'Evening'"), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Name() == "Evening"; })) << Name();

	ASSERT_EQ(Xdotool("mousemove --sync " + At(OnScreen(save, BPoint(10, 10))) + " click 1"), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return !Answers().empty(); }));
	char* real = realpath(fDir.Path().c_str(), nullptr);
	EXPECT_EQ(Answers()[0], std::make_pair(std::string(real), std::string("Evening")));
	free(real);
	EXPECT_TRUE(WaitShowing(false));
}

} // namespace
