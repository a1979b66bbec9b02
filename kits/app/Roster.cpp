#include "Roster.h"

#include "DesktopEntryPrivate.h"
#include "RosterFolder.h"

#include <Messenger.h>
#include <SpawnDefaults.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Long enough for a program to start and register; a program that takes longer is still
// started, only a message sent right away may miss it.
const bigtime_t kRegistrationWait = 2000000;

const BRoster sRoster;

// A program this process launched, until it is seen to end.
struct Launched {
	// Its signature in lower case.
	std::string key;
	pid_t pid = -1;
	// False when no thread could be had to wait for it: it is then asked about when needed.
	bool reaper = true;
	bool ended = false;
	int waitStatus = 0;
};

// Never destroyed: a reaper thread may still use it while the program ends.
struct LaunchedPrograms {
	std::mutex lock;
	std::vector<std::shared_ptr<Launched>> running;
};

LaunchedPrograms& Programs()
{
	static LaunchedPrograms* programs = new LaunchedPrograms;
	return *programs;
}

std::string Key(const char* signature)
{
	std::string key = signature;
	for (char& c : key)
		c = (char)tolower((unsigned char)c);
	return key;
}

// Waits for a launched program on a thread of its own, so that it is reaped the moment it ends:
// no zombie stays under the launcher, whether or not anyone asks about the program again.
void Reap(const std::shared_ptr<Launched>& launched)
{
	try {
		std::thread([launched] {
			int status = 0;
			pid_t result;
			while ((result = waitpid(launched->pid, &status, 0)) < 0 && errno == EINTR) {
			}
			LaunchedPrograms& programs = Programs();
			std::lock_guard<std::mutex> lock(programs.lock);
			launched->ended = true;
			// Reaped by someone else (ECHILD): how it ended is not known; it counts as a clean
			// end.
			launched->waitStatus = result == launched->pid ? status : 0;
			auto& running = programs.running;
			running.erase(std::remove(running.begin(), running.end(), launched), running.end());
		}).detach();
	} catch (const std::system_error&) {
		// Out of threads: the program still runs, and is reaped whenever it is asked about.
		std::lock_guard<std::mutex> lock(Programs().lock);
		launched->reaper = false;
	}
}

// For a program without a reaper thread: whether it has ended, reaping it if so. The lock is held.
bool EndedUnwatched(Launched* launched)
{
	if (launched->reaper || launched->ended)
		return launched->ended;
	int status = 0;
	pid_t result = waitpid(launched->pid, &status, WNOHANG);
	if (result == 0)
		return false;
	launched->ended = true;
	launched->waitStatus = result == launched->pid ? status : 0;
	return true;
}

// Whether a program launched for `key` still runs. One that another waiter has reaped before the
// reaper could is gone from the process table, so the table is asked too.
bool LaunchedStillRuns(const std::string& key)
{
	LaunchedPrograms& programs = Programs();
	std::lock_guard<std::mutex> lock(programs.lock);
	auto& running = programs.running;
	running.erase(std::remove_if(running.begin(), running.end(),
					  [](const std::shared_ptr<Launched>& launched) {
						  return !launched->reaper && EndedUnwatched(launched.get());
					  }),
		running.end());
	for (const std::shared_ptr<Launched>& launched : running) {
		if (launched->key == key && !launched->ended && kill(launched->pid, 0) == 0)
			return true;
	}
	return false;
}

// What the spawn can run: an executable regular file.
bool IsProgram(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
		&& access(path.c_str(), X_OK) == 0;
}

bool OnPath(const std::string& name)
{
	if (name.empty())
		return false;
	if (name.find('/') != std::string::npos)
		return IsProgram(name);
	const char* path = getenv("PATH");
	std::string folders = path != nullptr ? path : "/usr/bin:/bin";
	for (size_t start = 0;;) {
		size_t end = folders.find(':', start);
		std::string folder = folders.substr(start, end - start);
		if (IsProgram((folder.empty() ? std::string(".") : folder) + "/" + name))
			return true;
		if (end == std::string::npos)
			return false;
		start = end + 1;
	}
}

// A program named without a folder is looked for beside the running executable first: programs
// installed together find each other before the folder is on PATH (the first login after an
// install into ~/.local, say).
void PreferProgramBesideExecutable(std::vector<std::string>* arguments)
{
	std::string& program = arguments->front();
	if (program.find('/') != std::string::npos)
		return;
	char executable[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
	if (length <= 0)
		return;
	std::string folder(executable, (size_t)length);
	folder.erase(folder.rfind('/') + 1);
	if (IsProgram(folder + program))
		program = folder + program;
}

// The arguments run through the user's terminal, as an entry with Terminal=true asks:
// xdg-terminal-exec, else the Debian alternative x-terminal-emulator, else $TERMINAL.
status_t InTerminal(std::vector<std::string>* arguments)
{
	std::vector<std::string> prefix;
	const char* terminal = getenv("TERMINAL");
	if (OnPath("xdg-terminal-exec"))
		prefix = {"xdg-terminal-exec"};
	else if (OnPath("x-terminal-emulator"))
		prefix = {"x-terminal-emulator", "-e"};
	else if (terminal != nullptr && OnPath(terminal))
		prefix = {terminal, "-e"};
	else
		return B_LAUNCH_FAILED_NO_TERMINAL;
	arguments->insert(arguments->begin(), prefix.begin(), prefix.end());
	return B_OK;
}

// A pipe as standard output or error would hold whoever reads it until the launched program
// ends, long after its launcher has; a terminal, a file or a socket (the journal) is kept.
void SilenceIfPipe(posix_spawn_file_actions_t* actions, int stream)
{
	struct stat info;
	if (fstat(stream, &info) == 0 && S_ISFIFO(info.st_mode))
		posix_spawn_file_actions_addopen(actions, stream, "/dev/null", O_WRONLY, 0);
}

status_t Spawn(const std::vector<std::string>& arguments, pid_t* pid)
{
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);

	// The program starts as from a launcher: a session of its own, so that the launcher's
	// terminal going away does not hang it up; the signals as a child gets them; nothing to
	// read from the launcher's input.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
#ifdef POSIX_SPAWN_SETSID
	BPrivate::SetChildSignalDefaults(&attributes, POSIX_SPAWN_SETSID);
#else
	// Without it, a process group of its own is the most a spawn can give.
	posix_spawnattr_setpgroup(&attributes, 0);
	BPrivate::SetChildSignalDefaults(&attributes, POSIX_SPAWN_SETPGROUP);
#endif
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	SilenceIfPipe(&actions, STDOUT_FILENO);
	SilenceIfPipe(&actions, STDERR_FILENO);
	int error = posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	return error == 0 ? B_OK : B_LAUNCH_FAILED;
}

} // namespace

const BRoster* be_roster = &sRoster;

app_info::app_info()
{
	signature[0] = '\0';
}

bool BRoster::IsRunning(const char* signature) const
{
	if (signature == nullptr || signature[0] == '\0')
		return false;
	return BPrivate::roster_is_listening(signature) || LaunchedStillRuns(Key(signature));
}

status_t BRoster::Launch(const char* signature, BMessage* initialMessage, team_id* team) const
{
	if (signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	std::string entry, exec;
	bool terminal = false;
	std::vector<std::string> arguments;
	if (BPrivate::find_desktop_entry(signature, &entry, &exec, &terminal) != B_OK)
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;
	if (BPrivate::split_exec(exec, &arguments) != B_OK)
		return B_LAUNCH_FAILED;
	PreferProgramBesideExecutable(&arguments);
	if (terminal) {
		if (status_t status = InTerminal(&arguments); status != B_OK)
			return status;
	}
	auto launched = std::make_shared<Launched>();
	launched->key = Key(signature);
	if (status_t status = Spawn(arguments, &launched->pid); status != B_OK)
		return status;
	pid_t pid = launched->pid;
	{
		LaunchedPrograms& programs = Programs();
		std::lock_guard<std::mutex> lock(programs.lock);
		programs.running.push_back(launched);
	}
	Reap(launched);

	// Polled with short sleeps: registration is a socket appearing in a folder.
	bool registered = false;
	for (bigtime_t until = system_time() + kRegistrationWait; system_time() < until;) {
		if (BPrivate::roster_is_listening(signature)) {
			registered = true;
			break;
		}
		bool ended = false;
		int status = 0;
		{
			std::lock_guard<std::mutex> lock(Programs().lock);
			ended = EndedUnwatched(launched.get());
			status = launched->waitStatus;
		}
		// A launcher that hands over to the real program ends well, and the real one is still
		// waited for; one that fails does not.
		if (ended && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
			return B_LAUNCH_FAILED;
		snooze(1000);
	}
	if (team != nullptr)
		*team = pid;
	if (initialMessage != nullptr && registered) {
		BMessenger messenger(signature);
		messenger.SendMessage(initialMessage, (BHandler*)nullptr, kRegistrationWait);
	}
	return B_OK;
}
