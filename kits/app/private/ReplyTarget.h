// Who receives the reply to a message, whichever way the message came: from a looper of this
// program or over another program's connection.
#pragma once

#include <Message.h>
#include <Messenger.h>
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
	// No reply will be sent, B_NO_REPLY included: the sender learnt that the send failed.
	void Forget();

protected:
	virtual status_t _Deliver(const BMessage& reply, bigtime_t timeout) = 0;

private:
	std::mutex fLock;
	bool fReplied = false;
};

// A reply that comes to a handler as a message, for a sender that named one and goes on: the
// reply of a looper of this program, or of another program read from the connection.
class HandlerReply : public ReplyTarget {
public:
	explicit HandlerReply(BMessenger handler) : fHandler(std::move(handler)) {}
	~HandlerReply() override { ReplyIfNoneSent(); }

protected:
	// Never waits: a reply the handler's full queue refuses is lost, as a post would be.
	status_t _Deliver(const BMessage& reply, bigtime_t) override;

private:
	BMessenger fHandler;
};

} // namespace BPrivate
