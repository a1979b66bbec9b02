// The roster knows the running applications by signature and launches them, as on the platform.
// Here each application listens on a socket named after its signature in a private per-user
// folder, and a signature is launched through the XDG desktop entry that lists it as a MIME type.
#pragma once

#include <Entry.h>
#include <Message.h>
#include <OS.h>

enum {
	// As on the platform: a file attribute name of 256 bytes, less the "META:" style prefixes.
	B_MIME_TYPE_LENGTH = 241,
};

struct app_info {
	app_info();

	thread_id thread = -1;
	team_id team = -1;
	uint32 flags = 0;
	// The executable.
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH];
};

class BRoster {
public:
	// True when a program of `signature` listens on its socket, or a program this roster
	// launched for it is still running (it may not have registered yet).
	bool IsRunning(const char* signature) const;

	// Starts the program of the desktop entry for `signature` (the default of mimeapps.list, else
	// the first entry whose MimeType= lists it) without a shell, and returns once it has
	// registered or a short bound has passed. `initialMessage`, when given, is sent to it once it
	// has registered; `team` receives its process id. B_LAUNCH_FAILED_NO_PREFERRED_APP when no
	// entry is found; B_LAUNCH_FAILED when its Exec line is broken or the program cannot be
	// started or fails. The program runs in a session of its own with its input from /dev/null;
	// its output and error are this process's, except that a pipe becomes /dev/null (its reader
	// would wait for the program).
	status_t Launch(const char* signature, BMessage* initialMessage = nullptr,
		team_id* team = nullptr) const;
};

extern const BRoster* be_roster;
