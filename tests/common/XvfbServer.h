// An Xvfb server started by the test itself on a free display (Xvfb picks it and reports it
// through -displayfd), stopped again when the object goes. Also small helpers to run the X
// tools the tests drive windows with.
#pragma once

#include <ChildProcess.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace interface_test {

class XvfbServer {
public:
	XvfbServer() = default;
	~XvfbServer() { Stop(); }
	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

	// Starts Xvfb with a 1024 x 768 screen and waits (with a deadline) for its display number.
	// On failure, says why in Error().
	bool Start();
	// Ends the server: politely, then by force after a deadline.
	void Stop();
	// Ends it at once, as a crashing server would.
	void Kill();

	bool IsRunning() const { return fProcess != nullptr; }
	const std::string& Display() const { return fDisplay; }
	const std::string& Error() const { return fError; }

private:
	void _End(int signal);

	std::unique_ptr<tovaris_test::ChildProcess> fProcess;
	std::string fDisplay;
	std::string fError;
};

// Runs a command through the shell with DISPLAY set to `display` and a UTF-8 locale whatever the
// user's (the X tools type and print text by the locale); its exit status, with what it wrote
// (standard output and error) in `output`.
int RunCommand(const std::string& command, const std::string& display, std::string* output);

// One server for a whole test program, started before its first window (the kit picks its
// display once, at first use) and set as DISPLAY. A program gets it by linking
// tovaris_test_xvfb.
class XvfbEnvironment : public testing::Environment {
public:
	void SetUp() override;
	void TearDown() override;

	static XvfbServer sServer;
};

} // namespace interface_test
