#include "Messenger.h"

#include "ReplyTarget.h"
#include "RosterConnection.h"

#include <Application.h>
#include <Handler.h>
#include <Looper.h>

#include <condition_variable>
#include <unistd.h>

namespace {

// The waiting side of a local synchronous send.
struct LocalReplyState {
	std::mutex lock;
	std::condition_variable arrived;
	bool done = false;
	BMessage reply;
};

class LocalReply : public BPrivate::ReplyTarget {
public:
	explicit LocalReply(std::shared_ptr<LocalReplyState> state) : fState(std::move(state)) {}
	~LocalReply() override { ReplyIfNoneSent(); }

protected:
	status_t _Deliver(const BMessage& reply, bigtime_t timeout) override
	{
		std::lock_guard<std::mutex> lock(fState->lock);
		fState->reply = reply;
		fState->done = true;
		fState->arrived.notify_all();
		return B_OK;
	}

private:
	std::shared_ptr<LocalReplyState> fState;
};

} // namespace

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler != nullptr) {
		BLooper* handlerLooper = handler->Looper();
		if (handlerLooper == nullptr)
			status = B_MISMATCHED_VALUES;
		else if (looper != nullptr && looper != handlerLooper)
			status = B_MISMATCHED_VALUES;
		else {
			fHandler = const_cast<BHandler*>(handler);
			fToken = handler->fToken;
			fLooper = handlerLooper;
		}
	} else if (looper != nullptr) {
		fLooper = const_cast<BLooper*>(looper);
		fPreferred = true;
	} else
		status = B_BAD_VALUE;
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
	std::shared_ptr<BPrivate::Connection> connection;
	status_t status = signature != nullptr ? BPrivate::Connection::Open(signature, &connection)
										   : B_BAD_VALUE;
	if (status == B_OK && team != -1 && connection->PeerProcess() != team)
		status = B_MISMATCHED_VALUES;
	if (status == B_OK)
		fConnection = std::move(connection);
	if (result != nullptr)
		*result = status;
}

BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const
{
	if (fConnection != nullptr)
		return fConnection->IsOpen();
	return BLooper::IsValid(fLooper);
}

team_id BMessenger::Team() const
{
	if (fConnection != nullptr)
		return fConnection->PeerProcess();
	return IsValid() ? (team_id)getpid() : -1;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	bool local = fConnection == nullptr && IsValid();
	if (looper != nullptr)
		*looper = local ? fLooper : nullptr;
	return local ? fHandler : nullptr;
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (fLooper == nullptr || fConnection != nullptr)
		return B_BAD_VALUE;
	return BLooper::_LockLooper(fLooper, timeout);
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (fConnection != nullptr) {
		if (replyTo != nullptr)
			return fConnection->Post(*message, replyTo, timeout);
		return fConnection->Post(*message, timeout);
	}
	return _PostLocal(message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, std::nullptr_t, bigtime_t timeout) const
{
	return SendMessage(message, (BHandler*)nullptr, timeout);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout) const
{
	if (message == nullptr || reply == nullptr)
		return B_BAD_VALUE;
	if (fConnection != nullptr)
		return fConnection->Request(*message, reply, deliveryTimeout, replyTimeout);
	// Waiting on a looper that this thread runs, or holds locked, would wait for ever.
	if (fLooper != nullptr
		&& (BLooper::LooperForThread(find_thread(nullptr)) == fLooper
			|| (fLooper == be_app && be_app->IsLocked())))
		return B_MESSAGE_TO_SELF;

	auto state = std::make_shared<LocalReplyState>();
	{
		BMessage request(*message);
		request.fReplyTarget = std::make_shared<LocalReply>(state);
		if (status_t status = _PostLocal(&request, nullptr); status != B_OK)
			return status;
	}
	std::unique_lock<std::mutex> lock(state->lock);
	auto done = [&] { return state->done; };
	if (replyTimeout == B_INFINITE_TIMEOUT)
		state->arrived.wait(lock, done);
	else if (!state->arrived.wait_for(lock, std::chrono::microseconds(replyTimeout), done))
		return B_TIMED_OUT;
	*reply = state->reply;
	return B_OK;
}

status_t BMessenger::_PostLocal(BMessage* message, BHandler* replyTo) const
{
	// No lock of the target is taken: a looper that waits for this one while this one waits for
	// it would deadlock. The registry keeps the target alive during the post, and the target
	// checks at dispatch time that the handler is still one of its own.
	return BLooper::_PostToLooper(fLooper, message, fPreferred ? nullptr : fHandler,
		fPreferred ? -1 : fToken, fPreferred, replyTo);
}

bool BMessenger::operator==(const BMessenger& other) const
{
	return fHandler == other.fHandler && fToken == other.fToken && fLooper == other.fLooper
		&& fPreferred == other.fPreferred && fConnection == other.fConnection;
}
