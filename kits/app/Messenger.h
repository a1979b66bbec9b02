// A messenger names a message target: a handler in a looper of this program, or another program
// reached by its signature through the roster.
#pragma once

#include <Message.h>
#include <OS.h>

#include <cstddef>
#include <memory>

class BHandler;
class BLooper;

namespace BPrivate {
class Connection;
} // namespace BPrivate

class BMessenger {
public:
	BMessenger();
	// Targets `handler` in its looper, or the preferred handler of `looper` when handler is null.
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);
	// Targets the preferred handler of the running program with `signature`, through its socket.
	// B_BAD_VALUE when no such program runs; B_MISMATCHED_VALUES when `team` is not -1 and not
	// that program's process. The connection is opened here and shared by copies.
	BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger();

	bool IsValid() const;
	bool IsTargetLocal() const { return fConnection == nullptr; }
	team_id Team() const;
	// Null for another program's target.
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	// Posts a copy of the message. A local post never waits, so the time-out matters only for
	// another program: B_TIMED_OUT when it did not take the message in time. The target's reply
	// reaches `replyTo` as a message in its looper, from this program or another; a message the
	// target drops without replying gives `replyTo` a B_NO_REPLY, as does a program that ends
	// first. No thread waits for it. B_BAD_HANDLER when `replyTo` belongs to no looper.
	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// `SendMessage(message, nullptr, timeout)` is the form above, not an ambiguous call.
	status_t SendMessage(BMessage* message, std::nullptr_t,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Waits for the reply; the target's dropping the message without one gives a reply of
	// B_NO_REPLY. B_MESSAGE_TO_SELF when the target is the caller's own looper. To another
	// program: B_WOULD_BLOCK when it did not take the message within `deliveryTimeout`, and
	// B_TIMED_OUT when it took it but did not reply within `replyTimeout`.
	status_t SendMessage(uint32 command, BMessage* reply) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
		bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

private:
	status_t _PostLocal(BMessage* message, BHandler* replyTo) const;

	BHandler* fHandler = nullptr;
	int32 fToken = -1;
	BLooper* fLooper = nullptr;
	bool fPreferred = false;
	std::shared_ptr<BPrivate::Connection> fConnection;
};
