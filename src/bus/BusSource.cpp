#include "BusSource.h"

#include <OS.h>

#include <cerrno>
#include <cstring>
#include <poll.h>

BusSource::BusSource(sd_bus* bus, std::function<void(const std::string&)> closed)
	: fBus(bus),
	  fClosedHook(std::move(closed))
{
}

struct BusSource::PendingCall {
	~PendingCall() { sd_bus_slot_unref(slot); }
	BusSource* source = nullptr;
	sd_bus_slot* slot = nullptr;
	std::function<void(sd_bus_message* reply)> answered;
};

BusSource::~BusSource()
{
	// Cancelled while the connection is open: their answers find no one.
	fCalls.clear();
	if (fLooper != nullptr && fSource > 0)
		fLooper->RemoveSource(fSource);
	if (fLooper != nullptr && fTimer > 0)
		fLooper->RemoveTimer(fTimer);
	if (fBus != nullptr) {
		// Whatever is queued (a call's last bytes) goes out before the connection ends.
		sd_bus_flush_close_unref(fBus);
	}
}

status_t BusSource::CallAsync(BusMessage call, uint64_t timeout,
	std::function<void(sd_bus_message* reply)> answered)
{
	if (call == nullptr || fBus == nullptr)
		return B_BAD_VALUE;
	auto pending = std::make_unique<PendingCall>();
	pending->source = this;
	pending->answered = std::move(answered);
	int result = sd_bus_call_async(fBus, &pending->slot, call.get(), _Answered, pending.get(),
		timeout);
	if (result < 0)
		return B_ERROR;
	PendingCall* key = pending.get();
	fCalls[key] = std::move(pending);
	return B_OK;
}

int BusSource::_Answered(sd_bus_message* reply, void* data, sd_bus_error*)
{
	PendingCall* pending = (PendingCall*)data;
	BusSource* source = pending->source;
	auto found = source->fCalls.find(pending);
	if (found == source->fCalls.end())
		return 0;
	std::unique_ptr<PendingCall> done = std::move(found->second);
	source->fCalls.erase(found);
	done->answered(reply);
	return 0;
}

status_t BusSource::Attach(BLooper* looper)
{
	int fd = sd_bus_get_fd(fBus);
	if (fd < 0)
		return B_BAD_VALUE;
	fLooper = looper;
	fEvents = POLLIN;
	int32 id = looper->AddSource(fd, fEvents, [this](short) { Process(); });
	if (id < 0)
		return id;
	fSource = id;
	fTimer = looper->AddTimer(NextTimedEvent(), [this] { Process(); });
	if (fTimer > 0)
		return B_OK;
	// Half attached, the bus would be read but its time-outs never fire.
	status_t error = fTimer;
	looper->RemoveSource(fSource);
	fSource = -1;
	fTimer = -1;
	return error;
}

void BusSource::Process()
{
	if (!IsOpen())
		return;
	// sd_bus_process handles one message a call; a positive result means there may be more.
	for (;;) {
		int result = sd_bus_process(fBus, nullptr);
		if (result < 0) {
			_Close(strerror(-result));
			return;
		}
		if (result == 0)
			break;
	}
}

void BusSource::BeforeWait()
{
	if (!IsOpen() || fSource <= 0)
		return;
	// A synchronous call may have read messages into the connection's queue that the
	// descriptor no longer announces: those are handled before the wait.
	uint64_t usec = UINT64_MAX;
	if (sd_bus_get_timeout(fBus, &usec) >= 0 && usec == 0) {
		Process();
		if (!IsOpen())
			return;
	}
	int events = sd_bus_get_events(fBus);
	if (events < 0) {
		_Close(strerror(-events));
		return;
	}
	if ((short)events != fEvents) {
		fEvents = (short)events;
		fLooper->SetSourceEvents(fSource, fEvents);
	}
	bigtime_t next = NextTimedEvent();
	if (next != fLooper->TimerDue(fTimer))
		fLooper->SetTimer(fTimer, next);
}

bigtime_t BusSource::NextTimedEvent() const
{
	uint64_t usec = 0;
	if (!IsOpen() || sd_bus_get_timeout(fBus, &usec) < 0 || usec == UINT64_MAX)
		return B_INFINITE_TIMEOUT;
	// Both count from the same monotonic clock.
	return (bigtime_t)usec;
}

void BusSource::_Close(const std::string& reason)
{
	if (fClosed)
		return;
	fClosed = true;
	if (fLooper != nullptr && fSource > 0)
		fLooper->RemoveSource(fSource);
	if (fLooper != nullptr && fTimer > 0)
		fLooper->RemoveTimer(fTimer);
	fSource = -1;
	fTimer = -1;
	if (fClosedHook)
		fClosedHook(reason);
}

std::string BusErrorText(const sd_bus_error* error, int result)
{
	if (error != nullptr && sd_bus_error_is_set(error)) {
		std::string text = error->name;
		if (error->message != nullptr && *error->message != '\0')
			text += std::string(": ") + error->message;
		return text;
	}
	return strerror(result < 0 ? -result : result);
}
