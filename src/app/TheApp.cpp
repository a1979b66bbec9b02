#include "TheApp.h"

#include "MainWindow.h"

#include <AppDir.h>
#include <MainView.h>
#include <PopupWindow.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Path.h>
#include <Roster.h>
#include <Screen.h>

#include <cstring>
#include <string>

PopupWindow* popup_window = nullptr;

const char* const kAppSignature = "application/x-vnd.OstrelM-ZEP";

BRect Center(BRect outer, BRect inner)
{
	float left = outer.left + (outer.Width() - inner.Width()) / 2;
	float top = outer.top + (outer.Height() - inner.Height()) / 2;
	inner.OffsetTo(left < 0 ? 0 : left, top < 0 ? 0 : top);
	return inner;
}

namespace {

// The folder of the running executable, or null when its path cannot be had.
void FindAppDir(const BApplication& app)
{
	app_info info;
	BPath path;
	if (app.GetAppInfo(&info) != B_OK || BEntry(&info.ref, false).GetPath(&path) != B_OK)
		return;
	std::string folder(path.Path());
	size_t slash = folder.rfind('/');
	if (slash != std::string::npos)
		folder.erase(slash);
	SetAppDir(folder.c_str());
}

} // namespace

TheApp::TheApp(bool startMinimized) : BApplication(kAppSignature)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	FindAppDir(*this);

	popup_window = new PopupWindow(Center(screen, BRect(0, 0, 400, 100)), B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE);
	// Its loop runs from here on, so that it can relay the receiver's events, but it is not seen.
	popup_window->Minimize(true);
	popup_window->StartHidden();
	popup_window->Minimize(false);

	MainWindow* window = new MainWindow(Center(screen, BRect(0, 0, 600, 420)),
		"Tovaris  by Ostrel Marhenk", popup_window, B_TITLED_WINDOW, 0, B_CURRENT_WORKSPACE);
	MainView* view = new MainView(window->Bounds());
	window->AddChild(view);
	window->SetMainViewAndLoadDefaults(view);
	if (startMinimized)
		window->Minimize(true);
	window->SetSizeLimits(600, screen.right, 420, screen.bottom);
	window->Show();
	fMainWindow = BMessenger(window);

	// The popup reads these while it relays, on its own thread.
	if (popup_window->Lock()) {
		popup_window->SetHandler(window, window);
		popup_window->Unlock();
	}
	// Only once the popup has somewhere to relay to: a receiver that answers at once would
	// otherwise be found before the main window could hear of it.
	searchReporter.SetTarget(fMainWindow);
	serPort.SetObserver(&searchReporter);
	PopupWindow* popup = popup_window;
	serPort.SetLooper(popup, [popup](BMessage* message) { return popup->PostEvent(message); });
	window->SelectConfig(0);
}

TheApp::~TheApp() = default;

void TheApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_SILENT_RELAUNCH:
			fMainWindow.SendMessage(message);
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}

bool TheApp::QuitRequested()
{
	// The link's thread runs until the application object goes; it must not post to the popup
	// once that is gone.
	serPort.SetLooper(nullptr);
	if (popup_window != nullptr && popup_window->Lock()) {
		popup_window->Quit();
		popup_window = nullptr;
	}
	BApplication::QuitRequested();
	return true;
}
