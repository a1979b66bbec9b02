#include "FolderWatch.h"

#include <Autolock.h>
#include <Errors.h>
#include <Path.h>

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A file written and closed, moved in or out, made or removed, and the folder itself going.
// Single writes are left out: an editor's save ends with a close or a rename, and a half-written
// file is read once it is whole.
const uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE
	| IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;

// In a folder above a removed one: what it is made anew by.
const uint32_t kComingEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;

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
	fWatched[watch] = {folder, group};
	return B_OK;
}

bool FolderWatch::_Await(const Watched& watched)
{
	BPath above(watched.folder.c_str());
	int aboveWatch = -1;
	while (aboveWatch < 0) {
		if (above.GetParent(&above) != B_OK)
			return false;
		aboveWatch = inotify_add_watch(fDescriptor, above.Path(), kComingEvents);
		if (aboveWatch < 0 && errno != ENOENT && errno != ENOTDIR)
			return false;
	}
	// Made again before the watch above it was in place: nothing would tell of it.
	int watch = inotify_add_watch(fDescriptor, watched.folder.c_str(), kEvents | IN_ONLYDIR);
	if (watch >= 0) {
		fWatched[watch] = watched;
		if (fAwaited.count(aboveWatch) == 0 && fWatched.count(aboveWatch) == 0)
			inotify_rm_watch(fDescriptor, aboveWatch);
		return true;
	}
	fAwaited[aboveWatch].push_back(watched);
	return false;
}

void FolderWatch::_LookAgain(int watch, std::set<int32>* changed)
{
	auto awaited = fAwaited.find(watch);
	if (awaited == fAwaited.end())
		return;
	std::vector<Watched> folders = std::move(awaited->second);
	fAwaited.erase(awaited);
	for (const Watched& folder : folders) {
		if (_Await(folder))
			changed->insert(folder.group);
	}
	// No longer needed for any: given up, unless its own folder is watched or awaits others.
	if (fAwaited.count(watch) == 0 && fWatched.count(watch) == 0)
		inotify_rm_watch(fDescriptor, watch);
}

void FolderWatch::_Read()
{
	std::set<int32> changed;
	std::set<int> lookAgain;
	alignas(struct inotify_event) char buffer[16384];
	for (;;) {
		ssize_t length = read(fDescriptor, buffer, sizeof(buffer));
		if (length < 0 && errno == EINTR)
			continue;
		if (length <= 0)
			break;
		for (ssize_t at = 0; at < length;) {
			const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
			auto watched = fWatched.find(event->wd);
			if (watched != fWatched.end())
				changed.insert(watched->second.group);
			if (fAwaited.count(event->wd) != 0)
				lookAgain.insert(event->wd);
			// A lost batch leaves no telling which folder changed: every group looks again,
			// and every folder awaited is looked for.
			if (event->mask & IN_Q_OVERFLOW) {
				for (const auto& [watch, each] : fWatched)
					changed.insert(each.group);
				for (const auto& [watch, folders] : fAwaited)
					lookAgain.insert(watch);
			}
			// Moved away, the watch would follow the folder to where it went.
			if ((event->mask & IN_MOVE_SELF) && watched != fWatched.end())
				inotify_rm_watch(fDescriptor, event->wd);
			if ((event->mask & IN_IGNORED) && watched != fWatched.end()) {
				Watched gone = watched->second;
				fWatched.erase(watched);
				if (_Await(gone))
					changed.insert(gone.group);
			}
			at += sizeof(struct inotify_event) + event->len;
		}
	}
	for (int watch : lookAgain)
		_LookAgain(watch, &changed);
	for (int32 group : changed)
		fChanged(group);
}
