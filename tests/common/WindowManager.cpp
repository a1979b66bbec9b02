#include "WindowManager.h"

#include "XvfbServer.h"

#include <regex>
#include <unistd.h>

using tovaris_test::ChildProcess;

namespace interface_test {

namespace {

// A manager answers for the screen once the root names its check window and that window names
// itself (a manager that ended leaves the root's property behind). Openbox sets it only after it
// owns WM_S0 and has taken the screen's events.
bool Manages(const std::string& display)
{
	std::string root;
	RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK", display, &root);
	std::smatch match;
	static const std::regex kWindow("window id # (0x[0-9a-fA-F]+)");
	if (!std::regex_search(root, match, kWindow))
		return false;
	std::string id = match[1].str();
	std::string check;
	RunCommand("xprop -id " + id + " _NET_SUPPORTING_WM_CHECK", display, &check);
	return std::regex_search(check, match, kWindow) && match[1].str() == id;
}

} // namespace

bool WindowManager::Start(const std::string& display)
{
	fHome = std::make_unique<tovaris_test::TempDir>();
	std::string home = fHome->Path();
	// It takes the screen's events before it is ready to manage windows: a window mapped in
	// between is never managed. What it starts once ready says when it is.
	std::string ready = home + "/ready";
	fProcess = std::make_unique<ChildProcess>(
		std::vector<std::string>{"openbox", "--sm-disable", "--startup", "touch '" + ready + "'"},
		tovaris_test::ChildOptions{
			.environment = {"DISPLAY=" + display, "HOME=" + home,
				"XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
				"XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home},
			.output = tovaris_test::ChildStream::Discard,
			// Not captured: nobody reads it once the manager runs, and a full pipe would stop it.
			.error = tovaris_test::ChildStream::Discard,
			.parentDeathSignal = SIGTERM,
			.ownProcessGroup = true});
	if (!fProcess->Started()) {
		fError = "openbox could not be started (is the openbox package installed?)";
		fProcess.reset();
		return false;
	}
	bool running = true;
	bool managing = tovaris_test::WaitUntil(
		[&] {
			running = fProcess->WaitForExit(std::chrono::milliseconds(0))
				== ChildProcess::kStillRunning;
			return !running || (access(ready.c_str(), F_OK) == 0 && Manages(display));
		},
		std::chrono::seconds(15));
	if (running && managing)
		return true;
	fError = running ? "openbox did not take the screen within 15 s" : "openbox ended at start";
	Stop();
	return false;
}

void WindowManager::Stop()
{
	if (fProcess) {
		fProcess->Signal(SIGTERM);
		fProcess->WaitForExit(std::chrono::seconds(5));
		fProcess.reset();
	}
	fHome.reset();
}

} // namespace interface_test
