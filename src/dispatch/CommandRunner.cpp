#include "CommandRunner.h"

#include <Errors.h>
#include <SpawnDefaults.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

int OpenPidDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
	// Close-on-exec by definition.
	return (int)syscall(SYS_pidfd_open, pid, 0);
#else
	(void)pid;
	errno = ENOSYS;
	return -1;
#endif
}

} // namespace

status_t SpawnShellCommand(const char* command, pid_t* pid)
{
	if (command == nullptr)
		return B_BAD_VALUE;
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	BPrivate::SetChildSignalDefaults(&attributes);
	char shell[] = "/bin/sh", option[] = "-c";
	char* argv[] = {shell, option, const_cast<char*>(command), nullptr};
	int error = posix_spawn(pid, shell, nullptr, &attributes, argv, environ);
	posix_spawnattr_destroy(&attributes);
	return error == 0 ? B_OK : status_from_errno(error);
}

CommandRunner::CommandRunner(BLooper* looper, EndHook hook, Watch watch)
	: fLooper(looper),
	  fHook(std::move(hook)),
	  fWatch(watch)
{
}

CommandRunner::~CommandRunner()
{
	for (auto& [pid, child] : fRunning) {
		if (fLooper != nullptr && child.source > 0)
			fLooper->RemoveSource(child.source);
		close(child.fd);
	}
}

status_t CommandRunner::Start(const char* command, const char* title, const void* owner)
{
	Child child;
	if (status_t status = SpawnShellCommand(command, &child.pid); status != B_OK)
		return status;
	child.owner = owner;
	child.ended.command = command;
	child.ended.title = title != nullptr ? title : "";
	_Watch(std::move(child));
	return B_OK;
}

bool CommandRunner::IsRunning(const void* owner) const
{
	for (const auto& [pid, child] : fRunning) {
		if (child.owner == owner)
			return true;
	}
	return false;
}

void CommandRunner::_Watch(Child child)
{
	pid_t pid = child.pid;
	if (fWatch == Watch::kBest) {
		child.fd = OpenPidDescriptor(pid);
		child.pidDescriptor = child.fd >= 0;
	}
	if (child.fd < 0) {
		// A socket pair rather than a pipe: a runner gone before the child ends must not
		// bring SIGPIPE down on the process when the thread writes.
		int ends[2];
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
			// Nothing to learn the end through: wait here rather than leave a child unreaped.
			waitpid(pid, &child.ended.waitStatus, 0);
			fHook(child.ended);
			return;
		}
		child.fd = ends[0];
		int writeEnd = ends[1];
		std::thread([pid, writeEnd] {
			int status = 0;
			while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
			}
			ssize_t written;
			do
				written = send(writeEnd, &status, sizeof(status), MSG_NOSIGNAL);
			while (written < 0 && errno == EINTR);
			close(writeEnd);
		}).detach();
	}
	child.source = fLooper->AddSource(child.fd, POLLIN, [this, pid](short) { _ChildEnded(pid); });
	fRunning.emplace(pid, std::move(child));
}

void CommandRunner::_ChildEnded(pid_t pid)
{
	auto found = fRunning.find(pid);
	if (found == fRunning.end())
		return;
	Child child = std::move(found->second);
	fRunning.erase(found);
	fLooper->RemoveSource(child.source);
	int status = 0;
	if (child.pidDescriptor) {
		if (waitpid(pid, &status, WNOHANG) == pid)
			child.ended.waitStatus = status;
	} else if (read(child.fd, &status, sizeof(status)) == (ssize_t)sizeof(status)) {
		// The waiter thread reaped it.
		child.ended.waitStatus = status;
	}
	close(child.fd);
	fHook(child.ended);
}
