#include "Roster.h"

#include "DesktopEntryPrivate.h"
#include "RosterFolder.h"

#include <Messenger.h>
#include <SpawnDefaults.h>

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Long enough for a program to start and register; a program that takes longer is still
// started, only a message sent right away may miss it.
const bigtime_t kRegistrationWait = 2000000;

const BRoster sRoster;

// Programs this process launched, by signature in lower case, until they are seen to end.
std::mutex sLaunchedLock;
std::multimap<std::string, pid_t> sLaunched;

std::string Key(const char* signature)
{
	std::string key = signature;
	for (char& c : key)
		c = (char)tolower((unsigned char)c);
	return key;
}

// Forgets launched programs that have ended, and says whether one for `key` still runs.
bool LaunchedStillRuns(const std::string& key)
{
	std::lock_guard<std::mutex> lock(sLaunchedLock);
	bool runs = false;
	for (auto it = sLaunched.begin(); it != sLaunched.end();) {
		if (waitpid(it->second, nullptr, WNOHANG) != 0) {
			it = sLaunched.erase(it);
			continue;
		}
		runs = runs || it->first == key;
		++it;
	}
	return runs;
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
	std::vector<std::string> arguments;
	if (BPrivate::find_desktop_entry(signature, &entry, &exec) != B_OK)
		return B_LAUNCH_FAILED_NO_PREFERRED_APP;
	if (BPrivate::split_exec(exec, &arguments) != B_OK)
		return B_LAUNCH_FAILED;
	pid_t pid = -1;
	if (status_t status = Spawn(arguments, &pid); status != B_OK)
		return status;
	{
		std::lock_guard<std::mutex> lock(sLaunchedLock);
		sLaunched.emplace(Key(signature), pid);
	}

	// Polled with short sleeps: registration is a socket appearing in a folder.
	bool registered = false, exited = false;
	for (bigtime_t until = system_time() + kRegistrationWait; system_time() < until;) {
		if (BPrivate::roster_is_listening(signature)) {
			registered = true;
			break;
		}
		int status = 0;
		if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
			exited = true;
			std::lock_guard<std::mutex> lock(sLaunchedLock);
			for (auto it = sLaunched.begin(); it != sLaunched.end(); ++it) {
				if (it->second == pid) {
					sLaunched.erase(it);
					break;
				}
			}
			// A launcher that hands over to the real program ends well; one that fails does not.
			if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
				return B_LAUNCH_FAILED;
		}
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
