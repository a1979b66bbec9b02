// Fixtures for the views of the main window: a copy of the fixture application folder set as the
// application directory, and a recording window that stands in for the main window.
#pragma once

#include "WindowTestSupport.h"

#include <AppDir.h>
#include <MainView.h>

#include <TestSupport.h>

#include <filesystem>
#include <string>

namespace ui_test {

using interface_test::RecordingWindow;

// A fresh copy of tests/ui/fixtures/app, the application directory while the object lives, and
// an empty data folder of its own (the user's folders would be in it).
class FixtureFolder {
public:
	FixtureFolder()
	{
		std::filesystem::copy(TOVARIS_UI_FIXTURES "/app", fTemp.Path(),
			std::filesystem::copy_options::recursive);
		SetAppDir(fTemp.Path().c_str());
	}
	~FixtureFolder() { SetAppDir(nullptr); }

	const std::string& Path() const { return fTemp.Path(); }
	std::string Configuration(const char* leaf) const
	{
		return fTemp.Path() + "/Configurations/" + leaf;
	}

private:
	tovaris_test::TempDir fTemp;
	tovaris_test::TempDir fData;
	tovaris_test::ScopedEnv fDataHome{"XDG_DATA_HOME", fData.Path().c_str()};
};

// A 600 x 420 window with a main view filling it, shown (offscreen without a display).
inline RecordingWindow* MainViewWindow(MainView** view, BRect frame = BRect(100, 100, 700, 520))
{
	auto* window = new RecordingWindow(frame, "Tovaris");
	*view = new MainView(window->Bounds());
	window->AddChild(*view);
	window->Show();
	return window;
}

using interface_test::Count;

} // namespace ui_test
