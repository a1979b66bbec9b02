// For tests of programs talking to programs: private XDG folders, child processes started
// without a shell, and the scripting target with its log.
#pragma once

#include <TestSupport.h>

#include <Looper.h>
#include <Messenger.h>
#include <Roster.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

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
	~RosterEnvironment()
	{
		for (const auto& [name, value] : fSaved) {
			if (value.has_value)
				setenv(name.c_str(), value.text.c_str(), 1);
			else
				unsetenv(name.c_str());
		}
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
	struct Saved {
		bool has_value;
		std::string text;
	};
	void _Set(const char* name, const std::string& value)
	{
		const char* old = getenv(name);
		fSaved.emplace_back(name, Saved{old != nullptr, old != nullptr ? old : ""});
		setenv(name, value.c_str(), 1);
	}

	TempDir fDir;
	std::vector<std::pair<std::string, Saved>> fSaved;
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

// A child process started without a shell; stopped with SIGTERM (then SIGKILL) when destroyed.
class ChildProcess {
public:
	// With `errorFile`, the standard error stream goes to that file.
	explicit ChildProcess(const std::vector<std::string>& arguments,
		const std::string& errorFile = "")
	{
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (!errorFile.empty()) {
			posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(),
				O_WRONLY | O_CREAT | O_TRUNC, 0600);
		}
		if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
	}
	// Takes charge of a process this test started some other way (a launch).
	explicit ChildProcess(pid_t pid) : fPid(pid) {}
	~ChildProcess() { Stop(); }
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	pid_t Pid() const { return fPid; }

	// The exit status; -1 when it did not end in time or ended on a signal.
	int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		if (fPid <= 0)
			return fStatus;
		int status = 0;
		bool ended = WaitUntil(
			[&] {
				pid_t result = waitpid(fPid, &status, WNOHANG);
				return result == fPid || (result < 0 && errno == ECHILD);
			},
			timeout);
		if (!ended)
			return -1;
		fPid = -1;
		fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		return fStatus;
	}

	int Stop()
	{
		if (fPid <= 0)
			return fStatus;
		kill(fPid, SIGTERM);
		int status = Wait(std::chrono::seconds(5));
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			status = Wait();
		}
		return status;
	}

private:
	pid_t fPid = -1;
	int fStatus = -1;
};

// The scripting target for `signature`, logging to `log`, once it listens.
inline std::unique_ptr<ChildProcess> StartScriptTarget(const std::string& signature,
	const std::string& log)
{
	auto target = std::make_unique<ChildProcess>(
		std::vector<std::string>{BinaryPath("tovaris-script-target"), signature, "--log", log});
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
