// A PulseAudio server of the test's own: a null output, the native protocol on a socket in the
// test's private runtime folder, a private home, no idle exit. pactl reaches it through the
// same XDG_RUNTIME_DIR.
#pragma once

#include "RosterTestSupport.h"

#include <string>
#include <vector>

namespace volume_test {

// Runs `argv` to its end and returns what it printed, on either stream.
inline std::string Capture(const std::vector<std::string>& argv)
{
	tovaris_test::ChildRun run = tovaris_test::RunToEnd(argv);
	return run.out + run.err;
}

class PulseServer {
public:
	// Needs the runtime folder (XDG_RUNTIME_DIR) set already; `home` becomes HOME, and the
	// server and its clients keep their cookie and state there rather than in the user's
	// XDG_CONFIG_HOME.
	explicit PulseServer(const std::string& home)
		: fHome("HOME", home.c_str()),
		  fConfigHome("XDG_CONFIG_HOME", nullptr)
	{
		Start();
	}
	~PulseServer() { Stop(); }

	void Start()
	{
		fProcess = std::make_unique<tovaris_test::ChildProcess>(
			std::vector<std::string>{"/usr/bin/pulseaudio", "--daemonize=no", "-n",
				"--load=module-null-sink", "--load=module-native-protocol-unix",
				"--exit-idle-time=-1", "--log-target=stderr"},
			tovaris_test::ProgramOptions(std::string(getenv("HOME")) + "/pulseaudio.log"));
		fReady = tovaris_test::WaitUntil(
			[] {
				return Capture({"pactl", "info"}).find("Default Sink: null") != std::string::npos;
			},
			std::chrono::seconds(15));
	}
	void Stop() { fProcess.reset(); }
	bool Ready() const { return fReady; }
	pid_t Pid() const { return fProcess != nullptr ? fProcess->Pid() : -1; }

	// The first channel's raw volume of `sink` as pactl reads it; -1 when it cannot.
	static long SinkVolume(const std::string& sink = "@DEFAULT_SINK@")
	{
		return FirstVolume(Capture({"pactl", "get-sink-volume", sink}));
	}
	static long SourceVolume(const std::string& source = "@DEFAULT_SOURCE@")
	{
		return FirstVolume(Capture({"pactl", "get-source-volume", source}));
	}
	static std::string SinkMute(const std::string& sink = "@DEFAULT_SINK@")
	{
		return Trim(Capture({"pactl", "get-sink-mute", sink}));
	}
	static std::string SourceMute(const std::string& source = "@DEFAULT_SOURCE@")
	{
		return Trim(Capture({"pactl", "get-source-mute", source}));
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

	tovaris_test::ScopedEnv fHome;
	tovaris_test::ScopedEnv fConfigHome;
	std::unique_ptr<tovaris_test::ChildProcess> fProcess;
	bool fReady = false;
};

} // namespace volume_test
