/*
 * Gives each outgoing message a handler of its own and turns a refusal that comes back to it into
 * a text for the failure hook. A handler leaves the looper and is deleted through one path,
 * whether it is answered, forgotten, pushed out by newer ones or still waiting at destruction. The
 * list and the looper's handlers change together, so the looper must be locked throughout.
 */
#include "FunctionReplies.h"

#include <AppDefs.h>
#include <Errors.h>

#include <algorithm>

namespace dispatch {

std::string ReplyFailureText(const char* title, const BMessage& reply)
{
	if (reply.what != (uint32)B_ERROR && reply.what != (uint32)B_MESSAGE_NOT_UNDERSTOOD)
		return std::string();
	std::string text = "\"" + std::string(title != nullptr ? title : "") + "\": ";
	const char* error = nullptr;
	if (reply.FindString("error", &error) == B_OK && error[0] != '\0')
		return text + error;
	return text
		+ (reply.what == (uint32)B_ERROR ? "refused by its program"
										 : "its program did not understand the message");
}

class FunctionReplies::Waiting : public BHandler {
public:
	Waiting(FunctionReplies* owner, const char* title)
		: BHandler("function reply"),
		  fOwner(owner),
		  fTitle(title != nullptr ? title : "")
	{
	}

	const std::string& Title() const { return fTitle; }

	void MessageReceived(BMessage* message) override
	{
		// The last thing done with this handler: the looper touches it no more after this call.
		fOwner->_Answered(this, *message);
	}

private:
	FunctionReplies* fOwner;
	std::string fTitle;
};

FunctionReplies::FunctionReplies(BLooper* looper, Failed failed)
	: fLooper(looper),
	  fFailed(std::move(failed))
{
}

FunctionReplies::~FunctionReplies()
{
	while (!fWaiting.empty())
		_Remove(fWaiting.front());
}

BHandler* FunctionReplies::HandlerFor(const char* title)
{
	// A program that keeps messages without answering cannot make the window hold more.
	if ((int32)fWaiting.size() >= kMaxWaiting)
		_Remove(fWaiting.front());
	Waiting* waiting = new Waiting(this, title);
	fLooper->AddHandler(waiting);
	fWaiting.push_back(waiting);
	return waiting;
}

void FunctionReplies::Forget(BHandler* handler)
{
	// Matched by address without being used, so a handler that is no longer in the list is
	// ignored.
	auto found = std::find(fWaiting.begin(), fWaiting.end(), handler);
	if (found != fWaiting.end())
		_Remove(*found);
}

void FunctionReplies::_Answered(Waiting* waiting, const BMessage& reply)
{
	// Copied because _Remove deletes the handler that holds it. The hook runs last, when list and
	// looper already agree again.
	std::string title = waiting->Title();
	_Remove(waiting);
	std::string failure = ReplyFailureText(title.c_str(), reply);
	if (!failure.empty() && fFailed)
		fFailed(title, failure);
}

void FunctionReplies::_Remove(Waiting* waiting)
{
	fWaiting.erase(std::remove(fWaiting.begin(), fWaiting.end(), waiting), fWaiting.end());
	// The looper must let go of the handler before it is deleted.
	fLooper->RemoveHandler(waiting);
	delete waiting;
}

} // namespace dispatch
