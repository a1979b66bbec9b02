// Keys from a running LIRC daemon (lircd), read from its socket. The daemon writes a line per
// decoded key, "<code> <repeat count> <button> <remote>"; the code posted for it is a hash of the
// remote's and button's names, so that it stays the same whatever the daemon's configuration
// says the raw code is.
#pragma once

#include "KeySource.h"

#include <memory>
#include <string>

// Connects to the daemon's socket at `socketPath` and checks that a LIRC daemon answers there
// (it must reply to VERSION within a second). Keys the daemon sends meanwhile are handed over by
// the first Wait. On failure `*source` is left empty and the result says why:
//   B_BAD_VALUE          no path, or no place for the source.
//   B_ENTRY_NOT_FOUND    nothing at the path: no daemon socket.
//   B_PERMISSION_DENIED  this user may not connect to the socket.
//   B_NAME_TOO_LONG      the path is too long for a socket address.
//   B_ERROR              the socket refuses the connection or closes it without answering: no
//                        daemon serves it (one that stopped left it behind), or it is no socket.
//   B_TIMED_OUT          connected, but the daemon does not answer (or takes no connections).
//   B_BAD_REPLY          something answers, but not as a LIRC daemon does.
//   other                the system's error, as status_from_errno gives it.
// The source's Wait returns B_ERROR once the daemon closed the connection (it stopped or was
// restarted), or the error of a failed read; it gives the same error to every later Wait.
status_t ConnectDaemonSource(const char* socketPath, std::unique_ptr<KeySource>* source);

// A daemon answers VERSION at once; a second allows for a loaded machine.
extern const bigtime_t kDaemonReplyWait;

// The check ConnectDaemonSource makes once connected, on a stream socket connected otherwise
// (a test's socketpair). The socket is taken over: made non-blocking, closed on failure, the
// source's on success. The reply is waited for at most `replyWait`. Results as above from
// B_ERROR on; B_BAD_VALUE for no socket or no place for the source.
status_t ConnectDaemonSocket(int socket, std::unique_ptr<KeySource>* source,
	bigtime_t replyWait = kDaemonReplyWait);

// The code posted for `button` of `remote`: the 6 most significant bytes, most significant first,
// of the 64-bit FNV-1a hash of "<remote> <button>".
KeyCode DaemonFingerprint(const std::string& remote, const std::string& button);
