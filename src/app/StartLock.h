// Two starts at once (a double click on the launcher) must not both find no program running and
// both take the receiver: the check for a running program and this one's registration are made
// under an exclusive lock on a file beside the program's socket, for this user.
#pragma once

class StartLock {
public:
	// Waits for the lock, polling, up to a bound; without it (no socket folder, or a start that
	// hangs holding it) the start goes on unlocked, as it would without this lock. A socket
	// folder that is refused is told on standard error: this program cannot be found then.
	explicit StartLock(const char* signature);
	~StartLock();
	StartLock(const StartLock&) = delete;
	StartLock& operator=(const StartLock&) = delete;

	// Once this program has registered: a start waiting now finds it running.
	void Release();

private:
	int fDescriptor = -1;
};
