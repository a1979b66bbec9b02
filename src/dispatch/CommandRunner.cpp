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
#include <system_error>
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
	// The descriptors that will tell of the child's end are had before it starts: with none
	// left, the command is refused rather than started with nothing to learn its end through,
	// which would leave a wait on this thread as the only way to reap it.
	int reserved = -1;
	int ends[2] = {-1, -1};
	if (fWatch == Watch::kBest) {
		// The reservation is a pidfd of this process, so that it also tells whether the kernel
		// has them; without, the socket pair's two descriptors are what must be had.
		reserved = OpenPidDescriptor(getpid());
		if (reserved < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM))
			return status_from_errno(errno);
	}
	if (reserved < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
		return status_from_errno(errno);
	Child child;
	if (status_t status = SpawnShellCommand(command, &child.pid); status != B_OK) {
		close(reserved);
		close(ends[0]);
		close(ends[1]);
		return status;
	}
	child.owner = owner;
	child.ended.command = command;
	child.ended.title = title != nullptr ? title : "";
	if (reserved >= 0) {
		close(reserved);
		child.fd = OpenPidDescriptor(child.pid);
		child.pidDescriptor = child.fd >= 0;
		// A kernel without pidfd_open, or another thread took the descriptor just freed.
		if (child.fd < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
			_ReapUnwatched(child.pid);
			return B_OK;
		}
	}
	if (!child.pidDescriptor && !_StartWaiter(child.pid, ends)) {
		_ReapUnwatched(child.pid);
		return B_OK;
	}
	if (!child.pidDescriptor)
		child.fd = ends[0];
	pid_t pid = child.pid;
	child.source = fLooper->AddSource(child.fd, POLLIN, [this, pid](short) { _ChildEnded(pid); });
	fRunning.emplace(pid, std::move(child));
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

bool CommandRunner::_StartWaiter(pid_t pid, const int (&ends)[2])
{
	// A socket pair rather than a pipe: a runner gone before the child ends must not bring
	// SIGPIPE down on the process when the thread writes.
	int writeEnd = ends[1];
	try {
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
	} catch (const std::system_error&) {
		close(ends[0]);
		close(writeEnd);
		return false;
	}
	return true;
}

void CommandRunner::_ReapUnwatched(pid_t pid)
{
	// Nothing is left to report its end through: it still gets reaped, off this thread, and
	// its end goes untold. Without even a thread it stays a zombie until the program ends,
	// which is better than a window that waits for it.
	try {
		std::thread([pid] {
			while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
			}
		}).detach();
	} catch (const std::system_error&) {
	}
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
