// Tells its looper when files come, change or go in a few folders: inotify's descriptor is a
// source of the looper, so nothing polls the folders. A folder that cannot be watched (missing,
// or no inotify to be had) is simply not watched; the lists then change only when the program
// itself writes.
#pragma once

#include <Looper.h>

#include <functional>
#include <map>
#include <string>

class FolderWatch {
public:
	// `changed` is called on the looper's thread with the group of the folders that changed,
	// once for each batch of changes read together. `looper` is not owned.
	FolderWatch(BLooper* looper, std::function<void(int32 group)> changed);
	// Stops watching; call it on the looper's thread or with the looper locked.
	~FolderWatch();
	FolderWatch(const FolderWatch&) = delete;
	FolderWatch& operator=(const FolderWatch&) = delete;

	// Watches `folder` for `group`; locks the looper itself. B_OK, or why it cannot be watched.
	status_t Watch(const std::string& folder, int32 group);

private:
	void _Read();

	BLooper* fLooper;
	std::function<void(int32 group)> fChanged;
	int fDescriptor = -1;
	int32 fSource = -1;
	// inotify's watch descriptor to the group of its folder.
	std::map<int, int32> fGroups;
};
