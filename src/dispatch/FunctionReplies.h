// The answers of the programs that functions send messages to. Each message goes with a reply
// handler of its own in the sender's looper, so that its answer knows the function it belongs
// to; nothing waits for it.
#pragma once

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include <deque>
#include <functional>
#include <string>

namespace dispatch {

// What an answer says to the user: "" for anything but a refusal (B_ERROR or
// B_MESSAGE_NOT_UNDERSTOOD); else "\"<title>\": <the reply's "error" String>", or a plain
// reason when the target gave none.
std::string ReplyFailureText(const char* title, const BMessage& reply);

class FunctionReplies {
public:
	// The handlers that wait for answers; beyond, the oldest stops waiting.
	static constexpr int32 kMaxWaiting = 256;

	// `failed` runs on the looper's thread, with the function's title and the failure's text.
	using Failed = std::function<void(const std::string& title, const std::string& text)>;
	// `looper` outlives this object and is locked whenever it is called.
	FunctionReplies(BLooper* looper, Failed failed);
	~FunctionReplies();
	FunctionReplies(const FunctionReplies&) = delete;
	FunctionReplies& operator=(const FunctionReplies&) = delete;

	// A handler, in the looper, for the answer to one message of the function `title`; it goes
	// when the answer comes (B_NO_REPLY included). Stays this object's.
	BHandler* HandlerFor(const char* title);
	// The send with `handler` failed: no answer will come.
	void Forget(BHandler* handler);
	int32 CountWaiting() const { return (int32)fWaiting.size(); }

private:
	class Waiting;
	void _Answered(Waiting* waiting, const BMessage& reply);
	void _Remove(Waiting* waiting);

	BLooper* fLooper;
	Failed fFailed;
	std::deque<Waiting*> fWaiting;
};

} // namespace dispatch
