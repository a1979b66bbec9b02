#include "StartLock.h"

#include <Errors.h>
#include <OS.h>
#include <RosterFile.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Longer than any start takes to register; a start that takes longer has hung.
const bigtime_t kLockWait = 10000000;
const bigtime_t kLockPoll = 10000;

} // namespace

StartLock::StartLock(const char* signature)
{
	std::string folder;
	if (status_t status = roster_folder_path(&folder); status != B_OK) {
		// The program runs, but nothing can reach it: a second start would not find it and
		// would open a second window, so the user hears why.
		fprintf(stderr,
			"tovaris: cannot use the socket folder %s (%s): another start will not find this "
			"one\n",
			folder.c_str(), strerror_status(status));
		return;
	}
	std::string path;
	if (roster_file_path(signature, ".lock", &path) != B_OK)
		return;
	// The folder is the user's own (checked by the roster), so the file is too.
	fDescriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fDescriptor < 0)
		return;
	for (bigtime_t until = system_time() + kLockWait;;) {
		if (flock(fDescriptor, LOCK_EX | LOCK_NB) == 0)
			return;
		if ((errno != EWOULDBLOCK && errno != EINTR) || system_time() >= until)
			break;
		snooze(kLockPoll);
	}
	Release();
}

StartLock::~StartLock()
{
	Release();
}

void StartLock::Release()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
	fDescriptor = -1;
}
