#include "ReplyTarget.h"

namespace BPrivate {

namespace {

// A program that asked for a reply but does not read cannot hold the replier for long.
const bigtime_t kNoReplyTimeout = 100000;

} // namespace

status_t ReplyTarget::Reply(const BMessage& reply, bigtime_t timeout)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fReplied)
			return B_DUPLICATE_REPLY;
		fReplied = true;
	}
	return _Deliver(reply, timeout);
}

bool ReplyTarget::IsWaiting()
{
	std::lock_guard<std::mutex> lock(fLock);
	return !fReplied;
}

void ReplyTarget::Forget()
{
	std::lock_guard<std::mutex> lock(fLock);
	fReplied = true;
}

void ReplyTarget::ReplyIfNoneSent()
{
	BMessage noReply(B_NO_REPLY);
	Reply(noReply, kNoReplyTimeout);
}

status_t HandlerReply::_Deliver(const BMessage& reply, bigtime_t)
{
	BMessage copy(reply);
	return fHandler.SendMessage(&copy, nullptr, 0);
}

} // namespace BPrivate
