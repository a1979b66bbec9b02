// Tells its looper when files come, change or go in a few folders: inotify's descriptor is a
// source of the looper, so nothing polls the folders. A folder that cannot be watched (missing,
// or no inotify to be had) is simply not watched; the lists then change only when the program
// itself writes. A watched folder that is removed (or moved away) is watched for through the
// nearest folder above it that is there, and watched again once it is made anew.
#pragma once

#include <Looper.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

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
	struct Watched {
		std::string folder;
		int32 group;
	};

	void _Read();
	// Watches `watched` again if it is there, else the nearest folder above it for its coming.
	// True when it is watched again.
	bool _Await(const Watched& watched);
	// The folders awaited in the folder of `watch` that have come, each told in `changed`.
	void _LookAgain(int watch, std::set<int32>* changed);

	BLooper* fLooper;
	std::function<void(int32 group)> fChanged;
	int fDescriptor = -1;
	int32 fSource = -1;
	// inotify's watch descriptor to its folder and the folder's group.
	std::map<int, Watched> fWatched;
	// A folder above removed ones, by its watch descriptor, to those awaited in it.
	std::map<int, std::vector<Watched>> fAwaited;
};
