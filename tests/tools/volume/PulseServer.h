// A PulseAudio server of the test's own: a null output, the native protocol on a socket in the
// test's private runtime folder, a private home, no idle exit. pactl reaches it through the
// same XDG_RUNTIME_DIR.
#pragma once

#include "RosterTestSupport.h"

#include <cstdio>
#include <string>

namespace volume_test {

// Runs `command` (fixed text of the test's, through the shell) and returns what it printed.
inline std::string Capture(const std::string& command)
{
	std::string output;
	FILE* pipe = popen((command + " 2>&1").c_str(), "re");
	if (pipe == nullptr)
		return output;
	char buffer[512];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, count);
	pclose(pipe);
	return output;
}

class PulseServer {
public:
	// Needs the runtime folder (XDG_RUNTIME_DIR) set already; `home` becomes HOME.
	explicit PulseServer(const std::string& home)
	{
		const char* old = getenv("HOME");
		fOldHome = old != nullptr ? old : "";
		setenv("HOME", home.c_str(), 1);
		Start();
	}
	~PulseServer()
	{
		Stop();
		setenv("HOME", fOldHome.c_str(), 1);
	}

	void Start()
	{
		fProcess = std::make_unique<tovaris_test::ChildProcess>(
			std::vector<std::string>{"/usr/bin/pulseaudio", "--daemonize=no", "-n",
				"--load=module-null-sink", "--load=module-native-protocol-unix",
				"--exit-idle-time=-1", "--log-target=stderr"},
			std::string(getenv("HOME")) + "/pulseaudio.log");
		fReady = tovaris_test::WaitUntil(
			[] { return Capture("pactl info").find("Default Sink: null") != std::string::npos; },
			std::chrono::seconds(15));
	}
	void Stop() { fProcess.reset(); }
	bool Ready() const { return fReady; }
	pid_t Pid() const { return fProcess != nullptr ? fProcess->Pid() : -1; }

	// The first channel's raw volume of `sink` as pactl reads it; -1 when it cannot.
	static long SinkVolume(const std::string& sink = "@DEFAULT_SINK@")
	{
		return FirstVolume(Capture("pactl get-sink-volume " + sink));
	}
	static long SourceVolume(const std::string& source = "@DEFAULT_SOURCE@")
	{
		return FirstVolume(Capture("pactl get-source-volume " + source));
	}
	static std::string SinkMute(const std::string& sink = "@DEFAULT_SINK@")
	{
		return Trim(Capture("pactl get-sink-mute " + sink));
	}
	static std::string SourceMute(const std::string& source = "@DEFAULT_SOURCE@")
	{
		return Trim(Capture("pactl get-source-mute " + source));
	}

private:
	static long FirstVolume(const std::string& text)
	{
		// "Volume: front-left: 65536 / 100% / 0.00 dB, ..."
		size_t colon = text.find(": ", text.find("Volume:") + 7);
		if (text.find("Volume:") == std::string::npos || colon == std::string::npos)
			return -1;
		return strtol(text.c_str() + colon + 2, nullptr, 10);
	}
	static std::string Trim(std::string text)
	{
		while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
			text.pop_back();
		return text;
	}

	std::unique_ptr<tovaris_test::ChildProcess> fProcess;
	std::string fOldHome;
	bool fReady = false;
};

} // namespace volume_test
