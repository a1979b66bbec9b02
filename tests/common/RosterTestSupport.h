// For tests of programs talking to programs: private XDG folders, how programs are started
// (ChildProcess.h), and the scripting target with its log.
#pragma once

#include <ChildProcess.h>
#include <TestSupport.h>

#include <Looper.h>
#include <Messenger.h>
#include <Roster.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tovaris_test {

// Sockets, desktop entries and mimeapps.list of one test stay in its own folder; the system's
// desktop entries are out of sight.
class RosterEnvironment {
public:
	RosterEnvironment()
	{
		mkdir(Run().c_str(), 0700);
		mkdir((fDir.Path() + "/data").c_str(), 0700);
		mkdir(Applications().c_str(), 0700);
		mkdir(Config().c_str(), 0700);
		_Set("XDG_RUNTIME_DIR", Run());
		_Set("XDG_DATA_HOME", fDir.Path() + "/data");
		_Set("XDG_DATA_DIRS", fDir.Path() + "/none");
		_Set("XDG_CONFIG_HOME", Config());
		_Set("XDG_CONFIG_DIRS", fDir.Path() + "/none");
	}
	RosterEnvironment(const RosterEnvironment&) = delete;
	RosterEnvironment& operator=(const RosterEnvironment&) = delete;

	const TempDir& Dir() const { return fDir; }
	std::string Run() const { return fDir.Path() + "/run"; }
	std::string Applications() const { return fDir.Path() + "/data/applications"; }
	std::string Config() const { return fDir.Path() + "/config"; }

	// A desktop entry for `signature` whose Exec line is `exec`.
	std::string AddEntry(const std::string& id, const std::string& signature,
		const std::string& exec) const
	{
		std::string path = Applications() + "/" + id;
		std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec
							<< "\nMimeType=" << signature << ";\n";
		return path;
	}

private:
	void _Set(const char* name, const std::string& value)
	{
		fEnvironment.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
	}

	TempDir fDir;
	std::vector<std::unique_ptr<ScopedEnv>> fEnvironment;
};

// A handler that keeps the replies that come to it, in a looper of its own.
class ReplyLooper : public BLooper {
public:
	ReplyLooper() : BLooper("replies") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fReplies.push_back(*message);
	}
	std::vector<BMessage> Replies()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fReplies;
	}
	// The replies once `count` have come, or those that came within `timeout`.
	std::vector<BMessage> WaitFor(size_t count,
		std::chrono::milliseconds timeout = std::chrono::seconds(5))
	{
		WaitUntil([&] { return Replies().size() >= count; }, timeout);
		return Replies();
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fReplies;
};

// How the tests here start programs: their output and errors are the test's own, or their errors
// go to `errorFile`; a program still running at the end is stopped gently, so it takes its socket
// along.
inline ChildOptions ProgramOptions(const std::string& errorFile = "")
{
	return ChildOptions{.output = ChildStream::Inherit,
		.error = ChildStream::Inherit,
		.errorFile = errorFile,
		.stopGently = true};
}

// The scripting target for `signature`, logging to `log`, once it listens.
inline std::unique_ptr<ChildProcess> StartScriptTarget(const std::string& signature,
	const std::string& log)
{
	auto target = std::make_unique<ChildProcess>(
		std::vector<std::string>{BinaryPath("tovaris-script-target"), signature, "--log", log},
		ProgramOptions());
	if (!WaitUntil([&] { return be_roster->IsRunning(signature.c_str()); }))
		return nullptr;
	return target;
}

// Stops the program that holds `signature`, which need not be a child of this process.
inline bool StopProgram(const std::string& signature)
{
	BMessenger messenger(signature.c_str());
	if (!messenger.IsValid())
		return true;
	kill(messenger.Team(), SIGTERM);
	return WaitUntil([&] { return !be_roster->IsRunning(signature.c_str()); });
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream stream(path);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

// The lines of `path` once it has `count` of them, or what it has when the deadline passed.
inline std::vector<std::string> WaitForLines(const std::string& path, size_t count,
	std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
	WaitUntil([&] { return ReadLines(path).size() >= count; }, timeout);
	return ReadLines(path);
}

} // namespace tovaris_test
