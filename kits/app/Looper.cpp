#include "Looper.h"

#include "ReplyTarget.h"

#include <Timeout.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Maps each living looper to its lock's semaphore. A looper unregisters under this lock before
// anything of it is freed, so a looper found here can be touched until the lock is let go.
std::mutex sRegistryLock;
std::map<const BLooper*, sem_id>* sLoopers = nullptr;
std::map<thread_id, BLooper*>* sLooperThreads = nullptr;

void EnsureRegistry()
{
	if (sLoopers == nullptr) {
		// Never freed: loopers may outlive static destruction at exit.
		sLoopers = new std::map<const BLooper*, sem_id>;
		sLooperThreads = new std::map<thread_id, BLooper*>;
	}
}

// The registry's semaphore of `looper`, or B_BAD_SEM_ID; the caller holds sRegistryLock.
sem_id RegisteredSemaphore(const BLooper* looper)
{
	if (sLoopers == nullptr)
		return B_BAD_SEM_ID;
	auto found = sLoopers->find(looper);
	return found == sLoopers->end() ? B_BAD_SEM_ID : found->second;
}

} // namespace

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
	: BHandler(name),
	  fCapacity(portCapacity > 0 ? portCapacity : B_LOOPER_PORT_DEFAULT_CAPACITY),
	  fPriority(priority),
	  fLock("looper lock")
{
	if (fLock.InitCheck() != B_OK) {
		fprintf(stderr, "BLooper: no semaphore for the lock: %s\n", strerror(fLock.InitCheck()));
		abort();
	}
	fWakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (fWakeDescriptor < 0) {
		fprintf(stderr, "BLooper: eventfd failed: %s\n", strerror(errno));
		abort();
	}
	{
		std::lock_guard<std::mutex> lock(sRegistryLock);
		EnsureRegistry();
		(*sLoopers)[this] = fLock.fSemaphore;
	}
	Lock();
	AddHandler(this);
}

BLooper::~BLooper()
{
	{
		std::lock_guard<std::mutex> lock(sRegistryLock);
		sLoopers->erase(this);
		for (auto it = sLooperThreads->begin(); it != sLooperThreads->end();) {
			if (it->second == this)
				it = sLooperThreads->erase(it);
			else
				++it;
		}
	}
	// Waiters hold only the semaphore's id now; deleting it wakes them with an error.
	delete_sem(fLock.fSemaphore);
	fLock.fSemaphore = B_BAD_SEM_ID;
	fSources.clear();
	fTimers.clear();
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		for (BMessage* message : fQueue)
			delete message;
		fQueue.clear();
	}
	for (BHandler* handler : fHandlers) {
		handler->fLooper = nullptr;
		if (handler->fNextHandler == this)
			handler->fNextHandler = nullptr;
	}
	fHandlers.clear();
	close(fWakeDescriptor);
}

// ---- posting ----

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return _Post(&message, this, fToken, false, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return _Post(message, this, fToken, false, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	return _Post(message, handler, handler != nullptr ? handler->fToken : -1, handler == nullptr,
		replyTo);
}

status_t BLooper::_Post(BMessage* message, BHandler* handler, int32 token, bool preferred,
	BHandler* replyTo)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (fTerminating)
		return B_BAD_VALUE;

	BMessage* copy = new BMessage(*message);
	copy->fTarget = handler;
	copy->fTargetToken = token;
	copy->fPreferredTarget = preferred;
	copy->fReplyHandler = replyTo;
	copy->fReplyLooper = replyTo != nullptr ? replyTo->Looper() : nullptr;
	// The reply goes to the handler the sender named, in place of any earlier sender's.
	if (copy->fReplyLooper != nullptr) {
		copy->fReplyTarget = std::make_shared<BPrivate::HandlerReply>(
			BMessenger(replyTo, copy->fReplyLooper));
	}
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		if ((int32)fQueue.size() >= fCapacity) {
			delete copy;
			return B_WOULD_BLOCK;
		}
		fQueue.push_back(copy);
	}
	// The loop's own thread looks at the queue before it waits again: no wake-up needed.
	if (find_thread(nullptr) != fLoopThread.load(std::memory_order_relaxed))
		_WakeUp();
	return B_OK;
}

status_t BLooper::_PostToLooper(BLooper* looper, BMessage* message, BHandler* handler, int32 token,
	bool preferred, BHandler* replyTo)
{
	// The destructor unregisters under this lock first, so the looper cannot go away meanwhile.
	std::lock_guard<std::mutex> lock(sRegistryLock);
	if (looper == nullptr || sLoopers == nullptr || sLoopers->count(looper) == 0)
		return B_BAD_PORT_ID;
	return looper->_Post(message, handler, token, preferred, replyTo);
}

int32 BLooper::CountQueuedMessages() const
{
	std::lock_guard<std::mutex> lock(fQueueLock);
	return (int32)fQueue.size();
}

void BLooper::_WakeUp()
{
	uint64 one = 1;
	// A full counter already means "wake up", so a failed write loses nothing.
	while (write(fWakeDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) {
	}
}

// ---- dispatching ----

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	if (handler != nullptr)
		handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

BHandler* BLooper::_TargetFor(BMessage* message)
{
	if (message->fPreferredTarget)
		return fPreferred != nullptr ? fPreferred : this;
	// A handler removed (or deleted) after the post is not called: the message is dropped.
	int32 index = IndexOf(message->fTarget);
	if (index < 0 || fHandlers[index]->fToken != message->fTargetToken)
		return nullptr;
	return message->fTarget;
}

bool BLooper::_DispatchQueued()
{
	for (;;) {
		if (fTerminating)
			return false;
		if (!Lock())
			return false;
		BMessage* message = nullptr;
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			if (!fQueue.empty()) {
				message = fQueue.front();
				fQueue.pop_front();
			}
		}
		if (message == nullptr) {
			Unlock();
			return true;
		}
		message->fDelivered = true;
		BHandler* handler = _TargetFor(message);
		fCurrentMessage = message;
		if (handler != nullptr)
			DispatchMessage(message, handler);
		if (fCurrentMessage == message)
			delete message;
		fCurrentMessage = nullptr;
		Unlock();
	}
}

void BLooper::_Loop()
{
	std::vector<pollfd> descriptors;
	std::vector<int32> polled;
	std::vector<std::pair<int32, short>> ready;
	fLoopThread = find_thread(nullptr);
	while (!fTerminating) {
		bigtime_t next = B_INFINITE_TIMEOUT;
		if (!Lock())
			return;
		BeforeWait();
		descriptors.assign(1, pollfd{fWakeDescriptor, POLLIN, 0});
		polled.clear();
		if (!fTerminating) {
			next = _NextTimer();
			for (const auto& [id, source] : fSources) {
				if (source->events == 0)
					continue;
				descriptors.push_back(pollfd{source->fd, source->events, 0});
				polled.push_back(id);
			}
		}
		Unlock();
		if (fTerminating)
			break;

		int timeout = CountQueuedMessages() > 0 ? 0 : BPrivate::PollTimeoutUntil(next);
		int count = poll(descriptors.data(), descriptors.size(), timeout);
		if (count < 0 && errno != EINTR) {
			fprintf(stderr, "BLooper \"%s\": poll failed: %s\n", Name() ? Name() : "",
				strerror(errno));
			break;
		}
		ready.clear();
		if (count > 0) {
			if (descriptors[0].revents & POLLIN) {
				uint64 value;
				while (read(fWakeDescriptor, &value, sizeof(value)) < 0 && errno == EINTR) {
				}
			}
			for (size_t i = 1; i < descriptors.size(); i++) {
				if (descriptors[i].revents != 0)
					ready.emplace_back(polled[i - 1], descriptors[i].revents);
			}
		}

		bool timeReached = next != B_INFINITE_TIMEOUT && system_time() >= next;
		if (!ready.empty() || timeReached) {
			if (!Lock())
				return;
			_DispatchSources(ready);
			if (timeReached)
				_DispatchTimers();
			Unlock();
		}

		_DispatchQueued();
	}
}

void BLooper::_StopLoop()
{
	fTerminating = true;
	_WakeUp();
}

// ---- loop sources ----

status_t BLooper::_CheckSourceCall() const
{
	return IsLocked() ? B_OK : B_NOT_ALLOWED;
}

void BLooper::_SourcesChanged()
{
	// The loop's own thread builds its wait set afresh before it waits again.
	if (find_thread(nullptr) != fThread)
		_WakeUp();
}

int32 BLooper::AddSource(int fd, short events, std::function<void(short revents)> callback)
{
	if (status_t status = _CheckSourceCall(); status != B_OK)
		return status;
	if (fd < 0 || !callback)
		return B_BAD_VALUE;
	int32 id = fNextSourceId++;
	fSources.emplace(id, std::make_shared<Source>(Source{fd, events, std::move(callback)}));
	_SourcesChanged();
	return id;
}

status_t BLooper::SetSourceEvents(int32 id, short events)
{
	if (status_t status = _CheckSourceCall(); status != B_OK)
		return status;
	auto found = fSources.find(id);
	if (found == fSources.end())
		return B_BAD_VALUE;
	found->second->events = events;
	_SourcesChanged();
	return B_OK;
}

status_t BLooper::RemoveSource(int32 id)
{
	if (status_t status = _CheckSourceCall(); status != B_OK)
		return status;
	if (fSources.erase(id) == 0)
		return B_BAD_VALUE;
	_SourcesChanged();
	return B_OK;
}

void BLooper::_DispatchSources(const std::vector<std::pair<int32, short>>& ready)
{
	constexpr short kAlwaysReported = POLLHUP | POLLERR | POLLNVAL;
	for (const auto& [id, revents] : ready) {
		if (fTerminating)
			return;
		// Looked up again: an earlier callback of this round may have removed or changed it.
		auto found = fSources.find(id);
		if (found == fSources.end())
			continue;
		std::shared_ptr<Source> source = found->second;
		if (source->events == 0)
			continue;
		short wanted = revents & (source->events | kAlwaysReported);
		if (wanted != 0)
			source->callback(wanted);
	}
}

// ---- timers ----

int32 BLooper::AddTimer(bigtime_t when, std::function<void()> callback, bigtime_t period)
{
	if (status_t status = _CheckSourceCall(); status != B_OK)
		return status;
	if (!callback || period < 0)
		return B_BAD_VALUE;
	int32 id = fNextTimerId++;
	fTimers.emplace(id, std::make_shared<Timer>(Timer{when, period, std::move(callback)}));
	_SourcesChanged();
	return id;
}

int32 BLooper::AddTimer(bigtime_t when, const BMessage& message, BHandler* handler,
	bigtime_t period)
{
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	// Named by its token, as a post names it: a handler removed meanwhile gets nothing.
	int32 token = handler != nullptr ? handler->fToken : -1;
	return AddTimer(
		when,
		[this, message, handler, token] {
			BMessage copy(message);
			_Post(&copy, handler, token, handler == nullptr, nullptr);
		},
		period);
}

status_t BLooper::SetTimer(int32 id, bigtime_t when, bigtime_t period)
{
	if (status_t status = _CheckSourceCall(); status != B_OK)
		return status;
	auto found = fTimers.find(id);
	if (found == fTimers.end() || period < 0)
		return B_BAD_VALUE;
	found->second->when = when;
	found->second->period = period;
	_SourcesChanged();
	return B_OK;
}

status_t BLooper::RemoveTimer(int32 id)
{
	if (status_t status = _CheckSourceCall(); status != B_OK)
		return status;
	if (fTimers.erase(id) == 0)
		return B_BAD_VALUE;
	_SourcesChanged();
	return B_OK;
}

bigtime_t BLooper::TimerDue(int32 id) const
{
	auto found = fTimers.find(id);
	return found == fTimers.end() ? B_INFINITE_TIMEOUT : found->second->when;
}

bigtime_t BLooper::_NextTimer() const
{
	bigtime_t next = B_INFINITE_TIMEOUT;
	for (const auto& [id, timer] : fTimers)
		next = std::min(next, timer->when);
	return next;
}

void BLooper::_DispatchTimers()
{
	bigtime_t now = system_time();
	std::vector<std::pair<int32, bigtime_t>> due;
	for (const auto& [id, timer] : fTimers) {
		if (timer->when <= now)
			due.emplace_back(id, timer->when);
	}
	for (const auto& [id, when] : due) {
		if (fTerminating)
			return;
		// Looked up again: an earlier callback may have removed or re-armed it.
		auto found = fTimers.find(id);
		if (found == fTimers.end() || found->second->when != when)
			continue;
		std::shared_ptr<Timer> timer = found->second;
		if (timer->period > 0) {
			// On the period's own ticks: the ones a busy loop missed are skipped, not moved.
			bigtime_t next = when + timer->period;
			if (next <= now)
				next += ((now - next) / timer->period + 1) * timer->period;
			timer->when = next;
		} else
			timer->when = B_INFINITE_TIMEOUT;
		timer->callback();
	}
}

// ---- handlers ----

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	handler->fLooper = this;
	if (handler != this && handler->NextHandler() == nullptr)
		handler->SetNextHandler(this);
	fHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->Looper() != this)
		return false;
	// From the end: the handler most recently added is the one most often removed (the views of
	// a page leave their window last first), and then nothing moves.
	auto found = std::find(fHandlers.rbegin(), fHandlers.rend(), handler);
	if (found != fHandlers.rend())
		fHandlers.erase(std::next(found).base());
	handler->fLooper = nullptr;
	handler->SetNextHandler(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return (int32)fHandlers.size();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || index >= (int32)fHandlers.size())
		return nullptr;
	return fHandlers[index];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	for (size_t i = 0; i < fHandlers.size(); i++) {
		if (fHandlers[i] == handler)
			return (int32)i;
	}
	return -1;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	fPreferred = handler != nullptr && IndexOf(handler) >= 0 ? handler : nullptr;
}

// ---- running and quitting ----

int32 BLooper::_ThreadEntry(void* data)
{
	BLooper* looper = static_cast<BLooper*>(data);
	looper->_Loop();
	if (looper->Lock())
		delete looper;
	return 0;
}

thread_id BLooper::Run()
{
	if (fRunCalled.exchange(true)) {
		fprintf(stderr, "BLooper \"%s\": Run() called twice\n", Name() ? Name() : "");
		abort();
	}
	fThread = spawn_thread(_ThreadEntry, Name() != nullptr ? Name() : "looper", fPriority, this);
	if (fThread < 0)
		return fThread;
	{
		std::lock_guard<std::mutex> lock(sRegistryLock);
		(*sLooperThreads)[fThread] = this;
	}
	thread_id thread = fThread;
	Unlock();
	resume_thread(thread);
	return thread;
}

void BLooper::Quit()
{
	if (!IsLocked()) {
		// As on the platform, Quit() needs the lock; take it rather than race the loop.
		if (!Lock())
			return;
	}
	if (!fRunCalled || fThread < 0) {
		delete this;
		return;
	}
	if (find_thread(nullptr) == fThread) {
		_StopLoop();
		return;
	}
	thread_id thread = fThread;
	_StopLoop();
	_UnlockFully();
	status_t ignored;
	wait_for_thread(thread, &ignored);
}

bool BLooper::QuitRequested()
{
	return true;
}

// ---- locking ----

bool BLooper::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return _LockLooper(this, timeout);
}

status_t BLooper::_LockLooper(const BLooper* looper, bigtime_t timeout)
{
	// Only the pointer's value is used until the registry says the looper exists; once the
	// caller waits, only the semaphore's id, which is never given to another semaphore.
	thread_id self = find_thread(nullptr);
	BLocker* locker = nullptr;
	sem_id semaphore;
	{
		std::lock_guard<std::mutex> lock(sRegistryLock);
		semaphore = RegisteredSemaphore(looper);
		if (semaphore < 0)
			return B_BAD_VALUE;
		locker = &const_cast<BLooper*>(looper)->fLock;
		if (locker->_Enter(self))
			return B_OK;
	}
	status_t status = BLocker::_Wait(semaphore, timeout);
	if (status == B_TIMED_OUT) {
		std::lock_guard<std::mutex> lock(sRegistryLock);
		if (RegisteredSemaphore(looper) != semaphore)
			return B_BAD_VALUE;
		if (locker->_Withdraw())
			return B_TIMED_OUT;
	}
	if (status == B_TIMED_OUT)
		status = BLocker::_Wait(semaphore, B_INFINITE_TIMEOUT);
	if (status != B_OK)
		return B_BAD_VALUE;
	// Holding the lock, the looper cannot be destroyed by anyone else.
	locker->_Own(self);
	return B_OK;
}

void BLooper::Unlock()
{
	if (!fLock._Release()) {
		fprintf(stderr, "BLooper \"%s\": Unlock() by a thread that does not hold the lock\n",
			Name() ? Name() : "");
		abort();
	}
}

void BLooper::_UnlockFully()
{
	// Counted first: once the last unlock lets the lock go, the looper may already be gone.
	for (int32 count = fLock.IsLocked() ? fLock.CountLocks() : 0; count > 0; count--)
		fLock.Unlock();
}

bool BLooper::IsLocked() const
{
	return fLock.IsLocked();
}

thread_id BLooper::LockingThread() const
{
	return fLock.LockingThread();
}

int32 BLooper::CountLocks() const
{
	return fLock.CountLocks();
}

int32 BLooper::CountLockRequests() const
{
	return fLock.CountLockRequests();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	std::lock_guard<std::mutex> lock(sRegistryLock);
	if (sLooperThreads == nullptr)
		return nullptr;
	auto found = sLooperThreads->find(thread);
	return found == sLooperThreads->end() ? nullptr : found->second;
}

bool BLooper::IsValid(const BLooper* looper)
{
	std::lock_guard<std::mutex> lock(sRegistryLock);
	return sLoopers != nullptr && looper != nullptr && sLoopers->count(looper) > 0;
}
