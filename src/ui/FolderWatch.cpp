#include "FolderWatch.h"

#include <Autolock.h>
#include <Errors.h>

#include <cerrno>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A file written and closed, moved in or out, made or removed, and the folder itself going.
// Single writes are left out: an editor's save ends with a close or a rename, and a half-written
// file is read once it is whole.
const uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE
	| IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;

} // namespace

FolderWatch::FolderWatch(BLooper* looper, std::function<void(int32 group)> changed)
	: fLooper(looper),
	  fChanged(std::move(changed))
{
}

FolderWatch::~FolderWatch()
{
	if (fSource > 0)
		fLooper->RemoveSource(fSource);
	if (fDescriptor >= 0)
		close(fDescriptor);
}

status_t FolderWatch::Watch(const std::string& folder, int32 group)
{
	BAutolock lock(fLooper);
	if (!lock.IsLocked())
		return B_ERROR;
	if (fDescriptor < 0) {
		fDescriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fDescriptor < 0)
			return status_from_errno(errno);
		fSource = fLooper->AddSource(fDescriptor, POLLIN, [this](short) { _Read(); });
		if (fSource < 0) {
			close(fDescriptor);
			fDescriptor = -1;
			return fSource;
		}
	}
	int watch = inotify_add_watch(fDescriptor, folder.c_str(), kEvents | IN_ONLYDIR);
	if (watch < 0)
		return status_from_errno(errno);
	fGroups[watch] = group;
	return B_OK;
}

void FolderWatch::_Read()
{
	std::set<int32> changed;
	alignas(struct inotify_event) char buffer[16384];
	for (;;) {
		ssize_t length = read(fDescriptor, buffer, sizeof(buffer));
		if (length < 0 && errno == EINTR)
			continue;
		if (length <= 0)
			break;
		for (ssize_t at = 0; at < length;) {
			const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
			auto group = fGroups.find(event->wd);
			if (group != fGroups.end())
				changed.insert(group->second);
			// A lost batch leaves no telling which folder changed: every group looks again.
			if (event->mask & IN_Q_OVERFLOW) {
				for (const auto& [watch, each] : fGroups)
					changed.insert(each);
			}
			if (event->mask & IN_IGNORED)
				fGroups.erase(event->wd);
			at += sizeof(struct inotify_event) + event->len;
		}
	}
	for (int32 group : changed)
		fChanged(group);
}
