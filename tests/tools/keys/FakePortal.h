// The desktop's RemoteDesktop portal stood in for by fake-remote-desktop-portal on the test's
// private bus, and the lines it writes for the calls it gets.
#pragma once

#include <ChildProcess.h>
#include <TestSupport.h>

#include <memory>
#include <string>
#include <vector>

namespace keys_test {

using tovaris_test::BinaryPath;
using tovaris_test::ChildProcess;

// The portal's stand-in on the test's bus, and the lines it writes for the calls it gets.
class FakePortal {
public:
	explicit FakePortal(const std::vector<std::string>& arguments = {})
	{
		std::vector<std::string> argv{BinaryPath("fake-remote-desktop-portal")};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		fProcess = std::make_unique<ChildProcess>(argv);
		std::string line;
		fReady = fProcess->ReadOutputLine(&line) && line == "ready";
	}
	bool Ready() const { return fReady; }

	// The next call it recorded; empty when none came in time.
	std::string Next()
	{
		std::string line;
		return fProcess->ReadOutputLine(&line) ? line : "";
	}
	// The calls recorded by now. The stand-in writes a call's line before it answers, so
	// once the bridge has replied every call made for that reply is here.
	std::vector<std::string> Recorded()
	{
		std::vector<std::string> lines;
		std::string line;
		while (fProcess->ReadOutputLine(&line, std::chrono::milliseconds(0)))
			lines.push_back(line);
		return lines;
	}

private:
	std::unique_ptr<ChildProcess> fProcess;
	bool fReady = false;
};

} // namespace keys_test
