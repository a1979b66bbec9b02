// Who receives the reply to a message, whichever way the message came: from a looper of this
// program or over another program's connection.
#pragma once

#include <Message.h>
#include <OS.h>

#include <mutex>

namespace BPrivate {

// One reply at most. Without a reply, B_NO_REPLY answers, as on the platform, so that a waiting
// sender stops waiting: when the message the looper delivered is deleted, or when every copy is
// gone (kinds call it from their destructors).
class ReplyTarget {
public:
	virtual ~ReplyTarget() = default;
	status_t Reply(const BMessage& reply, bigtime_t timeout);
	void ReplyIfNoneSent();
	bool IsWaiting();

protected:
	virtual status_t _Deliver(const BMessage& reply, bigtime_t timeout) = 0;

private:
	std::mutex fLock;
	bool fReplied = false;
};

} // namespace BPrivate
