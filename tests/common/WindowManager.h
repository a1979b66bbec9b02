// A window manager (openbox) on a test's private X server, with folders of its own for its
// settings and cache, so that it reads nothing of the user's and parallel runs share nothing.
#pragma once

#include <ChildProcess.h>
#include <TestSupport.h>

#include <memory>
#include <string>

namespace interface_test {

class WindowManager {
public:
	WindowManager() = default;
	~WindowManager() { Stop(); }
	WindowManager(const WindowManager&) = delete;
	WindowManager& operator=(const WindowManager&) = delete;

	// Starts openbox on `display` and waits (with a deadline) until it manages the screen: it
	// has set _NET_SUPPORTING_WM_CHECK (once it owns WM_S0) and run its start-up command. On
	// failure, says why in Error().
	bool Start(const std::string& display);
	void Stop();

	const std::string& Error() const { return fError; }

private:
	std::unique_ptr<tovaris_test::TempDir> fHome;
	std::unique_ptr<tovaris_test::ChildProcess> fProcess;
	std::string fError;
};

} // namespace interface_test
