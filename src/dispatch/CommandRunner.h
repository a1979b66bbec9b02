// Runs the command lines of Execute functions through the shell without waiting for them, so that
// a slow command never holds the thread that started it. Each command is started at once, in the
// order asked; its end is learnt through a source of the looper that owns the runner, and the
// child is reaped there.
#pragma once

#include <Looper.h>
#include <SupportDefs.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

class CommandRunner {
public:
	// How the end of a child is learnt. A pidfd where the kernel has one; else a thread per
	// child that waits for it and writes its status to a socket. (SIGCHLD through a signalfd
	// would need the signal blocked in every thread of the program, which a library cannot
	// arrange after the threads exist: a signal taken by another thread would be lost.)
	enum class Watch { kBest, kWaiterThread };

	struct Ended {
		std::string title;
		std::string command;
		// As waitpid gives it.
		int waitStatus = 0;
	};
	using EndHook = std::function<void(const Ended& ended)>;

	// `looper` (not owned) is the one that calls Start, with its lock held, and on whose thread
	// `hook` is told of each end.
	CommandRunner(BLooper* looper, EndHook hook, Watch watch = Watch::kBest);
	// Stops watching; commands still running go on and are left to the system.
	~CommandRunner();

	// Starts `/bin/sh -c command` with this process's environment and working folder. `owner`
	// names who started it (a binding), for IsRunning; null for nobody. B_OK, or the error of the
	// start, in which case nothing runs: B_NO_MORE_FDS when no descriptor is left to learn the
	// command's end through. Never waits for the command.
	status_t Start(const char* command, const char* title, const void* owner);
	// True while a command started for `owner` runs.
	bool IsRunning(const void* owner) const;
	int32 CountRunning() const { return (int32)fRunning.size(); }

private:
	struct Child {
		pid_t pid = -1;
		int fd = -1;
		int32 source = -1;
		bool pidDescriptor = false;
		const void* owner = nullptr;
		Ended ended;
	};

	// A thread that reaps `pid` and writes its status to ends[1]; false, with both ends closed,
	// when no thread can be had.
	bool _StartWaiter(pid_t pid, const int (&ends)[2]);
	void _ReapUnwatched(pid_t pid);
	void _ChildEnded(pid_t pid);

	BLooper* fLooper;
	EndHook fHook;
	Watch fWatch;
	std::map<pid_t, Child> fRunning;
};

// Starts `/bin/sh -c command` as CommandRunner does; the child's id in `pid`.
status_t SpawnShellCommand(const char* command, pid_t* pid);
